/*
 * Checks the SHA-256 that runs on processor instructions against published digests and against a
 * plain implementation written here. The plain one is first held to the same published vectors,
 * then serves as the reference for generated data of many lengths. The tests share a fixture that
 * skips them when the processor lacks the instructions, so their bodies can use the returned
 * optional without testing it. The last test also follows the progress callback, whose byte counts
 * must add up to the input.
 */
#include "huella/sha256.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tendora {
namespace {

std::string hex(const Sha256& h) {
    static constexpr char DIGITOS[] = "0123456789abcdef";
    std::string texto;
    // High half first, as digests are written: the byte 0xe3 becomes "e3".
    for (std::uint8_t b : h) texto += {DIGITOS[b >> 4], DIGITOS[b & 15]};
    return texto;
}

// Only a view of the string's bytes: the string must outlive every use of the span.
std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The algorithm as written in its standard, one byte at a time: the oracle.
Sha256 referencia(std::span<const std::uint8_t> datos) {
    static constexpr std::uint32_t K[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    // Valid for n from 1 to 31. A rotation by 0 would shift left by 32, which is undefined for a
    // 32-bit value; the amounts used below run from 2 to 25.
    const auto rot = [](std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
    std::vector<std::uint8_t> m(datos.begin(), datos.end());
    // Padding is this one byte, zeros up to 56 modulo 64, and eight bytes of length. An input of
    // 55 bytes reaches 56 at once and fits in one block; one of 56 becomes 57, is filled up to 120
    // and takes two.
    m.push_back(0x80);
    while (m.size() % 64 != 56) m.push_back(0);
    // The length is counted in bits, most significant byte first, and is taken from the input
    // because m has already grown by the padding.
    for (int i = 7; i >= 0; --i) m.push_back(static_cast<std::uint8_t>((datos.size() * 8) >> (8 * i)));
    std::uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    // The padded size is a multiple of 64, so no partial block is ever read.
    for (std::size_t bloque = 0; bloque < m.size(); bloque += 64) {
        std::uint32_t w[64];
        for (int i = 0; i < 16; ++i) {
            const std::uint8_t* p = &m[bloque + 4 * i];
            // Words are read most significant byte first whatever the machine's own order.
            // Widening before the shift matters: a byte of 0x80 or more, promoted to int and
            // shifted by 24, would not fit in its positive range.
            w[i] = std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
        }
        for (int i = 16; i < 64; ++i) {
            // Each word depends on ones up to 16 places back, so they are filled in ascending
            // order. Sums wrap modulo 2^32, as the algorithm requires.
            w[i] = w[i - 16] + (rot(w[i - 15], 7) ^ rot(w[i - 15], 18) ^ (w[i - 15] >> 3)) + w[i - 7] +
                   (rot(w[i - 2], 17) ^ rot(w[i - 2], 19) ^ (w[i - 2] >> 10));
        }
        // The eighth working variable is called k because h is already the array of the running
        // state.
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t t1 = k + (rot(e, 6) ^ rot(e, 11) ^ rot(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
            const std::uint32_t t2 = (rot(a, 2) ^ rot(a, 13) ^ rot(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            // The order of these assignments matters: each variable is overwritten only after its
            // old value has been passed on. e must take d + t1 before d receives c, and a comes
            // last because b needs its old value.
            k = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
        }
        const std::uint32_t v[8] = {a, b, c, d, e, f, g, k};
        // The block's result is added to the state it started from, which then feeds the next
        // block.
        for (int i = 0; i < 8; ++i) h[i] += v[i];
    }
    Sha256 r{};
    // Writes each word most significant byte first: byte 5 comes from h[1] shifted right by 16.
    for (int i = 0; i < 32; ++i) r[i] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    return r;
}

class Sha256Instrucciones : public ::testing::Test {
protected:
    void SetUp() override {
        // Hashing an empty input serves as the probe: an empty optional means the instructions are
        // missing. Skipping in SetUp keeps the test body from running, so the dereferences there
        // always have a value.
        if (!sha256_por_instrucciones({})) GTEST_SKIP() << "this processor has no SHA instructions";
    }
};

// The published test vectors, through the instructions and through the oracle.
TEST_F(Sha256Instrucciones, VectoresConocidos) {
    const std::pair<std::string, const char*> casos[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqr"
         "stu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& [entrada, esperado] : casos) {
        // The trace shows the length, since one of the inputs is a million characters long.
        SCOPED_TRACE(entrada.size());
        EXPECT_EQ(hex(*sha256_por_instrucciones(bytes(entrada))), esperado);
        EXPECT_EQ(hex(referencia(bytes(entrada))), esperado);
    }
}

// Every length across the padding's edges (55, 56, 63, 64 bytes and their multiples), from
// unaligned starts.
TEST_F(Sha256Instrucciones, DanLoMismoQueElAlgoritmoEscrito) {
    // The seven spare bytes leave room for the shifted starts: the largest offset is 6 and the
    // largest length 4096.
    std::vector<std::uint8_t> datos(4096 + 7);
    std::uint32_t x = 12345;
    // A fixed seed gives the same bytes on each run, so a failure can be repeated. Bits 16 to 23
    // are taken because the low bits of such a generator repeat after short cycles.
    for (std::uint8_t& b : datos) b = static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 16);
    // Steps by one up to 300, then by 61. As 61 is odd, the longer lengths still fall at varying
    // distances from a 64-byte block edge.
    for (std::size_t largo = 0; largo <= 4096; largo += largo < 300 ? 1 : 61) {
        // The start shifts with the length, from 0 to 6 bytes, so lengths that leave the same
        // remainder in a block are also read from different alignments.
        const auto trozo = std::span<const std::uint8_t>(datos).subspan(largo % 7, largo);
        ASSERT_EQ(hex(*sha256_por_instrucciones(trozo)), hex(referencia(trozo))) << largo;
    }
}

// Hashed in slices so that the bar can move: the digest is the same across the slices' edges,
// and the bytes heard add up to the whole, each slice no larger than one.
TEST_F(Sha256Instrucciones, PorTrozosDaLaMismaHuellaYCuentaCadaByte) {
    std::vector<std::uint8_t> datos(3 * TROZO_HUELLA + 200);
    std::uint32_t x = 777;
    for (std::uint8_t& b : datos) b = static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 16);
    // Lengths just below, at and just above a slice, an empty input, and tails that do and do not
    // fill a further 64-byte block.
    for (const std::size_t largo : {std::size_t{0}, std::size_t{63}, TROZO_HUELLA - 1, TROZO_HUELLA, TROZO_HUELLA + 1,
                                    2 * TROZO_HUELLA + 65, 3 * TROZO_HUELLA + 200}) {
        SCOPED_TRACE(largo);
        const auto trozo = std::span<const std::uint8_t>(datos).first(largo);
        std::vector<std::uint64_t> oidos;
        // The callback receives the bytes of one step, not a running total, which is why they are
        // added up below.
        const auto huella = sha256_por_instrucciones(trozo, [&](std::uint64_t n) { oidos.push_back(n); });
        EXPECT_EQ(hex(*huella), hex(referencia(trozo)));
        std::uint64_t suma = 0;
        for (const std::uint64_t n : oidos) {
            EXPECT_GT(n, 0u);
            EXPECT_LE(n, TROZO_HUELLA);
            suma += n;
        }
        // With an empty input this forces silence: each count heard must be above zero, and their
        // sum must be zero.
        EXPECT_EQ(suma, largo);
        // Division rounds down, so this asks for one call per full slice: at least three for the
        // longest input, whose last 200 bytes are covered by the sum.
        EXPECT_GE(oidos.size(), largo / TROZO_HUELLA);
    }
}

}  // namespace
}  // namespace tendora

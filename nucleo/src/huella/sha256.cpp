/*
 * Computes SHA-256 with the x86 SHA instructions, or returns no value when the build target or the
 * processor lacks them, so that the caller can choose another way. The whole 64-byte blocks are
 * hashed straight from the input, in slices with a progress notice after each; the remainder is
 * then padded in a local buffer and goes through the same block function. The eight state words
 * carry the result from one call to the next.
 */
#include "huella/sha256.hpp"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(_M_X64)
#define TENDORA_SHA_X86 1
#include <immintrin.h>
#if defined(_MSC_VER)
#include <intrin.h>
#define TENDORA_CON_SHA
#else
#include <cpuid.h>
// GCC and Clang accept these intrinsics only where the target allows them; the attribute grants
// that to one function and leaves the rest of the program runnable on older processors.
#define TENDORA_CON_SHA __attribute__((target("sha,sse4.1,ssse3")))
#endif
#endif

namespace tendora {
#ifdef TENDORA_SHA_X86
namespace {

using Estado = std::array<std::uint32_t, 8>;

constexpr Estado INICIAL = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// The alignment is required: the rounds read this table with _mm_load_si128, which faults on an
// unaligned address.
alignas(16) constexpr std::uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// The state travels as ABEF and CDGH, the order the instructions take; each group of four
// rounds adds its constants and extends the schedule three groups ahead.
TENDORA_CON_SHA void bloques_sha(Estado& h, const std::uint8_t* datos, std::size_t n) noexcept {
    // Reverses the bytes within each 32-bit word, since SHA-256 reads its words big-endian.
    const __m128i orden = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&h[0])), 0xB1);
    __m128i cdgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&h[4])), 0x1B);
    __m128i abef = _mm_alignr_epi8(tmp, cdgh, 8);
    cdgh = _mm_blend_epi16(cdgh, tmp, 0xF0);
    for (; n > 0; --n, datos += 64) {
        const __m128i abef_antes = abef;
        const __m128i cdgh_antes = cdgh;
        __m128i w[4];
        for (int g = 0; g < 16; ++g) {
            // The four vectors form a ring holding the last 16 schedule words; the first four
            // groups load the block into it and later ones overwrite the oldest.
            __m128i& actual = w[g % 4];
            if (g < 4)
                actual = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(datos + 16 * g)), orden);
            __m128i msg = _mm_add_epi32(actual, _mm_load_si128(reinterpret_cast<const __m128i*>(&K[4 * g])));
            // Two rounds turn the old CDGH into the new ABEF, while the old ABEF serves as the new
            // CDGH. The variables therefore swap roles here, and the second call below swaps them
            // back.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, msg);
            // Completes the next group's words. At g = 3 that is words 16 to 19: the alignr
            // supplies words 9 to 12, the ones seven places back.
            if (g >= 3 && g < 15) {
                __m128i& siguiente = w[(g + 1) % 4];
                siguiente = _mm_add_epi32(siguiente, _mm_alignr_epi8(actual, w[(g + 3) % 4], 4));
                siguiente = _mm_sha256msg2_epu32(siguiente, actual);
            }
            // The instruction uses only the low two words, so the upper pair moves down for the
            // other two rounds.
            msg = _mm_shuffle_epi32(msg, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, msg);
            // This must follow the alignr above, which needs the previous group's words still
            // unchanged.
            if (g >= 1 && g < 13) w[(g + 3) % 4] = _mm_sha256msg1_epu32(w[(g + 3) % 4], actual);
        }
        abef = _mm_add_epi32(abef, abef_antes);
        cdgh = _mm_add_epi32(cdgh, cdgh_antes);
    }
    // Undoes the initial shuffles, so that h is again in the order a to h for the next call.
    tmp = _mm_shuffle_epi32(abef, 0x1B);
    cdgh = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&h[0]), _mm_blend_epi16(tmp, cdgh, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&h[4]), _mm_alignr_epi8(cdgh, tmp, 8));
}

bool hay_instrucciones_sha() noexcept {
#if defined(_MSC_VER)
    int r1[4]{}, r7[4]{};
    __cpuid(r1, 1);
    __cpuidex(r7, 7, 0);
    const unsigned ecx1 = static_cast<unsigned>(r1[2]), ebx7 = static_cast<unsigned>(r7[1]);
#else
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0, ecx1 = 0, ebx7 = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx1, &edx)) return false;
    if (!__get_cpuid_count(7, 0, &eax, &ebx7, &ecx, &edx)) return false;
#endif
    // The block function needs all three: SSSE3 for the byte shuffle and alignr, SSE4.1 for the
    // blend, and SHA for the rounds.
    const bool ssse3 = (ecx1 >> 9) & 1, sse41 = (ecx1 >> 19) & 1, sha = (ebx7 >> 29) & 1;
    return ssse3 && sse41 && sha;
}

// Being noexcept, this ends the program if aviso throws.
Sha256 calcular(std::span<const std::uint8_t> datos, const AvisoHuella& aviso) noexcept {
    Estado h = INICIAL;
    const std::size_t enteros = datos.size() / 64;
    // Counts in blocks, not bytes. TROZO_HUELLA must be at least 64, or the step would be zero and
    // the loop would not advance.
    for (std::size_t hecho = 0; hecho < enteros; hecho += TROZO_HUELLA / 64) {
        const std::size_t trozo = std::min(TROZO_HUELLA / 64, enteros - hecho);
        bloques_sha(h, datos.data() + hecho * 64, trozo);
        if (aviso) aviso(trozo * 64);
    }
    // The tail, the 0x80 marker and the length in bits take one or two more blocks.
    std::uint8_t cola[128]{};
    const std::size_t resto = datos.size() % 64;
    if (resto > 0) std::memcpy(cola, datos.data() + enteros * 64, resto);
    cola[resto] = 0x80;
    // The marker and the length need 9 bytes: a tail of 55 just fills one block, while 56 needs a
    // second.
    const std::size_t largo = resto < 56 ? 64 : 128;
    const std::uint64_t bits = static_cast<std::uint64_t>(datos.size()) * 8;
    // The length is stored big-endian at the very end: 3 bytes of input are 24 bits, so the last
    // byte is 0x18 and the seven before it are 0.
    for (int i = 0; i < 8; ++i) cola[largo - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    bloques_sha(h, cola, largo / 64);
    // Reports the tail without its padding, so the notices add up to datos.size().
    if (aviso && resto > 0) aviso(resto);
    Sha256 huella{};
    for (int i = 0; i < 8; ++i) {
        // Writes each word with its high byte first: 0x6a09e667 would give 6a, 09, e6, 67.
        for (int b = 0; b < 4; ++b) huella[4 * i + b] = static_cast<std::uint8_t>(h[i] >> (24 - 8 * b));
    }
    return huella;
}

}  // namespace
#endif

std::optional<Sha256> sha256_por_instrucciones(std::span<const std::uint8_t> datos, const AvisoHuella& aviso) noexcept {
#ifdef TENDORA_SHA_X86
    if (hay_instrucciones_sha()) return calcular(datos, aviso);
#endif
    (void)datos;
    (void)aviso;
    return std::nullopt;
}

}  // namespace tendora

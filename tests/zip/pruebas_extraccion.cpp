// Decoding an entry: held to its declared size and CRC-32, its two headers in agreement,
// encrypted and unknown methods refused, the sink's own failure passed back.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "constructor.hpp"

namespace tendora::zip {
namespace {

using namespace prueba;

// The whole decoding of the first entry, keeping what reached the sink even on failure.
struct Lectura {
    // Holds the failure of either stage, abrir or extraer, so a test that cares which one refused
    // has to tell them apart by the message.
    Resultado<> resultado;
    Octetos recibido;
};

// Needs an archive with at least one entry: at(0) throws if abrir accepts an empty one. When abrir
// fails, the sink is not called and recibido stays empty.
Lectura leer_primera(const Octetos& bytes) {
    Lectura l;
    const auto a = abrir(bytes);
    if (!a.ok()) {
        l.resultado = a.fallo();
        return l;
    }
    l.resultado = extraer(a.valor(), a.valor().entradas.at(0), [&](std::span<const std::uint8_t> b) {
        l.recibido.insert(l.recibido.end(), b.begin(), b.end());
        return Resultado<>();
    });
    return l;
}

// ASSERT_FALSE returns from this helper and not from the test that called it, so the caller's next
// lines run even after a failed expectation.
void esperar_fallo(const Resultado<>& r, const std::string& motivo) {
    ASSERT_FALSE(r.ok()) << "se esperaba: " << motivo;
    EXPECT_EQ(r.fallo().origen(), Origen::Zip);
    EXPECT_NE(r.fallo().texto_corto().find(motivo), std::string::npos) << r.fallo().texto_corto();
}

TEST(Extraer, RechazaUnCrcQueNoCoincide) {
    // The builder takes the given value in place of the real CRC-32. The expected message is the
    // one about the content, not the one about headers that disagree, so the false value got
    // through abrir and was caught after decoding.
    const auto c = construir({EntradaNueva{.nombre = "Tendora.exe", .contenido = octetos("MZ"), .crc = 0x12345678}});
    esperar_fallo(leer_primera(c.bytes).resultado, "no supera la comprobación CRC-32");
}

struct Tamano {
    std::string caso;
    std::uint16_t metodo;
    // How many zero bytes are really compressed into the entry.
    std::size_t real;
    // The size written in the headers in place of the real one. It is also the upper limit for
    // what may reach the sink.
    std::uint64_t declarado;
    std::string motivo;
};

void PrintTo(const Tamano& t, std::ostream* os) { *os << t.caso; }

// Carries no state of its own; it ties the table of false sizes to the test through GetParam.
class TamanoFalso : public testing::TestWithParam<Tamano> {};

// The sink never receives more than the declared size, however much the data holds.
TEST_P(TamanoFalso, SeDetectaSinPasarDelDeclarado) {
    const auto& p = GetParam();
    // Zeros compress extremely well, so a case with ten million bytes of output still needs a
    // small archive.
    const auto c = construir({EntradaNueva{
        .nombre = "bomba.bin", .contenido = Octetos(p.real, 0), .metodo = p.metodo, .tamano = p.declarado}});
    const Lectura l = leer_primera(c.bytes);
    esperar_fallo(l.resultado, p.motivo);
    // Holds too when the decoder stops before delivering anything. The point is that output past
    // the limit is not handed over first and complained about later.
    EXPECT_LE(l.recibido.size(), p.declarado);
    // The refusal has to name the entry, so that a reader of the message knows which one is wrong.
    EXPECT_NE(l.resultado.fallo().texto_corto().find("bomba.bin"), std::string::npos);
}

// The bombs hold more than they declare and the short ones less. The edges are covered: a declared
// 0, where the very first byte is already too many; 1,000 against 1,001, one byte short; and a
// stored entry with no data at all that declares 5.
INSTANTIATE_TEST_SUITE_P(
    Tabla, TamanoFalso,
    testing::Values(Tamano{"bomba_deflate", METODO_DEFLATE, 10'000'000, 20'000, "produce más de los 20000 bytes"},
                    Tamano{"bomba_almacenada", METODO_ALMACENADO, 9'000, 8'192, "produce más de los 8192 bytes"},
                    Tamano{"bomba_zstd", METODO_ZSTD, 1'000'000, 1, "produce más de los 1 bytes"},
                    Tamano{"bomba_xz", METODO_XZ, 1'000'000, 0, "produce más de los 0 bytes"},
                    Tamano{"bomba_bzip2", METODO_BZIP2, 1'000'000, 100, "produce más"},
                    Tamano{"corta_deflate", METODO_DEFLATE, 1'000, 1'001, "produce 1000 bytes, menos de los 1001"},
                    Tamano{"corta_almacenada", METODO_ALMACENADO, 0, 5, "produce 0 bytes, menos de los 5"},
                    Tamano{"corta_xz", METODO_XZ, 10'000, 20'000, "menos de los 20000"}),
    [](const testing::TestParamInfo<Tamano>& info) { return info.param.caso; });

// LZMA is told the declared size, so a lie shows up as damaged or leftover data instead.
TEST(Extraer, UnaEntradaLzmaNoPasaDeSuTamanoDeclarado) {
    // One million real bytes against 30,000 declared. No message is checked, because which error
    // appears depends on where the decoder stops.
    const auto c = construir({EntradaNueva{
        .nombre = "bomba.bin", .contenido = Octetos(1'000'000, 0), .metodo = METODO_LZMA, .tamano = 30'000}});
    const Lectura l = leer_primera(c.bytes);
    ASSERT_FALSE(l.resultado.ok());
    EXPECT_LE(l.recibido.size(), 30'000U);
}

struct Desacuerdo {
    std::string caso;
    std::function<void(Construido&)> aplicar;
    // Ends the expected sentence, so it must match the reader's wording for the field in dispute.
    std::string que;
};

void PrintTo(const Desacuerdo& d, std::ostream* os) { *os << d.caso; }

class CabecerasEnDesacuerdo : public testing::TestWithParam<Desacuerdo> {};

// The patches touch the local header and leave the central one alone. With a single entry that
// local header starts at offset 0, which is why the LOCAL_ constants serve as absolute positions.
TEST_P(CabecerasEnDesacuerdo, SeRechazanAlAbrir) {
    Construido c = construir({EntradaNueva{.nombre = "Tendora.exe", .contenido = octetos("MZ y algo más")}});
    GetParam().aplicar(c);
    const auto a = abrir(c.bytes);
    ASSERT_FALSE(a.ok());
    // The message keeps the name Tendora.exe even in the case that changes the local name to
    // tendora.exe, so the name reported is the central one.
    EXPECT_NE(a.fallo().texto_corto().find(
                  "la entrada Tendora.exe tiene cabeceras local y central que no coinciden en " + GetParam().que),
              std::string::npos)
        << a.fallo().texto_corto();
}

// Both sizes live in the ZIP64 extra field, after the 11-byte name: the original size first and
// the compressed one 8 bytes later. The content has 14 bytes in UTF-8, so declaring 12 is a
// disagreement, and no deflate stream for it fits in 1 byte.
INSTANTIATE_TEST_SUITE_P(
    Tabla, CabecerasEnDesacuerdo,
    testing::Values(
        Desacuerdo{"nombre", [](Construido& c) { c.bytes[LOCAL_NOMBRE] = 't'; }, "el nombre"},
        Desacuerdo{"metodo", [](Construido& c) { poner16(c.bytes, LOCAL_METODO, METODO_ALMACENADO); }, "el método"},
        Desacuerdo{"cifrado", [](Construido& c) { poner16(c.bytes, LOCAL_BANDERAS, BANDERA_CIFRADO); }, "el cifrado"},
        Desacuerdo{"crc", [](Construido& c) { poner32(c.bytes, LOCAL_CRC, 0); }, "el CRC-32"},
        Desacuerdo{"tamano_zip64", [](Construido& c) { poner64(c.bytes, LOCAL_ZIP64_TAMANO + 11, 12); }, "los tamaños"},
        Desacuerdo{"tamano_comprimido_zip64", [](Construido& c) { poner64(c.bytes, LOCAL_ZIP64_TAMANO + 11 + 8, 1); },
                   "los tamaños"}),
    [](const testing::TestParamInfo<Desacuerdo>& info) { return info.param.caso; });

TEST(Extraer, ConDescriptorDeDatosUsaLosValoresCentrales) {
    const Octetos contenido = contenido_de_prueba(30'000);
    // With a data descriptor the CRC-32 and sizes come after the data, so the local header cannot
    // be held to the central values. The second entry puts another local header behind the
    // descriptor, whose bytes belong to neither entry's data.
    const auto c = construir({EntradaNueva{.nombre = "a.bin", .contenido = contenido, .descriptor = true},
                              EntradaNueva{.nombre = "b.bin", .contenido = octetos("b")}});
    const Lectura l = leer_primera(c.bytes);
    ASSERT_TRUE(l.resultado.ok()) << l.resultado.fallo().texto_completo();
    EXPECT_EQ(l.recibido, contenido);
}

TEST(Extraer, RechazaUnaEntradaCifradaNombrandolaYSuMetodo) {
    // The flag alone marks the entry as encrypted. Its data is ordinary deflate and would decode,
    // so the refusal has to come from the flag.
    const auto c =
        construir({EntradaNueva{.nombre = "Tendora.exe", .contenido = octetos("MZ"), .banderas = BANDERA_CIFRADO}});
    const Lectura l = leer_primera(c.bytes);
    ASSERT_FALSE(l.resultado.ok());
    EXPECT_EQ(l.resultado.fallo().texto_corto(), "la entrada Tendora.exe está cifrada (método 8), lo que no se admite");
    // Nothing may reach the sink from an entry that is going to be refused for its flags.
    EXPECT_TRUE(l.recibido.empty());
}

TEST(Extraer, RechazaUnMetodoDesconocidoNombrandoloJuntoALaEntrada) {
    const auto c = construir({EntradaNueva{.nombre = "Tendora.exe", .contenido = octetos("MZ"), .metodo = 99}});
    const Lectura l = leer_primera(c.bytes);
    ASSERT_FALSE(l.resultado.ok());
    // Comparing the whole message fixes both the entry's name and the method number in it.
    EXPECT_EQ(l.resultado.fallo().texto_corto(),
              "la entrada Tendora.exe usa el método de compresión 99, que no se admite");
}

TEST(Extraer, UnFalloDelSumideroDetieneLaLecturaYSeDevuelveTalCual) {
    // The single call expected below means something as long as this content spans more than one
    // block; with a shorter one the sink would be called once anyway.
    const auto c = construir({EntradaNueva{.nombre = "a.bin", .contenido = contenido_de_prueba(100'000)}});
    const auto a = abrir(c.bytes);
    ASSERT_TRUE(a.ok());
    int llamadas = 0;
    const auto r = extraer(a.valor(), a.valor().entradas[0], [&](auto) -> Resultado<> {
        ++llamadas;
        return Fallo("no se pudo escribir", Origen::Sistema, 32);
    });
    ASSERT_FALSE(r.ok());
    // The full text is exactly the sink's own, with no entry name or context added, and the code
    // 32 survives as well. A caller can therefore still tell its own write error from a damaged
    // archive.
    EXPECT_EQ(r.fallo().texto_completo(), "no se pudo escribir");
    EXPECT_EQ(r.fallo().codigo(), 32);
    EXPECT_EQ(llamadas, 1);
}

// The entry record is plain data; extraer checks its offsets against the block again.
TEST(Extraer, NoSeFiaDeUnaEntradaAlterada) {
    const auto c =
        construir({EntradaNueva{.nombre = "a.bin", .contenido = octetos("abc"), .metodo = METODO_ALMACENADO}});
    const auto a = abrir(c.bytes);
    ASSERT_TRUE(a.ok());
    // A copy, because the opened archive is const here. Its offsets passed every check in abrir
    // before being altered.
    Entrada e = a.valor().entradas[0];
    // The data starts at 30 + 5 + 20 = 55, and 55 plus this value wraps to 54, inside the archive.
    // A check that simply adds the two would let it through.
    e.tamano_comprimido = 0xFFFFFFFFFFFFFFFF;
    const auto r = extraer(a.valor(), e, [](auto) { return Resultado<>(); });
    esperar_fallo(r, "se salen del archivo");
}

}  // namespace
}  // namespace tendora::zip

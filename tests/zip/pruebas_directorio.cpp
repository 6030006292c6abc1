// Opening an archive: the end records, the central directory and the local headers,
// read from a block that may lie about any of them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "constructor.hpp"

namespace tendora::zip {
namespace {

using prueba::Construido;
using prueba::construir;
using prueba::EntradaNueva;
using prueba::leer_entrada;
using prueba::octetos;
using prueba::Octetos;

// Two small entries shared by the tests here. The first takes the default deflate method and its
// content has 26 bytes; the second is stored. The name Tendora.exe has 11 bytes, so the patches
// further down add 11 to step over it; renaming the first entry would move every one of those
// offsets.
std::vector<EntradaNueva> dos_entradas() {
    return {
        EntradaNueva{.nombre = "Tendora.exe", .contenido = octetos("MZ y el resto del programa")},
        EntradaNueva{.nombre = "intl/fbintl.conf", .contenido = octetos("<intl_module>"), .metodo = METODO_ALMACENADO}};
}

TEST(Abrir, UnArchivoSinEntradasEsSoloElRegistroDeFin) {
    const Construido c = construir({});
    // With no entries there are no local or central headers, so what remains is the fixed part of
    // the end record, 22 bytes with an empty comment.
    ASSERT_EQ(c.bytes.size(), 22U);
    const auto a = abrir(c.bytes);
    ASSERT_TRUE(a.ok()) << a.fallo().texto_completo();
    EXPECT_TRUE(a.valor().entradas.empty());
}

TEST(Abrir, DaCadaEntradaEnElOrdenDelDirectorio) {
    const Octetos programa = octetos("MZ y el resto del programa");
    const Construido c = construir({
        EntradaNueva{.nombre = "Tendora.exe", .contenido = programa},
        EntradaNueva{.nombre = "intl/", .metodo = METODO_ALMACENADO},
        EntradaNueva{.nombre = "ma\u00F1ana.txt", .contenido = octetos("x"), .metodo = METODO_ALMACENADO},
    });
    const auto a = abrir(c.bytes);
    ASSERT_TRUE(a.ok()) << a.fallo().texto_completo();
    const auto& e = a.valor().entradas;
    ASSERT_EQ(e.size(), 3U);

    EXPECT_EQ(e[0].nombre, "Tendora.exe");
    EXPECT_EQ(e[0].metodo, METODO_DEFLATE);
    EXPECT_EQ(e[0].banderas, 0);
    EXPECT_EQ(e[0].tamano, programa.size());
    EXPECT_EQ(e[0].tamano_comprimido, prueba::comprimir(METODO_DEFLATE, programa).size());
    // A literal, unlike the compressed size above, which comes from the same helper that builds
    // the archive: a mistake shared by builder and reader would still show here.
    EXPECT_EQ(e[0].crc32, 0x0FC283ABU);
    EXPECT_EQ(e[0].desplazamiento_local, 0U);
    // The first local header starts at 0, so its data begins after 30 fixed bytes, the 11 of the
    // name and a 20-byte ZIP64 extra field: 2 of identifier, 2 of length and two 8-byte sizes.
    // That gives 61.
    EXPECT_EQ(e[0].desplazamiento_datos, 30U + 11 + 20);

    EXPECT_EQ(e[1].nombre, "intl/");
    EXPECT_EQ(e[1].desplazamiento_local, c.locales[1]);
    // The ñ in the name sets this flag, while the plain ASCII name of the first entry leaves its
    // flags at 0.
    EXPECT_EQ(e[2].banderas, BANDERA_UTF8);
}

TEST(Abrir, LeeElRegistroDeFinZip64) {
    const Construido c = construir(dos_entradas(), true);
    const auto a = abrir(c.bytes);
    ASSERT_TRUE(a.ok()) << a.fallo().texto_completo();
    ASSERT_EQ(a.valor().entradas.size(), 2U);
    // Reading the second entry back, not just counting, shows that the offsets reached through the
    // ZIP64 records lead to the right data.
    const auto leido = leer_entrada(a.valor(), a.valor().entradas[1]);
    ASSERT_TRUE(leido.ok()) << leido.fallo().texto_completo();
    EXPECT_EQ(leido.valor(), octetos("<intl_module>"));
}

TEST(Abrir, LeeTamanosDe32BitsSinCampoZip64) {
    auto entradas = dos_entradas();
    // Without the extra field the sizes have to come from the 32-bit fields of the headers
    // themselves, the other path the reader has for them.
    for (auto& e : entradas) e.zip64 = false;
    const Construido c = construir(entradas);
    const auto a = abrir(c.bytes);
    ASSERT_TRUE(a.ok()) << a.fallo().texto_completo();
    EXPECT_EQ(a.valor().entradas[0].tamano, 26U);
}

TEST(Abrir, AdmiteUnComentarioAlFinal) {
    Construido c = construir(dos_entradas());
    // The comment length is the last field of the end record, 20 bytes in. It has to equal the 7
    // bytes appended next, because the record is accepted where its comment ends exactly at the
    // end of the file. Appending at the end leaves c.fin valid.
    prueba::poner16(c.bytes, c.fin + 20, 7);
    c.bytes.insert(c.bytes.end(), {'T', 'e', 'n', 'd', 'o', 'r', 'a'});
    EXPECT_TRUE(abrir(c.bytes).ok());
}

TEST(Abrir, RechazaCualquierTruncamiento) {
    const Construido c = construir(dos_entradas());
    // Each proper prefix is tried, from 0 bytes up to one byte short of the whole. The full length
    // is left out because that archive is valid.
    for (std::size_t largo = 0; largo < c.bytes.size(); ++largo) {
        const std::span<const std::uint8_t> parte(c.bytes.data(), largo);
        EXPECT_FALSE(abrir(parte).ok()) << "abierto con " << largo << " bytes";
    }
}

TEST(Abrir, RechazaLoQueNoEsUnArchivo) {
    // From nothing at all to a bare end signature with no record behind it. The last block is
    // longer than 65,557 bytes, the furthest an end record can start from the end of a file (22
    // fixed bytes plus a 65,535-byte comment), so the backward search has to stop before the
    // beginning.
    for (const Octetos& basura :
         {Octetos{}, octetos("PK"), octetos("PK\x05\x06"), Octetos(4096, 0), prueba::contenido_de_prueba(70'000)}) {
        const auto a = abrir(basura);
        ASSERT_FALSE(a.ok());
        EXPECT_EQ(a.fallo().origen(), Origen::Zip);
    }
}

// One archive made wrong by a patch, and the part of the refusal that tells why.
struct Parche {
    // Becomes the test's name through the lambda that closes the table, so it must be unique and
    // hold just letters, digits and underscores.
    std::string caso;
    // Receives the whole Construido because patches are placed by its recorded offsets; it may
    // also replace the archive outright, as dos_entradas_sobre_los_mismos_datos does.
    std::function<void(Construido&)> aplicar;
    std::string motivo;
    // Patches that count back from c.fin to the ZIP64 locator and record need this set; without it
    // those bytes belong to the central directory.
    bool fin_zip64 = false;
};

// Lets GoogleTest print the case name on failure instead of the raw bytes of the struct. It is
// found by argument lookup, so it must stay in the namespace of Parche.
void PrintTo(const Parche& p, std::ostream* os) { *os << p.caso; }

class ArchivoDanado : public testing::TestWithParam<Parche> {};

TEST_P(ArchivoDanado, SeRechazaAlAbrir) {
    Construido c = construir(dos_entradas(), GetParam().fin_zip64);
    GetParam().aplicar(c);
    const auto a = abrir(c.bytes);
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.fallo().origen(), Origen::Zip);
    // Checking the reason keeps a patch from passing because some other check refused the archive
    // first.
    EXPECT_NE(a.fallo().texto_corto().find(GetParam().motivo), std::string::npos) << a.fallo().texto_corto();
}

using namespace prueba;

// Offsets relative to c.fin fall in the end record, and those relative to c.centrales in a central
// header. In the ZIP64 cases the 20-byte locator sits right before c.fin and the 56-byte record
// before that, hence c.fin - 20 - 56. The record's size field counts what follows it, so adding
// its 12 leading bytes to 0xFFFFFFFFFFFFFFFF wraps round to 11, a sum that looks harmless.
INSTANTIATE_TEST_SUITE_P(
    Tabla, ArchivoDanado,
    testing::Values(
        Parche{"bytes_tras_el_registro_de_fin", [](Construido& c) { c.bytes.push_back(0); }, "fin del directorio"},
        Parche{"comentario_mas_largo_que_el_resto", [](Construido& c) { poner16(c.bytes, c.fin + 20, 5); },
               "fin del directorio"},
        Parche{"directorio_tras_el_final",
               [](Construido& c) { poner32(c.bytes, c.fin + FIN_DESPLAZAMIENTO_DIRECTORIO, 0x7FFFFFF0); },
               "fuera del archivo"},
        Parche{"directorio_que_pisa_el_registro_de_fin",
               [](Construido& c) { poner32(c.bytes, c.fin + FIN_TAMANO_DIRECTORIO, 0x1000); }, "fuera del archivo"},
        Parche{"desplazamiento_y_tamano_que_desbordan",
               [](Construido& c) {
                   // Together with the next line, 0xFFFFFFF0 + 0x20 is 0x100000010. Summed in 32
                   // bits it would wrap to 0x10 and seem to lie inside the file.
                   poner32(c.bytes, c.fin + FIN_DESPLAZAMIENTO_DIRECTORIO, 0xFFFFFFF0);
                   poner32(c.bytes, c.fin + FIN_TAMANO_DIRECTORIO, 0x20);
               },
               "fuera del archivo"},
        Parche{"mas_entradas_de_las_que_caben",
               [](Construido& c) {
                   // At 46 bytes at the least for a central header, 60,000 entries need 2,760,000
                   // bytes. Both counters change together, since a difference between them is
                   // refused as an archive on several disks.
                   poner16(c.bytes, c.fin + FIN_ENTRADAS, 60000);
                   poner16(c.bytes, c.fin + FIN_ENTRADAS_DISCO, 60000);
               },
               "no caben"},
        Parche{"menos_entradas_de_las_que_hay",
               [](Construido& c) {
                   // Reading stops after one header, which leaves the second one unread inside the
                   // declared directory size.
                   poner16(c.bytes, c.fin + FIN_ENTRADAS, 1);
                   poner16(c.bytes, c.fin + FIN_ENTRADAS_DISCO, 1);
               },
               "bytes de más"},
        Parche{"varios_discos", [](Construido& c) { poner16(c.bytes, c.fin + FIN_ENTRADAS_DISCO, 1); },
               "varios discos"},
        Parche{"directorio_desplazado",
               [](Construido& c) { poner32(c.bytes, c.fin + FIN_DESPLAZAMIENTO_DIRECTORIO, c.centrales[0] + 1); },
               "fuera del archivo"},
        Parche{"cabecera_central_sin_firma", [](Construido& c) { c.bytes[c.centrales[1]] = 'X'; },
               "falta la cabecera central número 2"},
        Parche{"cabecera_central_que_se_sale", [](Construido& c) { poner16(c.bytes, c.centrales[1] + 28, 0x4000); },
               "se sale del directorio"},
        Parche{"campo_extra_que_se_sale",
               [](Construido& c) { poner16(c.bytes, c.centrales[0] + CENTRAL_NOMBRE + 11 + 2, 17); },
               "campo extra dañado"},
        Parche{"sin_campo_zip64", [](Construido& c) { poner16(c.bytes, c.centrales[0] + CENTRAL_NOMBRE + 11, 0x5455); },
               "campo ZIP64"},
        Parche{"tamano_comprimido_zip64_enorme",
               [](Construido& c) {
                   // The compressed size follows the 8-byte original size in the ZIP64 field. Both
                   // headers get the same value, or the archive would be refused for their
                   // disagreement instead. Added to the data offset 61 it wraps to 45, which is
                   // inside the file.
                   poner64(c.bytes, LOCAL_ZIP64_TAMANO + 11 + 8, 0xFFFFFFFFFFFFFFF0);
                   poner64(c.bytes, c.centrales[0] + CENTRAL_ZIP64_TAMANO + 11 + 8, 0xFFFFFFFFFFFFFFF0);
               },
               "se salen"},
        Parche{"cabecera_local_fuera",
               [](Construido& c) { poner32(c.bytes, c.centrales[1] + CENTRAL_DESPLAZAMIENTO, 0x7FFFFFFF); },
               "no tiene cabecera local"},
        Parche{"cabecera_local_en_el_directorio",
               [](Construido& c) { poner32(c.bytes, c.centrales[1] + CENTRAL_DESPLAZAMIENTO, c.centrales[0]); },
               "no tiene cabecera local"},
        Parche{"dos_entradas_sobre_los_mismos_datos",
               [](Construido& c) {
                   // Both central headers name the first local header; the second's name must match it.
                   c = construir({EntradaNueva{.nombre = "a", .contenido = octetos("uno")},
                                  EntradaNueva{.nombre = "a", .contenido = octetos("uno")}});
                   // Same name, content and method in both entries, so the first local header
                   // agrees with the second central one in everything and the overlap is what
                   // remains to be caught.
                   poner32(c.bytes, c.centrales[1] + CENTRAL_DESPLAZAMIENTO, 0);
               },
               "comparte bytes"},
        Parche{"localizador_zip64_fuera", [](Construido& c) { poner64(c.bytes, c.fin - 20 + 8, 0xFFFFFFFFFFFFFF00); },
               "localizador ZIP64", true},
        Parche{"registro_zip64_de_tamano_imposible",
               [](Construido& c) { poner64(c.bytes, c.fin - 20 - 56 + 4, 0xFFFFFFFFFFFFFFFF); }, "tamaño imposible",
               true},
        Parche{"directorio_zip64_fuera",
               [](Construido& c) { poner64(c.bytes, c.fin - 20 - 56 + 48, 0xFFFFFFFFFFFFFFF0); }, "fuera del archivo",
               true}),
    [](const testing::TestParamInfo<Parche>& info) { return info.param.caso; });

// Any single damaged byte either makes the archive refused or leaves every entry's content
// exactly as written: never a crash, never other content.
TEST(Abrir, UnByteDanadoNuncaDaOtroContenido) {
    const auto originales = dos_entradas();
    const Construido c = construir(originales);
    for (std::size_t pos = 0; pos < c.bytes.size(); ++pos) {
        // The two extremes and the next value up, a small change that can turn a length or offset
        // into a plausible neighbour; 0xFF + 1 wraps to 0. Where the value equals the byte already
        // there, the archive is intact and must still read correctly.
        for (const std::uint8_t valor :
             {std::uint8_t{0x00}, std::uint8_t{0xFF}, static_cast<std::uint8_t>(c.bytes[pos] + 1)}) {
            // A fresh copy each time, so that damage does not pile up from one round to the next.
            Octetos danado = c.bytes;
            danado[pos] = valor;
            const auto a = abrir(danado);
            if (!a.ok()) continue;
            // Entries are matched to the originals by position. With more entries than were
            // written, at() throws and the test fails.
            for (std::size_t i = 0; i < a.valor().entradas.size(); ++i) {
                const auto leido = leer_entrada(a.valor(), a.valor().entradas[i]);
                // A refusal may come this late, since damage inside the data is found when
                // decoding or by the CRC-32. Failing here is as good as failing in abrir.
                if (leido.ok()) {
                    EXPECT_EQ(leido.valor(), originales.at(i).contenido) << "byte " << pos << " = " << int{valor};
                }
            }
        }
    }
}

}  // namespace
}  // namespace tendora::zip

// Each compression method decodes what its encoder wrote, and refuses broken streams.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "constructor.hpp"

namespace tendora::zip {
namespace {

using prueba::construir;
using prueba::contenido_de_prueba;
using prueba::EntradaNueva;
using prueba::leer_entrada;
using prueba::Octetos;

struct Metodo {
    std::string caso;
    std::uint16_t metodo;
    // Used for LZMA, where a flag announces the end marker; the encoder and the header must both
    // receive it.
    std::uint16_t banderas;
};

void PrintTo(const Metodo& m, std::ostream* os) { *os << m.caso; }

// A named function because two suites use it. The names must be unique within each table.
std::string nombre_caso(const testing::TestParamInfo<Metodo>& info) { return info.param.caso; }

// Opens a one-entry archive and decodes the entry.
Resultado<Octetos> ida_y_vuelta(const EntradaNueva& nueva) {
    // The entry may carry a stream of its own in comprimido, which is how the tests below plant
    // broken data inside a well-formed archive.
    const auto c = construir({nueva});
    auto archivo = abrir(c.bytes);
    if (!archivo) return std::move(archivo).fallo();
    return leer_entrada(archivo.valor(), archivo.valor().entradas.at(0));
}

// Turns the method and flags of the current case into an entry, so each test is written once and
// runs for the whole table.
class CadaMetodo : public testing::TestWithParam<Metodo> {
protected:
    EntradaNueva entrada(Octetos contenido) const {
        return EntradaNueva{.nombre = "Tendora.exe",
                            .contenido = std::move(contenido),
                            .metodo = GetParam().metodo,
                            .banderas = GetParam().banderas};
    }
};

TEST_P(CadaMetodo, DevuelveElContenidoEnBloquesLlenos) {
    // Twelve full blocks and a remainder, so that both a full and a partial last delivery occur.
    const Octetos contenido = contenido_de_prueba(12 * TAMANO_BLOQUE + 1696);
    const auto c = construir({entrada(contenido)});
    const auto archivo = abrir(c.bytes);
    ASSERT_TRUE(archivo.ok()) << archivo.fallo().texto_completo();

    Octetos leido;
    std::vector<std::size_t> bloques;
    const auto r = extraer(archivo.valor(), archivo.valor().entradas.at(0), [&](std::span<const std::uint8_t> b) {
        bloques.push_back(b.size());
        leido.insert(leido.end(), b.begin(), b.end());
        return Resultado<>();
    });
    ASSERT_TRUE(r.ok()) << r.fallo().texto_completo();
    EXPECT_EQ(leido, contenido);
    ASSERT_EQ(bloques.size(), 13U);  // 12 full blocks and 1696 bytes
    // The last block is left out as it may be partial. Its size needs no check: with the content
    // equal and twelve full blocks before it, 1696 bytes are left. Writing i + 1 on the left
    // avoids subtracting from an unsigned size.
    for (std::size_t i = 0; i + 1 < bloques.size(); ++i) EXPECT_EQ(bloques[i], TAMANO_BLOQUE);
}

// Compressed methods may store a non-empty stream for empty content, yet the sink must not get an
// empty block. Code that acts on the first block therefore cannot count on being called.
TEST_P(CadaMetodo, UnContenidoVacioNoLlegaAlSumidero) {
    const auto c = construir({entrada({})});
    const auto archivo = abrir(c.bytes);
    ASSERT_TRUE(archivo.ok()) << archivo.fallo().texto_completo();
    int llamadas = 0;
    const auto r = extraer(archivo.valor(), archivo.valor().entradas.at(0), [&](auto) {
        ++llamadas;
        return Resultado<>();
    });
    EXPECT_TRUE(r.ok()) << r.fallo().texto_completo();
    EXPECT_EQ(llamadas, 0);
}

// LZMA appears twice because its stream may end in a marker or just at the declared size, and the
// decoder has to handle both.
INSTANTIATE_TEST_SUITE_P(Tabla, CadaMetodo,
                         testing::Values(Metodo{"almacenado", METODO_ALMACENADO, 0},
                                         Metodo{"deflate", METODO_DEFLATE, 0}, Metodo{"bzip2", METODO_BZIP2, 0},
                                         Metodo{"lzma_sin_marca_de_fin", METODO_LZMA, 0},
                                         Metodo{"lzma_con_marca_de_fin", METODO_LZMA, BANDERA_FIN_LZMA},
                                         Metodo{"zstd", METODO_ZSTD, 0}, Metodo{"xz", METODO_XZ, 0}),
                         nombre_caso);

// Broken streams, with the declared sizes and CRC of the true content kept.
class MetodoComprimido : public CadaMetodo {
protected:
    // The given bytes replace the stream the builder would have made, while size and CRC-32 still
    // come from the true content. A refusal is then due to the stream.
    Resultado<Octetos> con_datos(Octetos comprimido) const {
        EntradaNueva e = entrada(contenido_de_prueba(50'000));
        e.comprimido = std::move(comprimido);
        return ida_y_vuelta(e);
    }
    // Must use the same content and flags as con_datos. If the two drifted apart, the tests would
    // see refusals for a wrong size or CRC-32 and prove nothing about the damage.
    Octetos comprimido() const {
        return prueba::comprimir(GetParam().metodo, contenido_de_prueba(50'000), GetParam().banderas);
    }
};

TEST_P(MetodoComprimido, RechazaUnFlujoTruncado) {
    Octetos datos = comprimido();
    // Three bytes are enough to cut the xz footer or the final CRC of bzip2, which come after all
    // the content. Having produced the declared size is thus not sufficient; the stream must also
    // end properly.
    datos.resize(datos.size() - 3);
    const auto r = con_datos(datos);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.fallo().origen(), Origen::Zip);
}

TEST_P(MetodoComprimido, RechazaBytesTrasElFinalDelFlujo) {
    Octetos datos = comprimido();
    // Here the content decodes in full with the right size and CRC-32, so unread input is the one
    // sign of trouble. The four bytes are not the start of a zstd frame either, which matters
    // because further frames are accepted.
    datos.insert(datos.end(), {0x42, 0x42, 0x42, 0x42});
    const auto r = con_datos(datos);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.fallo().origen(), Origen::Zip);
}

TEST_P(MetodoComprimido, RechazaDatosDanados) {
    Octetos datos = comprimido();
    // A third of the way in lies past the stream's header and before its end. XOR with a non-zero
    // value changes each of the 16 bytes for certain.
    for (std::size_t i = datos.size() / 3; i < datos.size() / 3 + 16; ++i) datos[i] ^= 0x5A;
    const auto r = con_datos(datos);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.fallo().origen(), Origen::Zip);
}

// The stored method is not in this table: its data has no stream structure, and so no end or
// header of its own to break.
INSTANTIATE_TEST_SUITE_P(Tabla, MetodoComprimido,
                         testing::Values(Metodo{"deflate", METODO_DEFLATE, 0}, Metodo{"bzip2", METODO_BZIP2, 0},
                                         Metodo{"lzma_sin_marca_de_fin", METODO_LZMA, 0},
                                         Metodo{"lzma_con_marca_de_fin", METODO_LZMA, BANDERA_FIN_LZMA},
                                         Metodo{"zstd", METODO_ZSTD, 0}, Metodo{"xz", METODO_XZ, 0}),
                         nombre_caso);

// Frames may follow one another in zstd, and their contents are joined. The size and CRC-32
// declared cover both parts together, so a decoder that stopped after the first frame would come
// out 18 bytes short.
TEST(Zstd, LeeVariosMarcosSeguidos) {
    const Octetos a = contenido_de_prueba(20'000);
    const Octetos b = prueba::octetos("y un segundo marco");
    EntradaNueva e{.nombre = "dos-marcos.bin", .contenido = a, .metodo = METODO_ZSTD};
    e.contenido.insert(e.contenido.end(), b.begin(), b.end());
    e.comprimido = prueba::comprimir(METODO_ZSTD, a);
    const Octetos segundo = prueba::comprimir(METODO_ZSTD, b);
    e.comprimido->insert(e.comprimido->end(), segundo.begin(), segundo.end());

    const auto r = ida_y_vuelta(e);
    ASSERT_TRUE(r.ok()) << r.fallo().texto_completo();
    EXPECT_EQ(r.valor(), e.contenido);
}

// The inflater reads up to 8 bytes ahead of where it decodes and has a path of its own
// for each kind of block: every kind decodes, and bytes after the stream are seen however
// few, at the edges of that look-ahead.
TEST(Deflate, CadaTipoDeBloqueSeDecodificaYNoAdmiteBytesDetras) {
    const Octetos contenido = contenido_de_prueba(3 * TAMANO_BLOQUE + 123);
    for (const auto& [caso, bloques] :
         {std::pair{"almacenados", prueba::Bloques::almacenados}, std::pair{"fijos", prueba::Bloques::fijos},
          std::pair{"dinamicos", prueba::Bloques::dinamicos}}) {
        // 0 is the control that must decode. The rest surround the 8-byte look-ahead: 7 and 9 on
        // either side of it, 8 exactly, and 17 one past two full reads.
        for (const std::size_t sobran : {0U, 1U, 7U, 8U, 9U, 17U}) {
            SCOPED_TRACE(std::string(caso) + ", " + std::to_string(sobran) + " bytes detrás");
            EntradaNueva e{.nombre = "a.bin", .contenido = contenido};
            // The result is the compressed stream, made with one kind of block so that each path
            // of the inflater is exercised.
            e.comprimido = prueba::desinflar(contenido, bloques);
            e.comprimido->insert(e.comprimido->end(), sobran, 0x42);
            const auto r = ida_y_vuelta(e);
            if (sobran == 0) {
                ASSERT_TRUE(r.ok()) << r.fallo().texto_completo();
                EXPECT_EQ(r.valor(), contenido);
            } else {
                ASSERT_FALSE(r.ok());
                // The message has to be the one for leftover bytes; a refusal for size or CRC-32
                // would mean the decoded content was wrong.
                EXPECT_NE(r.fallo().texto_corto().find("de más"), std::string::npos) << r.fallo().texto_corto();
            }
        }
    }
}

// A fixed-code block whose first symbol copies from one byte back, before any output.
TEST(Deflate, RechazaUnaCopiaDeAntesDelPrincipio) {
    // BFINAL 1, BTYPE 01; length code 257 (3 bytes) as 0000001; distance code 0 (1 byte)
    // as 00000; end of block as 0000000.
    EntradaNueva e{.nombre = "a.bin", .contenido = prueba::octetos("aaa")};
    // Deflate fills bytes from the low bit. 0x03 gives 1, then 1 0, then five zeros of the length
    // code; 0x02 completes that code with 0 1, gives the five zeros of the distance and the first
    // zero of the end of block; 0x00 supplies the other six and two bits of padding.
    e.comprimido = Octetos{0x03, 0x02, 0x00};
    const auto r = ida_y_vuelta(e);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.fallo().texto_corto().find("deflate dañado (copia desde antes del principio)"), std::string::npos)
        << r.fallo().texto_corto();
}

// Without flag bit 1 the writer promised no end marker: one there means the wrong stream.
TEST(Lzma, RechazaUnaMarcaDeFinQueLaBanderaNoAnuncia) {
    EntradaNueva e{.nombre = "a.bin", .contenido = contenido_de_prueba(5'000), .metodo = METODO_LZMA};
    // The stream is encoded with the marker, but e.banderas keeps its default, so the header does
    // not announce it. The content itself is correct.
    e.comprimido = prueba::comprimir(METODO_LZMA, e.contenido, BANDERA_FIN_LZMA);
    EXPECT_FALSE(ida_y_vuelta(e).ok());
}

// An entry that declares 5 GiB and a 4 GiB window would have the decoder allocate that
// window up front: refused before any allocation, like an xz stream past the same bound.
TEST(Lzma, RechazaUnaVentanaMayorQueElLimiteDeMemoria) {
    EntradaNueva e{.nombre = "a.bin", .contenido = contenido_de_prueba(5'000), .metodo = METODO_LZMA};
    e.comprimido = prueba::comprimir(METODO_LZMA, e.contenido);
    // In a ZIP entry the LZMA data opens with 2 bytes of version, 2 of properties length and 1 of
    // coding parameters, so the window size sits at offset 5. This value is one byte under 4 GiB.
    prueba::poner32(*e.comprimido, 5, 0xFFFFFFFF);
    // Larger than the window, so the smaller of the two is still about 4 GiB. The 64-bit type is
    // needed because 5 << 30 does not fit in a 32-bit int.
    e.tamano = std::uint64_t{5} << 30;
    const auto r = ida_y_vuelta(e);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.fallo().texto_corto().find("más memoria"), std::string::npos) << r.fallo().texto_corto();
}

TEST(Lzma, RechazaUnaCabeceraConPropiedadesDeOtroTamano) {
    EntradaNueva e{.nombre = "a.bin", .contenido = contenido_de_prueba(5'000), .metodo = METODO_LZMA};
    e.comprimido = prueba::comprimir(METODO_LZMA, e.contenido);
    // The properties length at offset 2 is 5 in a valid stream: one parameter byte and four of
    // window size. Any other number would shift the start of the compressed data.
    prueba::poner16(*e.comprimido, 2, 6);
    const auto r = ida_y_vuelta(e);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.fallo().texto_corto().find("cabecera LZMA"), std::string::npos) << r.fallo().texto_corto();
}

}  // namespace
}  // namespace tendora::zip

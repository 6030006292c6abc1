/*
 * Builds ZIP archives in memory byte by byte, and reads entries back through the reader under
 * test. construir prepares each entry once (data, flags, CRC, size), appends its local header and
 * data, then walks the prepared entries again for the central directory and closes with the end
 * records. Positions are taken from the output's length just before a record is appended, so the
 * order of the appends is the layout itself. Tests can then overwrite fields at those positions. A
 * compression library that reports failure raises an exception, so no archive comes out of it.
 */
#include "constructor.hpp"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <stdexcept>

namespace tendora::zip::prueba {
namespace {

// Fixed fields of the layout that hacer-paquete writes.
constexpr std::uint16_t VERSION_CREADOR = 0x032D;
constexpr std::uint16_t VERSION_NECESARIA = 45;
constexpr std::uint16_t HORA_DOS = 0;
// Years count from 1980, month and day from 1: 44 << 9 is 22528, plus 32 and 1 gives 22561, 1
// January 2024.
constexpr std::uint16_t FECHA_DOS = ((2024 - 1980) << 9) | (1 << 5) | 1;
constexpr std::uint32_t ATRIBUTOS_EXTERNOS = 0x81A40000;
constexpr std::uint32_t SATURADO = 0xFFFFFFFF;

// Low byte first, as ZIP stores its numbers. The wider versions split into halves and end up here,
// so 0x04034B50 comes out as 50 4B 03 04.
void anadir16(Octetos& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void anadir32(Octetos& b, std::uint32_t v) {
    anadir16(b, static_cast<std::uint16_t>(v));
    anadir16(b, static_cast<std::uint16_t>(v >> 16));
}

void anadir64(Octetos& b, std::uint64_t v) {
    anadir32(b, static_cast<std::uint32_t>(v));
    anadir32(b, static_cast<std::uint32_t>(v >> 32));
}

void anadir(Octetos& b, std::string_view texto) { b.insert(b.end(), texto.begin(), texto.end()); }

void exigir(bool bien, const char* que) {
    if (!bien) throw std::runtime_error(que);
}

Octetos bzip2(std::span<const std::uint8_t> datos) {
    // bzip2's documented worst case: the input plus 1% plus 600 bytes, so 1000 bytes get room for
    // 1610. `largo` goes in as the capacity and comes back as the length used.
    Octetos salida(datos.size() + datos.size() / 100 + 600);
    auto largo = static_cast<unsigned>(salida.size());
    char vacio = 0;  // libbz2 refuses a null source even for zero bytes
    char* fuente = datos.empty() ? &vacio : const_cast<char*>(reinterpret_cast<const char*>(datos.data()));
    exigir(BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(salida.data()), &largo, fuente,
                                    static_cast<unsigned>(datos.size()), 9, 0, 0) == BZ_OK,
           "BZ2_bzBuffToBuffCompress");
    salida.resize(largo);
    return salida;
}

Octetos lzma_zip(std::span<const std::uint8_t> datos, bool con_marca_fin) {
    lzma_options_lzma opciones{};
    exigir(!lzma_lzma_preset(&opciones, 6), "lzma_lzma_preset");
    // The LZMA1EXT filter lets the end marker be left out; plain LZMA1 would always write one in a
    // raw stream.
    opciones.ext_flags = con_marca_fin ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
    const lzma_filter filtros[] = {{LZMA_FILTER_LZMA1EXT, &opciones}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream s = LZMA_STREAM_INIT;
    exigir(lzma_raw_encoder(&s, filtros) == LZMA_OK, "lzma_raw_encoder");

    // Version bytes 9 and 20, then the length 5 in two bytes: this properties byte and the four of
    // the dictionary size appended next. Preset 6 has lc 3, lp 0 and pb 2, so the properties byte
    // is (2 * 5 + 0) * 9 + 3 = 93.
    Octetos salida = {9, 20, 5, 0, static_cast<std::uint8_t>((opciones.pb * 5 + opciones.lp) * 9 + opciones.lc)};
    anadir32(salida, opciones.dict_size);
    const std::size_t cabecera = salida.size();
    salida.resize(cabecera + datos.size() + datos.size() / 2 + 1024);
    s.next_in = datos.data();
    s.avail_in = datos.size();
    s.next_out = salida.data() + cabecera;
    s.avail_out = salida.size() - cabecera;
    // One call must take all the input and finish: if the buffer were too small the result would
    // not be LZMA_STREAM_END, and this throws.
    exigir(lzma_code(&s, LZMA_FINISH) == LZMA_STREAM_END, "lzma_code");
    // total_out counts only what the encoder wrote, not the header put in by hand.
    salida.resize(cabecera + s.total_out);
    lzma_end(&s);
    return salida;
}

Octetos xz(std::span<const std::uint8_t> datos) {
    Octetos salida(lzma_stream_buffer_bound(datos.size()));
    // The encoder writes from this position and advances it, so it starts at 0 and ends as the
    // compressed length.
    std::size_t largo = 0;
    exigir(lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, datos.data(), datos.size(), salida.data(), &largo,
                                   salida.size()) == LZMA_OK,
           "lzma_easy_buffer_encode");
    salida.resize(largo);
    return salida;
}

Octetos zstd(std::span<const std::uint8_t> datos) {
    Octetos salida(ZSTD_compressBound(datos.size()));
    const std::size_t largo = ZSTD_compress(salida.data(), salida.size(), datos.data(), datos.size(), 19);
    // The same size_t carries either a length or an error code, so it must be tested before the
    // resize.
    exigir(!ZSTD_isError(largo), "ZSTD_compress");
    salida.resize(largo);
    return salida;
}

bool es_ascii(std::string_view texto) {
    for (char c : texto) {
        // char may be signed; without the cast, bytes from 0x80 up would be negative and pass for
        // ASCII.
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// What the headers of one entry say, once its data is ready.
struct Escrita {
    // A reference, not a copy: the caller's entries must outlive this, as they do throughout
    // construir.
    const EntradaNueva& nueva;
    Octetos datos;
    std::uint16_t banderas;
    std::uint32_t crc;
    std::uint64_t tamano;
};

Escrita preparar(const EntradaNueva& n) {
    Escrita e{n, n.comprimido.value_or(Octetos{}), n.banderas, 0, n.tamano.value_or(n.contenido.size())};
    // The entry's own flags go along because for LZMA they decide on the end marker. Ready-made
    // data skips compression, but the headers still declare `metodo`.
    if (!n.comprimido) e.datos = comprimir(n.metodo, n.contenido, n.banderas);
    if (!es_ascii(n.nombre)) e.banderas |= BANDERA_UTF8;
    if (n.descriptor) e.banderas |= BANDERA_DESCRIPTOR;
    // Computed over the uncompressed content even when `comprimido` replaces the data, so the two
    // must match unless `crc` and `tamano` are set.
    e.crc = n.crc.value_or(
        static_cast<std::uint32_t>(::crc32(0, n.contenido.data(), static_cast<uInt>(n.contenido.size()))));
    return e;
}

Octetos extra_zip64(const Escrita& e) {
    Octetos extra;
    anadir16(extra, 0x0001);
    // Length of what follows: two 8-byte values, uncompressed size first, the reverse of the order
    // in the headers.
    anadir16(extra, 16);
    anadir64(extra, e.tamano);
    anadir64(extra, e.datos.size());
    return extra;
}

void escribir_local(Octetos& b, const Escrita& e) {
    const bool con_tamanos = !e.nueva.descriptor;
    // With a descriptor the local sizes are plain zeros, so no extra field is written here; the
    // central header still gets one.
    const bool zip64 = e.nueva.zip64 && con_tamanos;
    const Octetos extra = zip64 ? extra_zip64(e) : Octetos{};
    anadir32(b, 0x04034B50);
    anadir16(b, VERSION_NECESARIA);
    anadir16(b, e.banderas);
    anadir16(b, e.nueva.metodo);
    anadir16(b, HORA_DOS);
    anadir16(b, FECHA_DOS);
    anadir32(b, con_tamanos ? e.crc : 0);
    anadir32(b, zip64 ? SATURADO : con_tamanos ? static_cast<std::uint32_t>(e.datos.size()) : 0);
    anadir32(b, zip64 ? SATURADO : con_tamanos ? static_cast<std::uint32_t>(e.tamano) : 0);
    anadir16(b, static_cast<std::uint16_t>(e.nueva.nombre.size()));
    anadir16(b, static_cast<std::uint16_t>(extra.size()));
    anadir(b, e.nueva.nombre);
    b.insert(b.end(), extra.begin(), extra.end());
    b.insert(b.end(), e.datos.begin(), e.datos.end());
    if (e.nueva.descriptor) {
        // 24 bytes in all: signature, CRC and two 8-byte sizes, compressed first.
        anadir32(b, 0x08074B50);
        anadir32(b, e.crc);
        anadir64(b, e.datos.size());
        anadir64(b, e.tamano);
    }
}

void escribir_central(Octetos& b, const Escrita& e, std::size_t local) {
    // `descriptor` plays no part here: the central header carries the CRC and sizes that such a
    // local header leaves at zero.
    const bool zip64 = e.nueva.zip64;
    const Octetos extra = zip64 ? extra_zip64(e) : Octetos{};
    anadir32(b, 0x02014B50);
    anadir16(b, VERSION_CREADOR);
    anadir16(b, VERSION_NECESARIA);
    anadir16(b, e.banderas);
    anadir16(b, e.nueva.metodo);
    anadir16(b, HORA_DOS);
    anadir16(b, FECHA_DOS);
    anadir32(b, e.crc);
    anadir32(b, zip64 ? SATURADO : static_cast<std::uint32_t>(e.datos.size()));
    anadir32(b, zip64 ? SATURADO : static_cast<std::uint32_t>(e.tamano));
    anadir16(b, static_cast<std::uint16_t>(e.nueva.nombre.size()));
    anadir16(b, static_cast<std::uint16_t>(extra.size()));
    anadir16(b, 0);  // comment
    anadir16(b, 0);  // disk
    anadir16(b, 0);  // internal attributes
    anadir32(b, ATRIBUTOS_EXTERNOS);
    anadir32(b, static_cast<std::uint32_t>(local));
    anadir(b, e.nueva.nombre);
    b.insert(b.end(), extra.begin(), extra.end());
}

void escribir_fin64(Octetos& b, std::uint64_t entradas, std::uint64_t tamano, std::uint64_t desplazamiento) {
    // Taken before anything is appended, because the locator below must point at the record's
    // first byte.
    const std::size_t registro = b.size();
    anadir32(b, 0x06064B50);
    // Bytes of the record after this field: two 2-byte versions, two 4-byte disk numbers and four
    // 8-byte values, 4 + 8 + 32.
    anadir64(b, 44);
    anadir16(b, VERSION_CREADOR);
    anadir16(b, VERSION_NECESARIA);
    anadir32(b, 0);
    anadir32(b, 0);
    anadir64(b, entradas);
    anadir64(b, entradas);
    anadir64(b, tamano);
    anadir64(b, desplazamiento);
    anadir32(b, 0x07064B50);
    anadir32(b, 0);
    anadir64(b, registro);
    anadir32(b, 1);
}

}  // namespace

Octetos octetos(std::string_view texto) { return Octetos(texto.begin(), texto.end()); }

Octetos contenido_de_prueba(std::size_t largo) {
    Octetos b(largo);
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < largo; ++i) {
        // Unsigned wraparound makes the sequence the same on every run. The first x is 3554416254;
        // its upper half is 54236, and 54236 % 8 = 4 gives 'e'.
        x = x * 1103515245 + 12345;
        b[i] = static_cast<std::uint8_t>('a' + (x >> 16) % 8);  // few symbols: compressible, not trivial
    }
    return b;
}

Octetos desinflar(std::span<const std::uint8_t> datos, Bloques bloques) {
    // Level 0 makes zlib store without compressing; Z_FIXED keeps it from using dynamic Huffman
    // codes.
    const int nivel = bloques == Bloques::almacenados ? 0 : 9;
    const int estrategia = bloques == Bloques::fijos ? Z_FIXED : Z_DEFAULT_STRATEGY;
    z_stream z{};
    // Negative window bits give raw deflate, without the zlib header and trailer that a ZIP entry
    // does not have.
    exigir(deflateInit2(&z, nivel, Z_DEFLATED, -MAX_WBITS, 8, estrategia) == Z_OK, "deflateInit2");
    // Asked after deflateInit2, since the bound depends on its settings; it is what lets a single
    // Z_FINISH call complete.
    Octetos salida(deflateBound(&z, static_cast<uLong>(datos.size())));
    z.next_in = const_cast<Bytef*>(datos.data());
    z.avail_in = static_cast<uInt>(datos.size());
    z.next_out = salida.data();
    z.avail_out = static_cast<uInt>(salida.size());
    exigir(deflate(&z, Z_FINISH) == Z_STREAM_END, "deflate");
    salida.resize(z.total_out);
    deflateEnd(&z);
    return salida;
}

Octetos comprimir(std::uint16_t metodo, std::span<const std::uint8_t> datos, std::uint16_t banderas) {
    switch (metodo) {
        case METODO_DEFLATE: return desinflar(datos, Bloques::dinamicos);
        case METODO_BZIP2: return bzip2(datos);
        case METODO_LZMA: return lzma_zip(datos, (banderas & BANDERA_FIN_LZMA) != 0);
        case METODO_ZSTD: return zstd(datos);
        case METODO_XZ: return xz(datos);
        // Any other method number gets the bytes unchanged, so an entry can declare a method that
        // nothing here compresses.
        default: return Octetos(datos.begin(), datos.end());
    }
}

Construido construir(const std::vector<EntradaNueva>& entradas, bool fin_zip64) {
    Construido c;
    std::vector<Escrita> escritas;
    for (const EntradaNueva& n : entradas) {
        escritas.push_back(preparar(n));
        c.locales.push_back(c.bytes.size());
        escribir_local(c.bytes, escritas.back());
    }
    // The directory begins where the last entry's data ends; with no entries that is 0.
    const std::size_t directorio = c.bytes.size();
    for (std::size_t i = 0; i < escritas.size(); ++i) {
        c.centrales.push_back(c.bytes.size());
        escribir_central(c.bytes, escritas[i], c.locales[i]);
    }
    // Measured before the ZIP64 records are appended, which are not part of the directory.
    const std::size_t tamano = c.bytes.size() - directorio;
    if (fin_zip64) escribir_fin64(c.bytes, entradas.size(), tamano, directorio);
    c.fin = c.bytes.size();
    anadir32(c.bytes, 0x06054B50);
    anadir16(c.bytes, 0);
    anadir16(c.bytes, 0);
    // Saturated fields send a reader to the ZIP64 record for the real values.
    anadir16(c.bytes, fin_zip64 ? 0xFFFF : static_cast<std::uint16_t>(entradas.size()));
    anadir16(c.bytes, fin_zip64 ? 0xFFFF : static_cast<std::uint16_t>(entradas.size()));
    anadir32(c.bytes, fin_zip64 ? SATURADO : static_cast<std::uint32_t>(tamano));
    anadir32(c.bytes, fin_zip64 ? SATURADO : static_cast<std::uint32_t>(directorio));
    anadir16(c.bytes, 0);
    return c;
}

void poner16(Octetos& b, std::size_t pos, std::uint16_t valor) {
    // Overwrites in place, so the offsets in Construido stay valid; at() throws for a position
    // past the end.
    b.at(pos) = static_cast<std::uint8_t>(valor);
    b.at(pos + 1) = static_cast<std::uint8_t>(valor >> 8);
}

void poner32(Octetos& b, std::size_t pos, std::uint32_t valor) {
    poner16(b, pos, static_cast<std::uint16_t>(valor));
    poner16(b, pos + 2, static_cast<std::uint16_t>(valor >> 16));
}

void poner64(Octetos& b, std::size_t pos, std::uint64_t valor) {
    poner32(b, pos, static_cast<std::uint32_t>(valor));
    poner32(b, pos + 4, static_cast<std::uint32_t>(valor >> 32));
}

Resultado<Octetos> leer_entrada(const Archivo& archivo, const Entrada& entrada) {
    Octetos contenido;
    auto r = extraer(archivo, entrada, [&](std::span<const std::uint8_t> bloque) -> Resultado<> {
        // Also checks how the reader delivers: each block must hold between 1 and TAMANO_BLOQUE
        // bytes.
        if (bloque.empty() || bloque.size() > TAMANO_BLOQUE) return Fallo("bloque de tamaño indebido");
        contenido.insert(contenido.end(), bloque.begin(), bloque.end());
        return {};
    });
    // On failure the bytes gathered so far are dropped and only the reason is returned.
    if (!r) return std::move(r).fallo();
    return contenido;
}

}  // namespace tendora::zip::prueba

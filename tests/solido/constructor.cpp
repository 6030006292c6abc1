/*
 * Builds a solid payload in memory and reads it back. Members become a tar plus an index of name,
 * size, CRC-32 and offset; the index is serialized, compressed and wrapped with its label in a
 * skippable frame, and the compressed tar follows it. Tar and index stay separate until they are
 * packed, so a caller can make them disagree. Reading goes the other way: open, extract each entry
 * in order, then check the end.
 */
#include "constructor.hpp"

#include <zstd.h>

#include <cstdio>
#include <stdexcept>

#include "solido/tar.hpp"
#include "zip/zip.hpp"

namespace tendora::solido::prueba {
namespace {

// Throws, so it also works in functions that return a value, where gtest's ASSERT macros cannot be
// used.
void exigir(bool condicion, const char* que) {
    if (!condicion) throw std::runtime_error(std::string("constructor de pruebas: ") + que);
}

// Little-endian: 0x0102 in 2 bytes gives 02 01. Bits above the width are dropped, and `bytes` must
// not pass 8, the width of the shifted value.
void poner(Octetos& b, std::uint64_t valor, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(valor >> (8 * i)));
}

// Writes largo - 1 zero-padded digits and a NUL: 0644 in a field of 8 is "0000644" and the NUL.
void octal(Octetos& h, std::size_t pos, std::size_t largo, std::uint64_t valor) {
    std::snprintf(reinterpret_cast<char*>(h.data() + pos), largo, "%0*llo", static_cast<int>(largo - 1),
                  static_cast<unsigned long long>(valor));
}

void anadir(Octetos& tar, const Octetos& datos) {
    tar.insert(tar.end(), datos.begin(), datos.end());
    tar.resize(tar.size() + relleno_tar(datos.size()), 0);
}

// The cast matters where char is signed: bytes from 0x80 up would compare as negative and pass for
// ASCII. Longer names go to pax because the ustar prefix field is not used.
bool cabe_en_ustar(const std::string& nombre) {
    for (char c : nombre) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return nombre.size() <= 100;
}

}  // namespace

Octetos octetos(std::string_view texto) { return Octetos(texto.begin(), texto.end()); }

// The same bytes on every run, from a generator whose unsigned overflow wraps. It takes bits from
// 16 up, as the low ones repeat in short cycles; eight letters keep the result compressible.
Octetos contenido_de_prueba(std::size_t largo) {
    Octetos b(largo);
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < largo; ++i) {
        x = x * 1103515245 + 12345;
        b[i] = static_cast<std::uint8_t>("abcdefgh"[(x >> 16) % 8]);
    }
    return b;
}

Octetos cabecera(const std::string& nombre, std::uint64_t tamano, char tipo) {
    Octetos h(BLOQUE_TAR, 0);
    // A name of exactly 100 bytes fills the field with no NUL after it.
    std::copy_n(nombre.begin(), std::min<std::size_t>(nombre.size(), 100), h.begin());
    octal(h, 100, 8, 0644);
    octal(h, 108, 8, 0);
    octal(h, 116, 8, 0);
    octal(h, 124, 12, tamano);
    octal(h, 136, 12, 1704067200);
    h[156] = static_cast<std::uint8_t>(tipo);
    // The literal is split so that \0 does not take the digits after it into one octal escape.
    std::copy_n(
        "ustar\0"
        "00",
        8, h.begin() + 257);
    // The checksum counts its own field as eight spaces, so they go in before the sum. At most 512
    // * 255 = 130560, octal 377000, it fits six digits.
    std::fill_n(h.begin() + 148, 8, ' ');
    unsigned suma = 0;
    for (std::uint8_t c : h) suma += c;
    std::snprintf(reinterpret_cast<char*>(h.data() + 148), 8, "%06o", suma);
    h[155] = ' ';
    return h;
}

Solido tar_de(const std::vector<Miembro>& miembros) {
    Solido s;
    for (const Miembro& m : miembros) {
        // Taken before anything is appended, so the offset of a member with a pax header points at
        // that header, not at its ustar one.
        s.indice.push_back(Entrada{m.nombre, m.contenido.size(), zip::crc32(0, m.contenido), s.tar.size()});
        if (m.pax || !cabe_en_ustar(m.nombre)) {
            // The record's length counts its own digits.
            const std::string resto = " path=" + m.nombre + "\n";
            // Repeats until the length agrees with its digits. " path=a.txt\n" is 12 bytes, so 12
            // becomes 14 and stays; with 98 bytes it goes 98, 100, 101.
            std::size_t largo = resto.size();
            while (std::to_string(largo).size() + resto.size() != largo)
                largo = std::to_string(largo).size() + resto.size();
            const std::string registro = std::to_string(largo) + resto;
            anadir(s.tar, cabecera("././@PaxHeader", registro.size(), 'x'));
            anadir(s.tar, octetos(registro));
        }
        anadir(s.tar, cabecera(cabe_en_ustar(m.nombre) ? m.nombre : "nombre-en-pax", m.contenido.size(), m.tipo));
        anadir(s.tar, m.contenido);
    }
    s.tar.resize(s.tar.size() + 2 * BLOQUE_TAR, 0);
    return s;
}

Octetos indice_de(const std::vector<Entrada>& indice) {
    Octetos b;
    poner(b, indice.size(), 4);
    for (const Entrada& e : indice) {
        poner(b, e.nombre.size(), 2);
        b.insert(b.end(), e.nombre.begin(), e.nombre.end());
        poner(b, e.tamano, 8);
        poner(b, e.crc32, 4);
        poner(b, e.desplazamiento, 8);
    }
    return b;
}

Octetos comprimir(const Octetos& datos, const Compresion& c) {
    Octetos salida;
    // At least 1, so the step is never zero; empty input skips the loop and yields no frame at
    // all.
    const std::size_t por_marco = c.por_marco ? c.por_marco : std::max<std::size_t>(datos.size(), 1);
    for (std::size_t desde = 0; desde < datos.size(); desde += por_marco) {
        const std::size_t n = std::min(por_marco, datos.size() - desde);
        ZSTD_CCtx* cctx = ZSTD_createCCtx();
        exigir(cctx != nullptr, "ZSTD_createCCtx");
        ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, c.nivel);
        ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, c.ventana_log);
        ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, c.declarar_tamano ? 1 : 0);
        ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);  // as the zstd command writes them
        Octetos marco(ZSTD_compressBound(n));
        const std::size_t largo = ZSTD_compress2(cctx, marco.data(), marco.size(), datos.data() + desde, n);
        // Freed before the check, whose throw would otherwise leak it.
        ZSTD_freeCCtx(cctx);
        exigir(!ZSTD_isError(largo), "ZSTD_compress2");
        salida.insert(salida.end(), marco.begin(), marco.begin() + static_cast<std::ptrdiff_t>(largo));
    }
    return salida;
}

Octetos marco_de(const Octetos& cuerpo) {
    Octetos b;
    poner(b, MAGICO_INDICE, 4);
    poner(b, cuerpo.size(), 4);
    b.insert(b.end(), cuerpo.begin(), cuerpo.end());
    return b;
}

Octetos cuerpo_de(const Octetos& indice, const Compresion& c) {
    Octetos b(ETIQUETA_INDICE.begin(), ETIQUETA_INDICE.end());
    const Octetos marco = comprimir(indice, c);
    b.insert(b.end(), marco.begin(), marco.end());
    return b;
}

Octetos empaquetar(const Solido& s, const Compresion& c) {
    // `c` shapes the tar's frames only; the index is compressed with the defaults.
    Octetos b = marco_de(cuerpo_de(indice_de(s.indice)));
    const Octetos flujo = comprimir(s.tar, c);
    b.insert(b.end(), flujo.begin(), flujo.end());
    return b;
}

Resultado<std::vector<Octetos>> leer_todo(const Octetos& bytes) {
    auto archivo = abrir(bytes);
    if (!archivo) return std::move(archivo).fallo();
    Lector lector(archivo.valor());
    std::vector<Octetos> contenidos(archivo.valor().entradas.size());
    for (std::size_t i = 0; i < contenidos.size(); ++i) {
        auto r = lector.extraer(i, [&](std::span<const std::uint8_t> pieza) -> Resultado<> {
            // Checks the reader's promise on piece size; breaking it throws instead of returning a
            // failure.
            exigir(pieza.size() <= zip::TAMANO_BLOQUE, "un trozo mayor que el bloque");
            contenidos[i].insert(contenidos[i].end(), pieza.begin(), pieza.end());
            return {};
        });
        if (!r) return std::move(r).fallo();
    }
    if (auto r = lector.terminar(); !r) return std::move(r).fallo();
    return contenidos;
}

}  // namespace tendora::solido::prueba

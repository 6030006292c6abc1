#include "zip/metodos.hpp"

#include <bzlib.h>
#include <isa-l/igzip_lib.h>
#include <lzma.h>
#include <zstd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#ifdef BZ_NO_STDIO
// libbz2 built without stdio reports a broken internal invariant here instead of printing it
// and exiting; going on would decode with a corrupt state.
extern "C" void bz_internal_error(int) { std::abort(); }
#endif

namespace tendora::zip {
namespace {

// What one call of a decoder did.
struct Paso {
    std::size_t leidos = 0;
    std::size_t escritos = 0;
    bool fin = false;  // the compressed stream has ended
};

// The inflater and libbz2 count in 32 bits: the input goes to them in pieces of at most this.
constexpr std::size_t MAX_TROZO = std::size_t{1} << 30;

// xz and LZMA streams name their own dictionary size; this bounds what a hostile one can
// make us allocate, and is far above what the strongest preset needs (64 MiB).
constexpr std::uint64_t MEMORIA_LZMA = std::uint64_t{256} << 20;

// Calls `paso` with what is left of `datos` and the free room of `salida` until the
// stream ends. A call that neither reads nor writes means the data ran out too soon.
template <class F>
Resultado<> repetir(Bytes datos, Salida& salida, F paso) {
    while (true) {
        Resultado<Paso> p = paso(datos, salida.libre());
        if (!p) return std::move(p).fallo();
        datos = datos.subspan(p.valor().leidos);
        if (auto r = salida.avanzar(p.valor().escritos); !r) return r;
        if (p.valor().fin) {
            if (datos.empty()) return {};
            return salida.fallo("tiene datos comprimidos de más tras el final del flujo");
        }
        if (p.valor().leidos == 0 && p.valor().escritos == 0) {
            return salida.fallo("tiene datos comprimidos que terminan antes de tiempo");
        }
    }
}

Resultado<> copiar(Bytes datos, Salida& salida) {
    return repetir(datos, salida, [](Bytes entrada, std::span<std::uint8_t> libre) -> Resultado<Paso> {
        const std::size_t n = std::min(entrada.size(), libre.size());
        std::copy_n(entrada.begin(), n, libre.begin());
        return Paso{n, n, n == entrada.size()};
    });
}

std::string texto_isal(int r) {
    switch (r) {
        case ISAL_INVALID_BLOCK: return "bloque no válido";
        case ISAL_INVALID_SYMBOL: return "símbolo no válido";
        case ISAL_INVALID_LOOKBACK: return "copia desde antes del principio";
        default: return "código de ISA-L " + std::to_string(r);
    }
}

// Deflate through ISA-L's inflater: it streams into the one buffer like zlib and decodes
// about twice as fast (bench/README.md).
Resultado<> inflar(Bytes datos, Salida& salida) {
    // 85 KiB, with its own history window: on the heap, not on the stack beside the buffer.
    const auto estado = std::make_unique<inflate_state>();
    isal_inflate_init(estado.get());
    inflate_state& s = *estado;
    return repetir(datos, salida, [&](Bytes entrada, std::span<std::uint8_t> libre) -> Resultado<Paso> {
        const auto trozo = static_cast<std::uint32_t>(std::min(entrada.size(), MAX_TROZO));
        // The inflater never writes through next_in; its type just lacks the const.
        s.next_in = const_cast<std::uint8_t*>(entrada.data());
        s.avail_in = trozo;
        s.next_out = libre.data();
        s.avail_out = static_cast<std::uint32_t>(libre.size());
        if (const int r = isal_inflate(&s); r != ISAL_DECOMP_OK) {
            return salida.fallo("tiene un flujo deflate dañado (" + texto_isal(r) + ")");
        }
        const bool fin = s.block_state == ISAL_BLOCK_FINISH;
        // The inflater reads up to 8 bytes ahead into its bit buffer, so at the end the
        // whole bytes still there lie past the stream: trailing data, like any left unread.
        if (fin && (s.avail_in != 0 || s.read_in_length >= 8 || trozo != entrada.size())) {
            return salida.fallo("tiene datos comprimidos de más tras el final del flujo");
        }
        return Paso{trozo - s.avail_in, libre.size() - s.avail_out, fin};
    });
}

Resultado<> descomprimir_bzip2(Bytes datos, Salida& salida) {
    bz_stream s{};
    if (BZ2_bzDecompressInit(&s, 0, 0) != BZ_OK) return salida.fallo("no se pudo preparar el descompresor bzip2");
    const std::unique_ptr<bz_stream, decltype([](bz_stream* b) { BZ2_bzDecompressEnd(b); })> cierre(&s);
    return repetir(datos, salida, [&](Bytes entrada, std::span<std::uint8_t> libre) -> Resultado<Paso> {
        const auto trozo = static_cast<unsigned>(std::min(entrada.size(), MAX_TROZO));
        // libbz2 never writes through next_in; its type just lacks the const.
        s.next_in = const_cast<char*>(reinterpret_cast<const char*>(entrada.data()));
        s.avail_in = trozo;
        s.next_out = reinterpret_cast<char*>(libre.data());
        s.avail_out = static_cast<unsigned>(libre.size());
        const int r = BZ2_bzDecompress(&s);
        if (r == BZ_DATA_ERROR_MAGIC) return salida.fallo("no tiene un flujo bzip2");
        if (r != BZ_OK && r != BZ_STREAM_END) return salida.fallo("tiene un flujo bzip2 dañado");
        return Paso{trozo - s.avail_in, libre.size() - s.avail_out, r == BZ_STREAM_END};
    });
}

std::string texto_lzma(lzma_ret r) {
    switch (r) {
        case LZMA_MEM_ERROR: return "no cabe en la memoria disponible";
        case LZMA_MEMLIMIT_ERROR: return "necesita más memoria de la que se permite para descomprimirla";
        case LZMA_FORMAT_ERROR: return "no tiene un flujo xz";
        case LZMA_OPTIONS_ERROR: return "usa opciones de compresión que no se admiten";
        case LZMA_DATA_ERROR: return "tiene datos comprimidos dañados";
        default: return "no se pudo descomprimir (código de liblzma " + std::to_string(static_cast<int>(r)) + ")";
    }
}

// Runs an initialised liblzma decoder over `datos`, then frees it.
Resultado<> descomprimir_con_lzma(lzma_stream& s, Bytes datos, Salida& salida) {
    const std::unique_ptr<lzma_stream, decltype([](lzma_stream* l) { lzma_end(l); })> cierre(&s);
    return repetir(datos, salida, [&](Bytes entrada, std::span<std::uint8_t> libre) -> Resultado<Paso> {
        s.next_in = entrada.data();
        s.avail_in = entrada.size();
        s.next_out = libre.data();
        s.avail_out = libre.size();
        const lzma_ret r = lzma_code(&s, LZMA_RUN);
        // LZMA_BUF_ERROR is "no progress possible": repetir reports it as truncated data.
        if (r != LZMA_OK && r != LZMA_STREAM_END && r != LZMA_BUF_ERROR) return salida.fallo(texto_lzma(r));
        return Paso{entrada.size() - s.avail_in, libre.size() - s.avail_out, r == LZMA_STREAM_END};
    });
}

Resultado<> descomprimir_xz(Bytes datos, Salida& salida) {
    lzma_stream s = LZMA_STREAM_INIT;
    if (const lzma_ret r = lzma_stream_decoder(&s, MEMORIA_LZMA, 0); r != LZMA_OK) return salida.fallo(texto_lzma(r));
    return descomprimir_con_lzma(s, datos, salida);
}

// Method 14 data: LZMA SDK version (2 bytes), properties size (2), the 5-byte LZMA1
// properties, then the raw stream. The entry's size tells the decoder where the stream
// ends; flag bit 1 says an end marker may follow it.
Resultado<> descomprimir_lzma(Bytes datos, Salida& salida) {
    constexpr std::size_t LARGO_CABECERA = 9;
    if (datos.size() < LARGO_CABECERA || u16(datos, 2) != 5 || datos[4] >= 9 * 5 * 5) {
        return salida.fallo("tiene una cabecera LZMA dañada");
    }
    const Entrada& e = salida.entrada();
    lzma_options_lzma opciones{};
    opciones.lc = datos[4] % 9;
    opciones.lp = datos[4] / 9 % 5;
    opciones.pb = datos[4] / 45;
    // A window beyond the output would never be used: cap it there, so a hostile
    // dictionary size cannot ask for more memory than the entry itself needs. An entry that
    // declares gigabytes still needs the same bound as an xz stream.
    const std::uint64_t ventana = std::clamp<std::uint64_t>(u32(datos, 5), LZMA_DICT_SIZE_MIN,
                                                            std::max<std::uint64_t>(e.tamano, LZMA_DICT_SIZE_MIN));
    if (ventana > MEMORIA_LZMA) return salida.fallo(texto_lzma(LZMA_MEMLIMIT_ERROR));
    opciones.dict_size = static_cast<std::uint32_t>(ventana);
    opciones.ext_flags = (e.banderas & BANDERA_FIN_LZMA) ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
    lzma_set_ext_size(opciones, e.tamano);
    const lzma_filter filtros[] = {{LZMA_FILTER_LZMA1EXT, &opciones}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream s = LZMA_STREAM_INIT;
    if (const lzma_ret r = lzma_raw_decoder(&s, filtros); r != LZMA_OK) return salida.fallo(texto_lzma(r));
    return descomprimir_con_lzma(s, datos.subspan(LARGO_CABECERA), salida);
}

// A Zstandard entry may hold several frames back to back; it ends with the last one.
Resultado<> descomprimir_zstd(Bytes datos, Salida& salida) {
    const std::unique_ptr<ZSTD_DStream, decltype([](ZSTD_DStream* d) { ZSTD_freeDStream(d); })> d(ZSTD_createDStream());
    if (!d) return salida.fallo("no se pudo preparar el descompresor Zstandard");
    return repetir(datos, salida, [&](Bytes entrada, std::span<std::uint8_t> libre) -> Resultado<Paso> {
        ZSTD_inBuffer in{entrada.data(), entrada.size(), 0};
        ZSTD_outBuffer out{libre.data(), libre.size(), 0};
        const std::size_t r = ZSTD_decompressStream(d.get(), &out, &in);
        if (ZSTD_isError(r)) {
            return salida.fallo(std::string("tiene un flujo Zstandard dañado (") + ZSTD_getErrorName(r) + ")");
        }
        return Paso{in.pos, out.pos, r == 0 && in.pos == in.size};
    });
}

}  // namespace

Resultado<> decodificar(Bytes datos, Salida& salida) {
    switch (const std::uint16_t metodo = salida.entrada().metodo) {
        case METODO_ALMACENADO: return copiar(datos, salida);
        case METODO_DEFLATE: return inflar(datos, salida);
        case METODO_BZIP2: return descomprimir_bzip2(datos, salida);
        case METODO_LZMA: return descomprimir_lzma(datos, salida);
        case METODO_ZSTD: return descomprimir_zstd(datos, salida);
        case METODO_XZ: return descomprimir_xz(datos, salida);
        default: return salida.fallo("usa el método de compresión " + std::to_string(metodo) + ", que no se admite");
    }
}

}  // namespace tendora::zip

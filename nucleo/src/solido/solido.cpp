#include "solido/solido.hpp"

#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_getFrameHeader: the frame's window, before decoding
#include <zstd.h>

#include <algorithm>
#include <string>
#include <utility>

#include "solido/tar.hpp"
#include "zip/bytes.hpp"
#include "zip/nombre.hpp"

namespace tendora::solido {
namespace {

using zip::Bytes;
using zip::tramo;

constexpr std::size_t LARGO_MARCO = 8;  // magic and length of the skippable frame
// Name length, size, CRC-32 and offset: the fixed part of each entry of the index.
constexpr std::size_t LARGO_FIJO = 2 + 8 + 4 + 8;

Fallo fallo_solido(std::string mensaje) { return Fallo(std::move(mensaje), Origen::Zip); }

Fallo fallo_indice(std::string texto) { return fallo_solido("el índice del paquete sólido " + std::move(texto)); }

// Where the next entry's header may begin at the earliest: after this one's header and content.
Resultado<std::uint64_t> fin_minimo(const Entrada& e) {
    constexpr std::uint64_t MAXIMO = std::uint64_t{1} << 62;  // far beyond any disk, and no sum wraps
    if (e.tamano > MAXIMO || e.desplazamiento > MAXIMO) {
        return fallo_indice("declara un tamaño imposible para " + zip::nombre_visible(e.nombre));
    }
    return e.desplazamiento + BLOQUE_TAR + e.tamano + relleno_tar(e.tamano);
}

Resultado<std::vector<Entrada>> leer_indice(Bytes indice) {
    if (indice.size() < 4) return fallo_indice("no dice cuántas entradas tiene");
    const std::uint64_t cuantas = zip::u32(indice, 0);
    std::size_t pos = 4;
    if (cuantas > (indice.size() - pos) / (LARGO_FIJO + 1)) {
        return fallo_indice("declara " + std::to_string(cuantas) + " entradas, que no caben en él");
    }
    std::vector<Entrada> entradas;
    entradas.reserve(static_cast<std::size_t>(cuantas));
    std::uint64_t siguiente = 0;
    for (std::uint64_t i = 0; i < cuantas; ++i) {
        const auto largo = tramo(indice, pos, 2);
        const auto resto = largo ? tramo(indice, pos + 2, zip::u16(*largo, 0) + LARGO_FIJO - 2) : std::nullopt;
        if (!resto) return fallo_indice("se corta en la entrada número " + std::to_string(i + 1));
        const std::size_t n = zip::u16(*largo, 0);
        Entrada e;
        e.nombre.assign(resto->begin(), resto->begin() + static_cast<std::ptrdiff_t>(n));
        e.tamano = zip::u64(*resto, n);
        e.crc32 = zip::u32(*resto, n + 8);
        e.desplazamiento = zip::u64(*resto, n + 12);
        // The first member opens the tar, and each lies past the one before.
        if ((i == 0 && e.desplazamiento != 0) || e.desplazamiento < siguiente) {
            return fallo_indice("sitúa " + zip::nombre_visible(e.nombre) + " donde no puede empezar");
        }
        auto fin = fin_minimo(e);
        if (!fin) return std::move(fin).fallo();
        siguiente = fin.valor();
        pos += 2 + resto->size();
        entradas.push_back(std::move(e));
    }
    if (pos != indice.size()) return fallo_indice("tiene bytes de más tras su última entrada");
    return entradas;
}

Resultado<> comprobar_ventana(const ZSTD_frameHeader& cabecera, const std::string& marco) {
    if (cabecera.frameType == ZSTD_frame && cabecera.windowSize > (std::uint64_t{1} << VENTANA_LOG_MAX)) {
        return fallo_solido(marco + " pide una ventana de " + std::to_string(cabecera.windowSize) +
                            " bytes, más de las " + std::to_string(std::uint64_t{1} << VENTANA_LOG_MAX) +
                            " que se admiten");
    }
    return {};
}

// The index's one frame, whole, decoded into as many bytes as it declares: never more than
// `limite`. Decoded at once, it needs no window; the window is held to the stream's all the same.
Resultado<std::vector<std::uint8_t>> descomprimir_indice(Bytes marco, std::uint64_t limite) {
    const std::size_t largo = ZSTD_findFrameCompressedSize(marco.data(), marco.size());
    if (ZSTD_isError(largo)) {
        return fallo_indice(std::string("está dañado o cortado (") + ZSTD_getErrorName(largo) + ")");
    }
    if (largo != marco.size()) return fallo_indice("tiene bytes de más tras su marco");
    ZSTD_frameHeader cabecera{};
    if (ZSTD_getFrameHeader(&cabecera, marco.data(), marco.size()) != 0 || cabecera.frameType != ZSTD_frame) {
        return fallo_indice("no es un marco Zstandard");
    }
    if (auto r = comprobar_ventana(cabecera, "el índice del paquete sólido"); !r) return std::move(r).fallo();
    if (cabecera.frameContentSize == ZSTD_CONTENTSIZE_UNKNOWN) return fallo_indice("no declara su tamaño");
    if (cabecera.frameContentSize > limite) {
        return fallo_indice("declara " + std::to_string(cabecera.frameContentSize) + " bytes, más de los " +
                            std::to_string(limite) + " que admite este paquete");
    }
    // The decoder holds the frame to the size it declares: a frame that decodes to more or
    // fewer bytes is an error.
    std::vector<std::uint8_t> indice(static_cast<std::size_t>(cabecera.frameContentSize));
    const std::size_t r = ZSTD_decompress(indice.data(), indice.size(), marco.data(), marco.size());
    if (ZSTD_isError(r)) return fallo_indice(std::string("está dañado (") + ZSTD_getErrorName(r) + ")");
    return indice;
}

// Every frame whole and within the window; skippable ones are passed over as the decoder does.
Resultado<> comprobar_marcos(Bytes flujo) {
    if (flujo.empty()) return fallo_solido("el paquete sólido no trae el tar comprimido tras su índice");
    for (std::size_t numero = 1; !flujo.empty(); ++numero) {
        const std::size_t largo = ZSTD_findFrameCompressedSize(flujo.data(), flujo.size());
        if (ZSTD_isError(largo)) {
            return fallo_solido("el marco Zstandard número " + std::to_string(numero) + " del paquete sólido está " +
                                "dañado o cortado (" + ZSTD_getErrorName(largo) + ")");
        }
        ZSTD_frameHeader cabecera{};
        if (ZSTD_getFrameHeader(&cabecera, flujo.data(), flujo.size()) != 0) {
            return fallo_solido("el marco Zstandard número " + std::to_string(numero) +
                                " del paquete sólido está dañado");
        }
        if (auto r = comprobar_ventana(cabecera, "el marco Zstandard número " + std::to_string(numero)); !r) return r;
        flujo = flujo.subspan(largo);
    }
    return {};
}

}  // namespace

std::uint64_t limite_indice(std::size_t largo) noexcept {
    return std::max<std::uint64_t>(largo, std::uint64_t{8} << 20);
}

bool es_solido(std::span<const std::uint8_t> bloque) noexcept {
    const auto etiqueta = tramo(bloque, LARGO_MARCO, ETIQUETA_INDICE.size());
    return etiqueta && zip::u32(bloque, 0) == MAGICO_INDICE &&
           std::equal(ETIQUETA_INDICE.begin(), ETIQUETA_INDICE.end() - 1, etiqueta->begin());
}

Resultado<Archivo> abrir(std::span<const std::uint8_t> bloque) {
    if (!es_solido(bloque)) return fallo_solido("no es un paquete sólido: no empieza con su índice");
    const auto cuerpo = tramo(bloque, LARGO_MARCO, zip::u32(bloque, 4));
    if (!cuerpo || cuerpo->size() < ETIQUETA_INDICE.size()) return fallo_indice("se sale del paquete");
    if ((*cuerpo)[ETIQUETA_INDICE.size() - 1] != ETIQUETA_INDICE.back()) {
        return fallo_indice("es de una forma que este instalador no lee; hay que volver a empaquetarlo");
    }
    auto indice = descomprimir_indice(cuerpo->subspan(ETIQUETA_INDICE.size()), limite_indice(bloque.size()));
    if (!indice) return std::move(indice).fallo();
    auto entradas = leer_indice(indice.valor());
    if (!entradas) return std::move(entradas).fallo();
    const Bytes flujo = bloque.subspan(LARGO_MARCO + cuerpo->size());
    if (auto marcos = comprobar_marcos(flujo); !marcos) return std::move(marcos).fallo();
    return Archivo{bloque, std::move(entradas).valor(), flujo};
}

}  // namespace tendora::solido

// ZIP archive reader over a block of memory. Portable.
//
// Nothing in the block is trusted: `abrir` checks the whole directory and every local
// header against the block before any entry is decoded, and `extraer` holds each entry
// to its declared size and CRC-32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "fallo/fallo.hpp"

namespace tendora::zip {

// Compression methods that `extraer` decodes; any other is refused.
inline constexpr std::uint16_t METODO_ALMACENADO = 0;
inline constexpr std::uint16_t METODO_DEFLATE = 8;
inline constexpr std::uint16_t METODO_BZIP2 = 12;
inline constexpr std::uint16_t METODO_LZMA = 14;
inline constexpr std::uint16_t METODO_ZSTD = 93;
inline constexpr std::uint16_t METODO_XZ = 95;

inline constexpr std::uint16_t BANDERA_CIFRADO = 1U << 0;
inline constexpr std::uint16_t BANDERA_FIN_LZMA = 1U << 1;  // LZMA: the stream may end with a marker
inline constexpr std::uint16_t BANDERA_DESCRIPTOR = 1U << 3;
inline constexpr std::uint16_t BANDERA_UTF8 = 1U << 11;

// Decoded content reaches the sink in blocks of at most this size. Below 64 KiB an inflater
// leaves its fast loop near the end of every block and the sink writes more often: 8 KiB
// made the silent install 13 % slower (bench/README.md).
inline constexpr std::size_t TAMANO_BLOQUE = 65536;

// One entry as the central directory describes it, checked against its local header.
struct Entrada {
    std::string nombre;  // raw bytes; judge it with juzgar_nombre before using it as a path
    std::uint16_t metodo = 0;
    std::uint16_t banderas = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t tamano_comprimido = 0;
    std::uint64_t tamano = 0;                // uncompressed
    std::uint64_t desplazamiento_local = 0;  // local header, from the block's first byte
    std::uint64_t desplazamiento_datos = 0;  // compressed data, after the local header
};

// An opened archive. It points into the block, which must outlive it.
struct Archivo {
    std::span<const std::uint8_t> bloque;
    std::vector<Entrada> entradas;  // in central-directory order
};

// Receives each filled block of decoded content; a failure stops the decoding.
using Sumidero = std::function<Resultado<>(std::span<const std::uint8_t>)>;

// Reads the end records, the central directory (ZIP64 included) and every local header.
Resultado<Archivo> abrir(std::span<const std::uint8_t> bloque);

// The CRC-32 that ZIP stores, carried on from `crc` (0 to start) over `datos`.
std::uint32_t crc32(std::uint32_t crc, std::span<const std::uint8_t> datos) noexcept;

// Decodes one entry of `archivo` into `sumidero` through one TAMANO_BLOQUE buffer.
// Fails on an unsupported method or encryption, damaged data, a size other than the
// declared one or a CRC mismatch; the sink has then received part of the content.
// A sink failure is returned unchanged.
Resultado<> extraer(const Archivo& archivo, const Entrada& entrada, const Sumidero& sumidero);

}  // namespace tendora::zip

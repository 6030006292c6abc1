// The solid payload: an index of every entry, then a tar of the entries in one Zstandard
// stream (several frames back to back are one stream too). Portable.
//
// The index, compressed, sits in a Zstandard skippable frame at the very start, so `zstd -d`
// and `tar --zstd -x` open the payload as a plain compressed tar and never see it. It is known
// before anything is decoded: every name judged, unchanged entries found, the disk's room
// counted. Nothing in the block is trusted: `abrir` checks the index and the frames'
// windows and lengths, and `Lector` holds every member of the tar to its index entry.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fallo/fallo.hpp"
#include "zip/zip.hpp"

namespace tendora::solido {

// The skippable frame's magic number (any of 0x184D2A50 to 0x184D2A5F is skipped by Zstandard).
inline constexpr std::uint32_t MAGICO_INDICE = 0x184D2A5E;
// The frame's first bytes, then the index compressed as one Zstandard frame. With the magic,
// all but the last byte tell the kind of payload; the last is the index's form: "1" was the
// index uncompressed, which is not read any more, and which a reader of that form refuses.
inline constexpr std::array<std::uint8_t, 8> ETIQUETA_INDICE = {'T', 'E', 'N', 'D', 'I', 'D', 'X', '2'};
// The decoder's window: at most 8 MiB, so memory stays bounded whatever the payload says.
// The packager compresses with it (scripts/internos/hacer-solido).
inline constexpr int VENTANA_LOG_MAX = 23;

// One entry as the index gives it.
struct Entrada {
    std::string nombre;  // raw bytes; judge it with zip::juzgar_nombres before using it as a path
    std::uint64_t tamano = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t desplazamiento = 0;  // where its first tar header begins in the decoded tar
};

// An opened payload. It points into the block, which must outlive it.
struct Archivo {
    std::span<const std::uint8_t> bloque;
    std::vector<Entrada> entradas;        // in tar order, which is bytewise order of the names
    std::span<const std::uint8_t> flujo;  // the Zstandard frames after the index
};

// Whether the block begins as a solid payload does (a ZIP begins with "PK").
bool es_solido(std::span<const std::uint8_t> bloque) noexcept;

// The most the index may take decoded in a block of `largo` bytes: as much as the block, and
// 8 MiB in any block. An entry is 22 bytes and its name (about 80 in all), against the
// kilobytes its file takes compressed: 0.8 % of the block at 3,000 files and 0.9 % at 10,000,
// the same share at any count. 8 MiB is 100,000 entries of nearly empty files.
std::uint64_t limite_indice(std::size_t largo) noexcept;

// Decodes and checks the index, and walks the frames after it: each whole, none with a window
// above VENTANA_LOG_MAX, nothing after the last.
Resultado<Archivo> abrir(std::span<const std::uint8_t> bloque);

// Decodes the stream once, from the first entry to the end, through fixed buffers.
class Lector {
public:
    explicit Lector(const Archivo& archivo);
    Lector(const Lector&) = delete;
    Lector& operator=(const Lector&) = delete;
    ~Lector();

    // Decodes entry `indice` into `sumidero`, in blocks of at most zip::TAMANO_BLOQUE. The
    // entries before it that were not asked for are decoded, checked and dropped; an entry
    // already passed cannot be asked for. Fails when the tar's member is not what the index
    // says (its place, name, size or CRC-32), is not a plain file, or the stream is damaged
    // or ends early; the sink may then have received part of the content. A sink failure is
    // returned unchanged.
    Resultado<> extraer(std::size_t indice, const zip::Sumidero& sumidero);
    // Decodes and checks what is left, then the tar's end and the stream's: nothing may follow.
    Resultado<> terminar();

private:
    struct Estado;
    std::unique_ptr<Estado> estado_;
};

}  // namespace tendora::solido

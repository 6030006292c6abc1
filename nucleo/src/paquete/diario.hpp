// The swap's journal: what a swap of the install folder sets aside and moves in, written
// and flushed before the first file moves, so that a later run can complete or undo a
// swap that was cut off; and what that later run does with it. Portable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tendora {

// One file of the swap. Both names lie in the folder of `relativa`.
struct Movimiento {
    std::string relativa;              // below the install folder, "\" between folders
    std::string nuevo;                 // the new file's temporary name
    std::optional<std::string> viejo;  // the old file's set-aside name; none when there was no old file
    std::uint64_t tamano = 0;          // of the new file
    std::uint32_t crc32 = 0;           // of the new file

    bool operator==(const Movimiento&) const = default;
};

// The journal's text: a first line that gives the length and CRC-32 of the rest, so that a
// journal tells by itself whether it was written whole. Entry names hold no control
// characters (the archive's names are judged), so tabs and line feeds separate its fields.
std::string escribir_diario(const std::vector<Movimiento>& movimientos);

enum class EstadoDiario : std::uint8_t {
    Entero,   // read whole and checked
    Cortado,  // cut off while it was written: shorter than it says, or never reached the disk
              // (zeros); the journal is on disk before anything moves, so nothing moved
    Danado,   // as long as it says but not what was written, or of a form we do not know:
              // nothing can be said of the folder
};

struct LecturaDiario {
    EstadoDiario estado;
    std::vector<Movimiento> movimientos;  // when whole

    bool operator==(const LecturaDiario&) const = default;
};

// `texto` is the file's whole content, read without error. Journals of the first form (no
// length, a last line "fin") still read: whole, or cut off when that line is missing.
LecturaDiario leer_diario(std::string_view texto);

// The CRC-32 (as in ZIP) that the journal's first line gives of the rest.
std::uint32_t crc32_diario(std::string_view texto) noexcept;

}  // namespace tendora

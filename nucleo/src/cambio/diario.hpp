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

// A file of a folder that moves in whole, below that folder.
struct ArchivoDentro {
    std::string relativa;
    std::uint64_t tamano = 0;
    std::uint32_t crc32 = 0;

    bool operator==(const ArchivoDentro&) const = default;
};

enum class Clase : std::uint8_t { Archivo, Carpeta };

// One entry of the swap, a file or (where the entry changes kind) a folder, moved by one
// rename; or a file of the previous version that this one no longer has, only set aside
// (`nuevo` empty). Both names lie in the folder of `relativa`.
struct Movimiento {
    std::string relativa;                // below the install folder, "\" between folders
    std::string nuevo;                   // the new file's (or folder's) temporary name; empty for a removal
    std::optional<std::string> viejo{};  // the old one's set-aside name; none when there was none
    std::uint64_t tamano = 0;            // of the new file
    std::uint32_t crc32 = 0;             // of the new file
    Clase nueva = Clase::Archivo;
    Clase vieja = Clase::Archivo;         // of what `viejo` names
    std::vector<ArchivoDentro> dentro{};  // a new folder's files, which make it whole

    [[nodiscard]] bool es_quitado() const noexcept { return nuevo.empty(); }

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

// `texto` is the file's whole content, read without error. Journals of the earlier forms
// (without removals; the first two with files only, the first also without a length and
// with a last line "fin") still read: whole, or cut off when that line is missing.
LecturaDiario leer_diario(std::string_view texto);

// The CRC-32 (as in ZIP) that the journal's first line gives of the rest.
std::uint32_t crc32_diario(std::string_view texto) noexcept;

}  // namespace tendora

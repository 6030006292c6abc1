// The swap's journal: what a swap of the install folder sets aside and moves in, written
// and flushed before the first file moves, so that a later run can complete or undo a
// swap that was cut off. Portable.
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

// The journal's text. Entry names hold no control characters (the archive's names are
// judged), so tabs and line feeds separate its fields.
std::string escribir_diario(const std::vector<Movimiento>& movimientos);

// Nothing when the text is not a whole journal: one cut off while being written was
// written before anything moved.
std::optional<std::vector<Movimiento>> leer_diario(std::string_view texto);

}  // namespace tendora

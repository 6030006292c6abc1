// The record of what an install put in its folder: the payload's version and its entries,
// as the folder holds them once the swap is final. It lies in the folder under a name of
// ours, moves in with the other files of the swap, and is what an update and the
// uninstaller read to know what is theirs to remove. Portable.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zip/nombre.hpp"

namespace tendora {

// Its name in the install folder: the archive's judgement refuses every entry that starts
// like it, so no payload can carry it.
inline constexpr std::string_view NOMBRE_INVENTARIO = ".tendora-inventario";

struct EntradaInventario {
    std::string relativa;  // below the install folder, "\" between folders
    bool carpeta = false;
    std::uint64_t tamano = 0;  // of a file
    std::uint32_t crc32 = 0;   // of a file

    bool operator==(const EntradaInventario&) const = default;
};

struct Inventario {
    std::string version;  // as the installer that wrote it was built
    std::vector<EntradaInventario> entradas;

    bool operator==(const Inventario&) const = default;
};

// The record of an archive whose names were judged: every entry, in the archive's order.
struct EntradaArchivo {
    const zip::RutaEntrada* ruta;
    std::uint64_t tamano;
    std::uint32_t crc32;
};
Inventario inventario_de(std::string_view version, std::span<const EntradaArchivo> entradas);

// The text: a first line naming the form, the version, one line per entry, and a last line
// with the length and CRC-32 of everything before it, so that a record cut off or damaged
// tells itself apart from a whole one.
std::string escribir_inventario(const Inventario& inventario);

// The record, when `texto` is one written whole by escribir_inventario: its version is a
// version, and its names pass the archive's judgement one by one and together, as written
// ("\" between folders, nothing to resolve). Nothing otherwise, whatever is wrong.
std::optional<Inventario> leer_inventario(std::string_view texto);

// The files `anterior` recorded that `nuevas` (an archive's judged names) no longer has, as
// Windows compares names (ASCII case folded), in the record's order. A file where the new
// version has a folder is not among them: the swap sets it aside as a change of kind.
std::vector<EntradaInventario> sobrantes(const Inventario& anterior, std::span<const zip::RutaEntrada> nuevas);

// The folders `anterior` recorded, or that its files lie in, that `nuevas` no longer has,
// deepest first: what an update removes once its files are gone, when they are empty.
std::vector<std::string> carpetas_sobrantes(const Inventario& anterior, std::span<const zip::RutaEntrada> nuevas);

// What a folder holds of its record. Windows only.
enum class Hallazgo : std::uint8_t {
    Entero,   // read whole and checked
    Ausente,  // no record: an install from before records were kept, or none
    Danado,   // cut off, damaged, or unreadable: nothing is known of what is installed
};
struct InventarioHallado {
    Hallazgo hallazgo = Hallazgo::Ausente;
    Inventario inventario;  // when whole
    std::string motivo;     // when unreadable, the system's reason
};
InventarioHallado inventario_en(std::string_view carpeta);

}  // namespace tendora

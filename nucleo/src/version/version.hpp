// Versions as dotted numbers ("2.3.4", "120.0.2210.91"), compared number by number; and what
// an install does over the version it finds. Portable, so that both are tested natively.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tendora {

// Up to four numbers, compared in order; the ones a version leaves out count as 0.
using Version = std::array<unsigned, 4>;

// One to four decimal numbers separated by dots, nothing else ("1.0" is 1.0.0.0); nothing
// when the text is not one.
std::optional<Version> leer_version(std::string_view texto);

// The version that names a folder's last component (after the last '\' or '/'): four
// numbers and three dots, as the web runtime's updater names them; nothing otherwise.
std::optional<Version> version_de_carpeta(std::string_view carpeta);

// The oldest web runtime whose interfaces the window shell's calls start from.
inline constexpr Version VERSION_MINIMA = {86, 0, 616, 0};

// Whether the folder is named by a version older than VERSION_MINIMA. A folder not named by
// a version is not judged by its name.
bool anterior_a_la_minima(std::string_view carpeta);

// "86.0.616.0": every number, the left-out ones too.
std::string texto_version(const Version& v);

enum class Decision : std::uint8_t {
    Instalar,          // nothing installed, an older version, or one whose version cannot be read
    Reparar,           // the same version: only what differs is rewritten
    Rechazar,          // a newer version is installed: nothing is closed or written
    InstalarAnterior,  // a newer version is installed, and the administrator asked for this one
};

// What an install of `nueva` does over `instalada` (as recorded, or as the key gives it;
// nothing when neither says, or when its text is no version).
Decision decidir(std::optional<Version> instalada, const Version& nueva, bool permitir_anterior) noexcept;

}  // namespace tendora

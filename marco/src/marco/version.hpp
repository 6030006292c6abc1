// The web runtime's versions, as its updater names each version's folder ("120.0.2210.91").
// Portable, so that the loader's judgement of a folder is tested natively.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tendora::marco {

// Major, minor, build, patch; compared in that order.
using Version = std::array<unsigned, 4>;

// The oldest runtime whose interfaces the shell's calls start from.
inline constexpr Version VERSION_MINIMA = {86, 0, 616, 0};

// The version that names the folder's last component (after the last '\' or '/'): four
// decimal numbers and three dots, nothing else; nothing when it is not one.
std::optional<Version> version_de_carpeta(std::string_view carpeta);

// Whether the folder is named by a version older than VERSION_MINIMA. A folder not named by
// a version is not judged by its name.
bool anterior_a_la_minima(std::string_view carpeta);

// "86.0.616.0".
std::string texto_version(const Version& v);

}  // namespace tendora::marco

// The window's icon as an icon file's bytes, for the native window and as the page's
// favicon. Portable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "marco/marco.hpp"

namespace tendora::marco {

// <link rel="icon" href="data:image/x-icon;base64,..."> holding an icon file with the
// image alone: 32-bit BGRA and its AND mask, so no compressor is needed. Empty when the
// image is empty, its pixels do not match its size, or a side exceeds 256 (the most an
// icon directory can state).
std::string enlace_icono(const Imagen& imagen);

// The icon file itself: a directory of one entry (ICO_DIRECTORIO bytes), then the image.
// Empty on the same conditions.
inline constexpr std::size_t ICO_DIRECTORIO = 6 + 16;
std::vector<std::uint8_t> archivo_ico(const Imagen& imagen);

}  // namespace tendora::marco

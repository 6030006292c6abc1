// The window's icon as the page's favicon: the browser's app window takes its icon from
// there. Portable.
#pragma once

#include <string>

#include "marco/marco.hpp"

namespace tendora::marco {

// <link rel="icon" href="data:image/x-icon;base64,..."> holding an icon file with the
// image alone: 32-bit BGRA and its AND mask, so no compressor is needed. Empty when the
// image is empty, its pixels do not match its size, or a side exceeds 256 (the most an
// icon directory can state).
std::string enlace_icono(const Imagen& imagen);

}  // namespace tendora::marco

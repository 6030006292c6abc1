// The installer page's files, compiled into the executable's read-only data.
#pragma once

#include <string_view>
#include <vector>

#include "marco/marco.hpp"

namespace tendora::activos {

std::vector<marco::Activo> todos();
// SHA-256 of the page's inline script, base64.
std::string_view hash_script();
// The window's icon: the logo at 16 × 16.
marco::Imagen icono_ventana();

}  // namespace tendora::activos

// What the shell does to its window on the page's behalf, and the automation mode.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "marco/estado.hpp"

namespace tendora::marco {

// Names a file: the page's address goes there instead of into a web view (for tests and
// for driving the installer from outside).
inline constexpr std::string_view VARIABLE_DIRECCION = "TENDORA_SETUP_DIRECCION";
std::optional<std::string> archivo_direccion();

// Event-loop thread.
void minimizar(Estado& e);
void cerrar(Estado& e);

}  // namespace tendora::marco

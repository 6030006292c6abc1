// Folders a per-user install must not go into. Reads only; writes and reports nothing.
#pragma once

#include <string_view>

#include "fallo/fallo.hpp"

namespace tendora {

// Success, or a Fallo (no cause) whose message tells the user what to choose instead.
Resultado<> validar_carpeta(std::string_view carpeta);

}  // namespace tendora

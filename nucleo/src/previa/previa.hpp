// Which folder to install into when none was named: an earlier install's, else the default.
#pragma once

#include <string>

#include "args/args.hpp"
#include "fallo/fallo.hpp"

namespace tendora {

// Fails only when the default folder cannot be formed (LOCALAPPDATA undefined).
Resultado<std::string> carpeta_instalacion(const Argumentos& argumentos);

}  // namespace tendora

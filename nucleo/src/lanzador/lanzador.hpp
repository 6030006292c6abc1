// Starting the installed application, independent of the installer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fallo/fallo.hpp"

namespace tendora {

// Starts Tendora.exe of `carpeta`, in `carpeta`, with each argument kept whole; does not wait.
Resultado<> lanzar_app(std::string_view carpeta, const std::vector<std::string>& argumentos);

}  // namespace tendora

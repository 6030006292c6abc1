// Shell shortcuts (.lnk) to the installed application.
#pragma once

#include <string_view>

#include "fallo/fallo.hpp"

namespace tendora {

enum class Lugar { Escritorio, MenuInicio };

// Writes one shortcut file at `acceso` pointing at `destino`, creating its folder.
Resultado<> crear_acceso(std::string_view destino, std::string_view acceso);

// The application's shortcut in the desktop or the Start-menu Programs folder. A failure
// becomes one "Aviso: " line in the log and false; it never stops an install.
bool colocar_acceso(std::string_view carpeta, Lugar lugar);

}  // namespace tendora

// Shell shortcuts (.lnk) to the installed application: written, read back and removed here.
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

// Where a shortcut file points, as written in it.
Resultado<std::string> destino_de_acceso(std::string_view acceso);

// Removes the application's shortcut from the place when it points into `carpeta`: one of
// another install, one the user aimed elsewhere, or a link in its stead is not ours. Every
// outcome is logged; a shortcut that stays never fails the caller.
void quitar_acceso(std::string_view carpeta, Lugar lugar);

}  // namespace tendora

// The uninstall engine: removes from one folder exactly what the installer put there.
// Windows only.
#pragma once

#include <string>
#include <string_view>

#include "desinstalar/lista.hpp"
#include "fallo/fallo.hpp"

namespace tendora {

struct InformeDesinstalar {
    bool carpeta_conservada = false;  // it still holds files that are not Tendora's
};

// The list carried in this executable's resources.
Resultado<ListaDesinstalar> lista_interna();

// Whether the folder may be uninstalled from: a full path outside system and user folders
// that holds Tendora.exe or at least one entry of the list.
Resultado<> validar_carpeta_desinstalar(std::string_view carpeta, const ListaDesinstalar& lista);

// Closes running copies, removes the entries and the folders they leave empty, the folder
// itself when empty, the shortcuts that point into it, the uninstall key when it names it,
// and with `borrar_datos` the business data. Every step is logged. When an entry cannot be
// removed, the shortcuts, the key and the folder stay, so that the uninstall can be tried again.
Resultado<InformeDesinstalar> desinstalar(std::string_view carpeta, const ListaDesinstalar& lista, bool borrar_datos);

}  // namespace tendora

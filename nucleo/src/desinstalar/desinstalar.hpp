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

// Closes running copies, completes or undoes an update cut off in the folder, removes the
// entries but the uninstaller and the folders they leave empty, the shortcuts that point
// into the folder and, last, the uninstall key when it names the folder. Every step is
// logged. When an entry cannot be removed, the shortcuts, the key and the uninstaller stay,
// so that the uninstall can be tried again.
Resultado<> desinstalar(std::string_view carpeta, const ListaDesinstalar& lista);

// The business data with `borrar`; else only a line saying where it is kept.
Resultado<> tratar_datos(bool borrar);

// The uninstaller and then the folder, when empty: what is left once the rest is gone and no
// process runs the uninstaller any more.
Resultado<InformeDesinstalar> quitar_desinstalador(std::string_view carpeta);

}  // namespace tendora

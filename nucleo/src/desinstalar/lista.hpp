// What an uninstall may remove, judged before anything is touched. Portable.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fallo/fallo.hpp"

namespace tendora {

// The payload's entries as the installer's build listed them inside the uninstaller.
struct ListaDesinstalar {
    std::vector<std::string> archivos;  // relative paths, "\" between names
    std::vector<std::string> carpetas;  // every folder on their way, deepest first
};

// Reads the list as written at build time: UTF-8 names separated by NUL. Every name must
// pass the same judgement as an archive entry; one that does not (or an empty list) means a
// broken build, and the whole list is refused so that nothing is removed.
Resultado<ListaDesinstalar> leer_lista(std::string_view bloque);

// The folders whose values say where a folder must never be uninstalled from.
struct CarpetasProtegidas {
    std::vector<std::string> sistema;  // Windows and the program folders: nothing inside them
    std::vector<std::string> usuario;  // the profile, application data, temporary folder: not these themselves
    std::optional<std::string> datos;  // the business data: nothing inside it
};

// Refuses a folder that is not a full path, is a drive root, lies in a system folder or
// the business data, or is one of the user's own folders. Letter case does not matter.
Resultado<> juzgar_carpeta(std::string_view carpeta, const CarpetasProtegidas& protegidas);

// Component-wise "starts with" and "equals" that ignore ASCII letter case, as Windows does.
bool ruta_dentro_de(std::string_view ruta, std::string_view base);
bool ruta_igual_a(std::string_view a, std::string_view b);

}  // namespace tendora

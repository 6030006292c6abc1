// A folder's listing, as the system gives it: links are listed, never followed.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "win/recurso.hpp"

namespace tendora::win {

enum class Listado {
    Entero,        // every entry was seen
    Detenido,      // the visitor asked to stop
    Interrumpido,  // the system failed midway
    SinAbrir,      // the folder could not be listed at all (missing, not a folder, no access)
};

// Calls `visitar(const WIN32_FIND_DATAW&)` for each entry of `carpeta` but "." and "..",
// while it answers true. The listing is closed when this returns.
template <class Visitar>
Listado listar_carpeta(const std::wstring& carpeta, const Visitar& visitar) {
    const bool con_separador = !carpeta.empty() && (carpeta.back() == L'\\' || carpeta.back() == L'/');
    WIN32_FIND_DATAW dato{};
    const Busqueda busqueda(FindFirstFileExW((carpeta + (con_separador ? L"*" : L"\\*")).c_str(), FindExInfoBasic,
                                             &dato, FindExSearchNameMatch, nullptr, 0));
    if (!busqueda) return Listado::SinAbrir;
    do {
        const std::wstring_view nombre = dato.cFileName;
        if (nombre != L"." && nombre != L".." && !visitar(static_cast<const WIN32_FIND_DATAW&>(dato))) {
            return Listado::Detenido;
        }
    } while (FindNextFileW(busqueda.get(), &dato));
    return GetLastError() == ERROR_NO_MORE_FILES ? Listado::Entero : Listado::Interrumpido;
}

}  // namespace tendora::win

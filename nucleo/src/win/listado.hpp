// A folder's listing, as the system gives it: links are listed, never followed.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "fallo/fallo.hpp"
#include "win/recurso.hpp"

namespace tendora::win {

enum class Listado {
    Entero,        // every entry was seen
    Detenido,      // the visitor asked to stop
    Interrumpido,  // the system failed midway
    SinAbrir,      // the folder could not be listed at all (missing, not a folder, no access)
};

// How a listing ended and, when the system failed, why: its error, taken on the failing call.
// It stands for its Listado where one is expected.
struct FinListado {
    Listado como = Listado::Entero;
    DWORD error = ERROR_SUCCESS;  // set with Interrumpido and SinAbrir

    operator Listado() const noexcept { return como; }  // NOLINT: implicit by design
    // The folder was not there: "missing" rather than "cannot be read".
    [[nodiscard]] bool falta() const noexcept { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }
    [[nodiscard]] Fallo causa() const { return fallo_sistema(error); }
};

// Calls `visitar(const WIN32_FIND_DATAW&)` for each entry of `carpeta` but "." and "..",
// while it answers true. The listing is closed when this returns.
template <class Visitar>
FinListado listar_carpeta(const std::wstring& carpeta, const Visitar& visitar) {
    const bool con_separador = !carpeta.empty() && (carpeta.back() == L'\\' || carpeta.back() == L'/');
    const std::wstring patron = carpeta + (con_separador ? L"*" : L"\\*");
    WIN32_FIND_DATAW dato{};
    const Busqueda busqueda(
        FindFirstFileExW(patron.c_str(), FindExInfoBasic, &dato, FindExSearchNameMatch, nullptr, 0));
    if (!busqueda) return {Listado::SinAbrir, GetLastError()};
    do {
        const std::wstring_view nombre = dato.cFileName;
        if (nombre != L"." && nombre != L".." && !visitar(static_cast<const WIN32_FIND_DATAW&>(dato))) {
            return {Listado::Detenido};
        }
    } while (FindNextFileW(busqueda.get(), &dato));
    const DWORD error = GetLastError();
    if (error == ERROR_NO_MORE_FILES) return {};
    return {Listado::Interrumpido, error};
}

}  // namespace tendora::win

// Walking a folder's tree depth first. Links are reported, never followed: removing or
// measuring what a link leads to would reach outside the tree.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "rutas/ruta.hpp"
#include "win/archivo.hpp"
#include "win/enlace.hpp"
#include "win/listado.hpp"

namespace tendora::win {

struct EntradaArbol {
    std::wstring ruta;      // the \\?\ form, usable past MAX_PATH
    std::wstring relativa;  // below the walked folder, "\" between names
    DWORD atributos = 0;
    std::uint64_t tamano = 0;
    bool enlace = false;  // a symbolic link or junction (a Unix link under Wine)

    // A folder of its own, walked into; a link to a folder is not one.
    [[nodiscard]] bool carpeta() const noexcept { return (atributos & FILE_ATTRIBUTE_DIRECTORY) != 0 && !enlace; }
};

enum class Orden {
    Previo,     // a folder before what it holds: to judge it, or skip nothing
    Posterior,  // what a folder holds before the folder: to remove it
};

namespace detalle {

template <class Visitar>
FinListado recorrer(const std::wstring& raiz, const std::wstring& relativa, Orden orden, const Visitar& visitar) {
    const std::wstring carpeta = relativa.empty() ? raiz : raiz + L"\\" + relativa;
    FinListado resultado;
    const FinListado listado = listar_carpeta(carpeta, [&](const WIN32_FIND_DATAW& dato) {
        EntradaArbol e;
        e.relativa = relativa.empty() ? std::wstring(dato.cFileName) : relativa + L"\\" + dato.cFileName;
        e.ruta = raiz + L"\\" + e.relativa;
        e.atributos = dato.dwFileAttributes;
        e.tamano = (static_cast<std::uint64_t>(dato.nFileSizeHigh) << 32) | dato.nFileSizeLow;
        e.enlace = es_enlace(dato.dwFileAttributes, dato.dwReserved0);
        if (orden == Orden::Previo && !visitar(static_cast<const EntradaArbol&>(e))) {
            resultado = {Listado::Detenido};
            return false;
        }
        if (e.carpeta()) {
            // A folder that went meanwhile, or cannot be opened, holds nothing to walk.
            const FinListado debajo = recorrer(raiz, e.relativa, orden, visitar);
            if (debajo != Listado::Entero && debajo != Listado::SinAbrir) {
                resultado = debajo;
                return false;
            }
        }
        if (orden == Orden::Posterior && !visitar(static_cast<const EntradaArbol&>(e))) {
            resultado = {Listado::Detenido};
            return false;
        }
        return true;
    });
    return listado == Listado::Detenido ? resultado : listado;
}

}  // namespace detalle

// Calls `visitar(const EntradaArbol&)` for each entry below `carpeta` (never the folder
// itself), in `orden`, while it answers true. In Posterior order a folder's own listing is
// closed before it is visited, so it can be removed then. A folder below that cannot be
// listed counts as empty; the answer is the worst of the listings otherwise, with its error.
template <class Visitar>
FinListado recorrer_arbol(const std::wstring& carpeta, Orden orden, const Visitar& visitar) {
    const std::wstring extendida = ruta_extendida(carpeta);
    return detalle::recorrer(std::wstring(sin_separador_final(extendida)), L"", orden, visitar);
}

// Whether the entry itself is a link, judged as its folder lists it (never followed).
inline bool es_enlace_listado(const std::wstring& ruta) {
    WIN32_FIND_DATAW dato{};
    const Busqueda b(
        FindFirstFileExW(ruta_extendida(ruta).c_str(), FindExInfoBasic, &dato, FindExSearchNameMatch, nullptr, 0));
    return b && es_enlace(dato.dwFileAttributes, dato.dwReserved0);
}

}  // namespace tendora::win

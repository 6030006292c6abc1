#include "win/archivo.hpp"

#include "rutas/ruta.hpp"
#include "win/texto_win.hpp"

namespace tendora::win {
namespace {

// Roots and share roots are only ever found: creating one fails even when it is there.
Resultado<> crear_carpetas_extendidas(const std::wstring& carpeta) {
    if (es_carpeta(carpeta)) return {};
    if (CreateDirectoryW(carpeta.c_str(), nullptr)) return {};
    DWORD error = GetLastError();
    const std::size_t corte = carpeta.find_last_of(L'\\');
    if (error == ERROR_PATH_NOT_FOUND && corte != std::wstring::npos && corte > 0) {
        if (auto hecho = crear_carpetas_extendidas(carpeta.substr(0, corte)); !hecho) return hecho;
        if (CreateDirectoryW(carpeta.c_str(), nullptr)) return {};
        error = GetLastError();
    }
    // Made meanwhile by someone else: what was asked for is there.
    if (error == ERROR_ALREADY_EXISTS && es_carpeta(carpeta)) return {};
    return fallo_sistema(error);
}

}  // namespace

// The \\?\ form, without trailing separators: any spelling of a folder names the same one,
// and paths past MAX_PATH are created too.
Resultado<> crear_carpetas(std::string_view ruta) {
    const std::wstring carpeta = ruta_extendida(ancho(ruta));
    return crear_carpetas_extendidas(std::wstring(sin_separador_final(carpeta)));
}

}  // namespace tendora::win

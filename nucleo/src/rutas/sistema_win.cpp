/*
 * Finds the current user's folders from environment variables and the per-user registry, and turns
 * a given folder into a full path. Environment reads go through leer_variable, which also serves
 * as the lookup when registry text is expanded. Where the registry has no desktop or programs
 * folder, the path is built on a variable instead, and with no source left the caller gets a
 * Fallo. No result is kept between calls.
 */
#include "rutas/sistema.hpp"

#include <windows.h>

#include "producto/producto.hpp"
#include "rutas/expansion.hpp"
#include "rutas/ruta.hpp"
#include "win/archivo.hpp"
#include "win/bufer.hpp"
#include "win/registro.hpp"
#include "win/texto_win.hpp"

namespace tendora {
namespace {

const std::wstring SHELL_FOLDERS = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

}  // namespace

std::optional<std::string> leer_variable(std::string_view nombre) {
    if (nombre.empty()) return std::nullopt;
    const std::wstring nombre_w = win::ancho(nombre);
    auto valor = win::llenar_creciente(
        [&](wchar_t* datos, DWORD capacidad) -> std::optional<std::size_t> {
            // GetEnvironmentVariableW returns 0 both for an undefined variable and for an empty
            // one. Only the error code tells them apart, and one left by an earlier call could
            // make an empty variable look undefined.
            SetLastError(ERROR_SUCCESS);
            const DWORD n = GetEnvironmentVariableW(nombre_w.c_str(), datos, capacidad);
            if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return n;  // 0 when defined and empty
        },
        256);
    if (!valor) return std::nullopt;
    return win::estrecho_estricto(valor.valor());
}

// A variable defined as empty is a success with empty text, not a Fallo.
Resultado<std::string> variable_entorno(std::string_view nombre) {
    if (auto valor = leer_variable(nombre)) return *valor;
    return Fallo("la variable de entorno %" + std::string(nombre) + "% no está definida");
}

std::string expandir_variables(std::string_view texto) { return expandir_variables(texto, leer_variable); }

std::optional<std::string> carpeta_shell(std::string_view valor) {
    auto texto = win::leer_texto(HKEY_CURRENT_USER, SHELL_FOLDERS, valor);
    if (!texto) return std::nullopt;
    std::string ruta = expandir_variables(*texto);
    // Empty text counts as missing, so that callers move on to their fallback.
    if (ruta.empty()) return std::nullopt;
    return ruta;
}

Resultado<std::string> carpeta_appdata() { return variable_entorno("APPDATA"); }

Resultado<std::string> carpeta_por_defecto() {
    auto local = variable_entorno("LOCALAPPDATA");
    if (!local) return std::move(local).fallo();
    return unir(local.valor(), NOMBRE_CARPETA_DEFECTO);
}

Resultado<std::string> carpeta_escritorio() {
    // The registry goes first because the desktop can be moved out of the profile, where the
    // fallback would not find it.
    if (auto ruta = carpeta_shell("Desktop")) return *ruta;
    if (auto perfil = leer_variable("USERPROFILE")) return unir(*perfil, "Desktop");
    return Fallo("no se pudo determinar la carpeta del escritorio");
}

Resultado<std::string> carpeta_programas() {
    if (auto ruta = carpeta_shell("Programs")) return *ruta;
    if (auto appdata = leer_variable("APPDATA")) return unir(*appdata, "Microsoft\\Windows\\Start Menu\\Programs");
    return Fallo("no se pudo determinar la carpeta del menú inicio");
}

Resultado<std::string> carpeta_datos_negocio() {
    auto appdata = carpeta_appdata();
    if (!appdata) return std::move(appdata).fallo();
    return unir(appdata.valor(), IDENTIFICADOR_APP);
}

// The answer is whether the entry can be opened, so one that refuses to open counts as absent.
bool existe(std::string_view ruta) { return static_cast<bool>(win::abrir_para_consultar(win::ancho(ruta))); }

Resultado<std::string> carpeta_completa(std::string_view carpeta) {
    // Must come before the system completes the path, which would quietly resolve "C:Tendora"
    // against that drive's current folder.
    if (auto defecto = defecto_de_carpeta(carpeta)) return Fallo(*defecto);
    if (carpeta.empty()) return std::string();
    auto completa = win::ruta_completa(win::ancho(carpeta));
    if (!completa) {
        return Fallo("la carpeta " + std::string(carpeta) + " no es una ruta válida", std::move(completa).fallo());
    }
    std::string texto = win::estrecho(completa.valor());
    // A root keeps its separator (D:\, \\server\share\): the rules refuse it by that form.
    while (texto.size() > 1 && texto.back() == '\\' && ruta_tiene_padre(texto.substr(0, texto.size() - 1))) {
        // "D:\a\" loses its separator because "D:\a" has a parent; "D:\" keeps it because "D:" has
        // none.
        texto.pop_back();
    }
    return texto;
}

}  // namespace tendora

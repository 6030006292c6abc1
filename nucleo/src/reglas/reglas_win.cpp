#include "reglas/reglas.hpp"

#include <windows.h>

#include <optional>
#include <string>

#include "producto/producto.hpp"
#include "rutas/ruta.hpp"
#include "rutas/rutas.hpp"
#include "win/archivo.hpp"
#include "win/recurso.hpp"
#include "win/texto_win.hpp"

namespace tendora {
namespace {

// A variable takes part in the rules only when defined, valid Unicode and not empty.
std::optional<std::string> variable_util(std::string_view nombre) {
    auto valor = leer_variable(nombre);
    if (!valor || valor->empty()) return std::nullopt;
    return valor;
}

bool dentro_de_variable(std::string_view carpeta, std::string_view nombre) {
    auto base = variable_util(nombre);
    return base && ruta_empieza_con(carpeta, *base);
}

std::optional<DWORD> atributos(std::string_view ruta) {
    auto h = win::abrir_para_consultar(win::ancho(ruta));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!h || !GetFileInformationByHandle(h.get(), &info)) return std::nullopt;
    return info.dwFileAttributes;
}

// True when the first read of the listing gives an entry other than "." and "..", or
// fails; a listing that cannot be opened counts as empty.
bool tiene_contenido(std::string_view carpeta) {
    WIN32_FIND_DATAW dato{};
    win::Busqueda busqueda(FindFirstFileExW(win::ancho(unir(carpeta, "*")).c_str(), FindExInfoBasic, &dato,
                                            FindExSearchNameMatch, nullptr, 0));
    if (!busqueda) return false;
    for (;;) {
        std::wstring_view nombre = dato.cFileName;
        if (nombre != L"." && nombre != L"..") return true;
        if (!FindNextFileW(busqueda.get(), &dato)) return GetLastError() != ERROR_NO_MORE_FILES;
    }
}

bool es_ajena(std::string_view carpeta) {
    auto attr = atributos(carpeta);
    if (!attr || (*attr & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
    if (existe(unir(carpeta, EJECUTABLE_APP))) return false;  // Tendora's own, whatever else it holds
    return tiene_contenido(carpeta);
}

// Like unir, but an empty base still gets its separator: "\Tendora".
std::string unir_siempre(std::string_view base, std::string_view nombre) {
    const bool con_separador = !base.empty() && (base.back() == '\\' || base.back() == '/');
    return std::string(base) + (con_separador ? "" : "\\") + std::string(nombre);
}

std::string ejemplo_de_carpeta() {
    auto defecto = carpeta_por_defecto();
    return defecto ? defecto.valor() : std::string("%LOCALAPPDATA%\\Tendora");
}

}  // namespace

Resultado<> validar_carpeta(std::string_view carpeta) {
    const std::string texto(carpeta);
    for (std::string_view nombre : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"}) {
        if (dentro_de_variable(carpeta, nombre)) {
            return Fallo(
                "no se puede instalar dentro de \"Archivos de programa\" sin permisos de administrador. "
                "Elige una carpeta dentro de tu usuario, por ejemplo " +
                ejemplo_de_carpeta());
        }
    }
    if (dentro_de_variable(carpeta, "WINDIR")) return Fallo("no se puede instalar dentro de la carpeta de Windows");
    if (!ruta_tiene_padre(carpeta)) {
        // "D:\" must suggest D:\Tendora, not D:\\Tendora.
        return Fallo("elige una subcarpeta, no la raíz de un disco (ej. " + unir_siempre(texto, "Tendora") + ")");
    }
    if (es_ajena(carpeta)) {
        return Fallo("la carpeta " + texto +
                     " ya tiene archivos que no son de Tendora. Elige una carpeta vacía o distinta -- nunca se "
                     "instala encima de archivos de otro programa o del usuario");
    }
    if (auto appdata = carpeta_appdata()) {
        const std::string datos = unir(appdata.valor(), "com.ostrek.pos");
        if (ruta_empieza_con(carpeta, datos)) {
            return Fallo("la carpeta de instalación no puede estar dentro de " + datos +
                         " — ahí vive la base de datos del negocio");
        }
    }
    return {};
}

}  // namespace tendora

#include "reglas/reglas.hpp"

#include <windows.h>

#include <optional>
#include <set>
#include <string>

#include "paquete/paquete.hpp"
#include "producto/producto.hpp"
#include "rutas/ruta.hpp"
#include "rutas/rutas.hpp"
#include "texto/texto.hpp"
#include "win/archivo.hpp"
#include "win/bufer.hpp"
#include "win/listado.hpp"
#include "win/texto_win.hpp"
#include "zip/nombre.hpp"
#include "zip/zip.hpp"

namespace tendora {
namespace {

// A variable takes part in the rules only when defined, valid Unicode and not empty.
std::optional<std::string> variable_util(std::string_view nombre) {
    auto valor = leer_variable(nombre);
    if (!valor || valor->empty()) return std::nullopt;
    return valor;
}

bool dentro_de_variable(const std::string& carpeta, std::string_view nombre) {
    auto base = variable_util(nombre);
    return base && ruta_empieza_con(carpeta, forma_comparable(*base));
}

std::optional<DWORD> atributos(std::string_view ruta) {
    auto h = win::abrir_para_consultar(win::ancho(ruta));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!h || !GetFileInformationByHandle(h.get(), &info)) return std::nullopt;
    return info.dwFileAttributes;
}

// The payload's files and folders, by the key under which Windows finds them.
struct Propios {
    std::set<std::string> archivos;
    std::set<std::string> carpetas;
};

std::string clave(std::string_view relativa) { return mayusculas_ascii(relativa); }

Propios propios_de(const std::vector<std::string>& nombres) {
    Propios p;
    auto rutas = zip::juzgar_nombres(nombres);
    if (!rutas) return p;
    for (const zip::RutaEntrada& r : rutas.valor()) {
        std::string relativa;
        for (std::size_t i = 0; i < r.componentes.size(); ++i) {
            relativa += (i > 0 ? "\\" : "") + r.componentes[i];
            const bool es_archivo = i + 1 == r.componentes.size() && !r.carpeta;
            (es_archivo ? p.archivos : p.carpetas).insert(clave(relativa));
        }
    }
    return p;
}

std::vector<std::string> nombres_del_paquete_interno() {
    auto archivo = zip::abrir(paquete_interno());
    std::vector<std::string> nombres;
    if (archivo) {
        for (const zip::Entrada& e : archivo.valor().entradas) nombres.push_back(e.nombre);
    }
    return nombres;
}

// The listing below `carpeta`; `visitar` gets each name (relative, "\\" between folders)
// and whether it is a folder, and says whether to go on. False when it stopped early or
// a listing failed midway; a listing that cannot be opened counts as empty.
template <class F>
bool recorrer(const std::string& carpeta, const std::string& relativa, const F& visitar) {
    const std::wstring ruta_carpeta = win::ruta_extendida(win::ancho(unir(carpeta, relativa)));
    const win::Listado listado = win::listar_carpeta(ruta_carpeta, [&](const WIN32_FIND_DATAW& dato) {
        const std::string ruta = unir(relativa, win::estrecho(dato.cFileName));
        const bool es_carpeta = (dato.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        return visitar(ruta, es_carpeta) && (!es_carpeta || recorrer(carpeta, ruta, visitar));
    });
    return listado == win::Listado::Entero || listado == win::Listado::SinAbrir;
}

// A folder holding only files and folders of the payload is what a failed first install
// leaves behind (with, after a crash, the unpacking's temporary names): Tendora's own.
bool solo_del_paquete(const std::string& carpeta, const std::vector<std::string>& nombres) {
    const Propios propios = propios_de(nombres);
    return recorrer(carpeta, "", [&](const std::string& ruta, bool es_carpeta) {
        if (es_carpeta) return propios.carpetas.contains(clave(ruta));
        const std::string_view nombre = std::string_view(ruta).substr(ruta.find_last_of('\\') + 1);
        return propios.archivos.contains(clave(ruta)) || es_nombre_temporal(nombre);
    });
}

bool es_ajena(const std::string& carpeta, const std::vector<std::string>& nombres) {
    auto attr = atributos(carpeta);
    if (!attr || (*attr & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
    if (existe(unir(carpeta, EJECUTABLE_APP))) return false;  // Tendora's own, whatever else it holds
    return !solo_del_paquete(carpeta, nombres);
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
    return validar_carpeta(carpeta, nombres_del_paquete_interno());
}

Resultado<> validar_carpeta(std::string_view carpeta, const std::vector<std::string>& nombres_del_paquete) {
    const std::string texto(carpeta);
    const std::string forma = forma_comparable(carpeta);
    for (std::string_view nombre : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"}) {
        if (dentro_de_variable(forma, nombre)) {
            return Fallo(
                "no se puede instalar dentro de \"Archivos de programa\" sin permisos de administrador. "
                "Elige una carpeta dentro de tu usuario, por ejemplo " +
                ejemplo_de_carpeta());
        }
    }
    if (dentro_de_variable(forma, "WINDIR")) return Fallo("no se puede instalar dentro de la carpeta de Windows");
    if (!ruta_tiene_padre(forma)) {
        // "D:\" must suggest D:\Tendora, not D:\\Tendora.
        return Fallo("elige una subcarpeta, no la raíz de un disco (ej. " + unir_siempre(texto, "Tendora") + ")");
    }
    if (es_ajena(texto, nombres_del_paquete)) {
        return Fallo("la carpeta " + texto +
                     " ya tiene archivos que no son de Tendora. Elige una carpeta vacía o distinta -- nunca se "
                     "instala encima de archivos de otro programa o del usuario");
    }
    if (auto appdata = carpeta_appdata()) {
        const std::string datos = unir(appdata.valor(), IDENTIFICADOR_APP);
        if (ruta_empieza_con(forma, forma_comparable(datos))) {
            return Fallo("la carpeta de instalación no puede estar dentro de " + datos +
                         " — ahí vive la base de datos del negocio");
        }
    }
    return {};
}

}  // namespace tendora

#include "reglas/reglas.hpp"

#include <windows.h>

#include <optional>
#include <set>
#include <string>

#include "paquete/paquete.hpp"
#include "producto/producto.hpp"
#include "rutas/ruta.hpp"
#include "rutas/sistema.hpp"
#include "seguridad/lugar.hpp"
#include "texto/texto.hpp"
#include "win/archivo.hpp"
#include "win/arbol.hpp"
#include "win/texto_win.hpp"
#include "zip/nombre.hpp"
#include "zip/zip.hpp"

namespace tendora {
namespace {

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

// A folder holding only files and folders of the payload is what a failed first install
// leaves behind (with, after a crash, the unpacking's temporary names): Tendora's own. A
// link is never the payload's; a listing that fails midway proves nothing.
bool solo_del_paquete(const std::string& carpeta, const std::vector<std::string>& nombres) {
    const Propios propios = propios_de(nombres);
    const win::Listado listado =
        win::recorrer_arbol(win::ancho(carpeta), win::Orden::Previo, [&](const win::EntradaArbol& e) {
            const std::string ruta = win::estrecho(e.relativa);
            if (e.enlace) return false;
            if (e.carpeta()) return propios.carpetas.contains(clave(ruta));
            const std::string_view nombre = std::string_view(ruta).substr(ruta.find_last_of('\\') + 1);
            return propios.archivos.contains(clave(ruta)) || es_nombre_temporal(nombre);
        });
    return listado == win::Listado::Entero || listado == win::Listado::SinAbrir;
}

bool es_ajena(const std::string& carpeta, const std::vector<std::string>& nombres) {
    const DWORD attr = GetFileAttributesW(win::ruta_extendida(win::ancho(carpeta)).c_str());
    if (attr == INVALID_FILE_ATTRIBUTES || (attr & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
    // Tendora's own, whatever else it holds; with a journal, while an update has Tendora.exe set aside.
    if (existe(unir(carpeta, EJECUTABLE_APP)) || tiene_diario(carpeta)) return false;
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

// What the user reads, and what to choose instead.
Fallo rechazo(const std::string& carpeta, const Rechazo& prohibida) {
    const std::string elige = "Elige una carpeta dentro de tu usuario, por ejemplo " + ejemplo_de_carpeta();
    switch (prohibida.motivo) {
        case Motivo::RaizDeDisco:
            // "D:\" must suggest D:\Tendora, not D:\\Tendora.
            return Fallo("elige una subcarpeta, no la raíz de un disco (ej. " + unir_siempre(carpeta, "Tendora") + ")");
        case Motivo::ArchivosDePrograma:
            return Fallo("no se puede instalar dentro de \"Archivos de programa\" sin permisos de administrador. " +
                         elige);
        case Motivo::Windows: return Fallo("no se puede instalar dentro de la carpeta de Windows");
        case Motivo::DatosDePrograma:
            return Fallo("no se puede instalar dentro de " + prohibida.protegida +
                         ", que es de todos los usuarios del equipo. " + elige);
        case Motivo::CarpetaDelUsuario:
            return Fallo("no se puede instalar directamente en " + prohibida.protegida +
                         ", una carpeta del usuario. Elige una subcarpeta, por ejemplo " +
                         unir_siempre(prohibida.protegida, "Tendora"));
        case Motivo::DatosDelNegocio:
            return Fallo("la carpeta de instalación no puede estar dentro de " + prohibida.protegida +
                         " — ahí vive la base de datos del negocio");
    }
    return Fallo("no se puede instalar en " + carpeta);
}

}  // namespace

Resultado<> validar_carpeta(std::string_view carpeta) {
    return validar_carpeta(carpeta, nombres_del_paquete_interno());
}

Resultado<> validar_carpeta(std::string_view carpeta, const std::vector<std::string>& nombres_del_paquete) {
    const std::string texto(carpeta);
    if (auto prohibida = carpeta_prohibida(carpeta)) return rechazo(texto, *prohibida);
    if (es_ajena(texto, nombres_del_paquete)) {
        return Fallo("la carpeta " + texto +
                     " ya tiene archivos que no son de Tendora. Elige una carpeta vacía o distinta -- nunca se "
                     "instala encima de archivos de otro programa o del usuario");
    }
    return {};
}

}  // namespace tendora

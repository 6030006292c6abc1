/*
 * Decides whether a folder may take the installation, in two steps: first where it is, then what
 * it holds. The public overloads differ only in where the payload's names come from; each wraps
 * them in a Propios and goes through validar. A forbidden place becomes a message for the user in
 * rechazo, while the content is reduced to one Visto value that juzgar_contenido turns into the
 * result.
 */
#include "reglas/reglas.hpp"

#include <windows.h>

#include <string>
#include <vector>

#include "paquete/paquete.hpp"
#include "producto/producto.hpp"
#include "reglas/ajenos.hpp"
#include "rutas/ruta.hpp"
#include "rutas/sistema.hpp"
#include "seguridad/lugar.hpp"
#include "win/archivo.hpp"
#include "win/arbol.hpp"
#include "win/texto_win.hpp"

namespace tendora {
namespace {

// What the folder holds, seen for reglas/ajenos.hpp to judge: the walk stops at the first entry
// that is not admitted.
Resultado<> juzgar_lo_que_contiene(const std::string& carpeta, const Propios& propios) {
    // A path that is not a folder has no entries to walk, so it is settled before anything is
    // listed.
    if (!win::es_carpeta(win::ruta_extendida(win::ancho(carpeta)))) return juzgar_contenido(carpeta, Visto::NadaQueVer);
    // Tendora's own, whatever else it holds; with a journal, while an update has Tendora.exe set aside.
    if (existe(unir(carpeta, EJECUTABLE_APP)) || tiene_diario(carpeta)) {
        return juzgar_contenido(carpeta, Visto::ConEjecutable);
    }
    // The callback's answer steers the walk: true goes on, false ends it. Detenido below therefore
    // means that an entry was not admitted, and Entero that every listed one was, which includes
    // an empty folder.
    const win::FinListado fin = win::recorrer_arbol(
        win::ancho(carpeta), win::Orden::Previo,
        [&](const win::EntradaArbol& e) { return propios.admite(win::estrecho(e.relativa), e.carpeta(), e.enlace); });
    switch (fin.como) {
        case win::Listado::Entero: return juzgar_contenido(carpeta, Visto::SoloPropio);
        case win::Listado::Detenido: return juzgar_contenido(carpeta, Visto::ConAjeno);
        // An incomplete walk proves nothing about the entries it did not reach, so it is kept
        // apart from SoloPropio and carries its cause.
        case win::Listado::Interrumpido: return juzgar_contenido(carpeta, Visto::Interrumpido, fin.causa());
        case win::Listado::SinAbrir:
            // The folder was there at the first check; if it has vanished since, it is judged like
            // one without foreign entries.
            if (fin.falta()) return juzgar_contenido(carpeta, Visto::SoloPropio);  // gone meanwhile
            return juzgar_contenido(carpeta, Visto::Ilegible, fin.causa());
    }
    return juzgar_contenido(carpeta, Visto::Interrumpido);
}

// Like unir, but an empty base still gets its separator: "\Tendora".
std::string unir_siempre(std::string_view base, std::string_view nombre) {
    // Either slash counts as a separator already present: "D:/" gives "D:/Tendora".
    const bool con_separador = !base.empty() && (base.back() == '\\' || base.back() == '/');
    return std::string(base) + (con_separador ? "" : "\\") + std::string(nombre);
}

// When the default folder cannot be found, the example shows the variable's name unexpanded, so
// that the message still has something to suggest.
std::string ejemplo_de_carpeta() {
    auto defecto = carpeta_por_defecto();
    return defecto ? defecto.valor() : std::string("%LOCALAPPDATA%\\Tendora");
}

// What the user reads, and what to choose instead.
Fallo rechazo(const std::string& carpeta, const Rechazo& prohibida) {
    const std::string elige = "Elige una carpeta dentro de tu usuario, por ejemplo " + ejemplo_de_carpeta();
    // There is no default case: each motive listed returns its own message, and the general one
    // after the switch serves only a value not listed here.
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
        // The suggestion is built on the protected folder itself, since a subfolder of it is what
        // the user is asked to choose.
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

Resultado<> validar(std::string_view carpeta, const Propios& propios) {
    const std::string texto(carpeta);
    // The place is judged first, so a forbidden folder is refused even when it already holds
    // Tendora.exe, and its content is never walked.
    if (auto prohibida = carpeta_prohibida(carpeta)) return rechazo(texto, *prohibida);
    return juzgar_lo_que_contiene(texto, propios);
}

}  // namespace

Resultado<> validar_carpeta(std::string_view carpeta) {
    // The names come from the embedded archive here; from then on the check is the same as with a
    // list given by the caller.
    return validar_carpeta(carpeta, rutas_admitidas(abrir_bloque(paquete_interno())));
}

Resultado<> validar_carpeta(std::string_view carpeta, const std::vector<std::string>& nombres_del_paquete) {
    // es_nombre_temporal goes along with the payload's names, so Propios has both to judge an
    // entry by.
    return validar(carpeta, Propios(nombres_del_paquete, es_nombre_temporal));
}

Resultado<> validar_carpeta(std::string_view carpeta, std::span<const zip::RutaEntrada> rutas_del_paquete) {
    return validar(carpeta, Propios(rutas_del_paquete, es_nombre_temporal));
}

}  // namespace tendora

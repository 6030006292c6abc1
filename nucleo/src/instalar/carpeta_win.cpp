#include "instalar/carpeta.hpp"

#include <string>
#include <vector>

#include "paquete/paquete.hpp"
#include "ajenos/ajenos.hpp"
#include "rutas/ruta.hpp"
#include "rutas/sistema.hpp"
#include "seguridad/lugar.hpp"

namespace tendora {
namespace {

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

Resultado<> validar(std::string_view carpeta, const Propios& propios) {
    const std::string texto(carpeta);
    if (auto prohibida = carpeta_prohibida(carpeta)) return rechazo(texto, *prohibida);
    return juzgar_carpeta(texto, propios);
}

}  // namespace

Resultado<> validar_carpeta(std::string_view carpeta) {
    return validar_carpeta(carpeta, rutas_admitidas(abrir_bloque(paquete_interno())));
}

Resultado<> validar_carpeta(std::string_view carpeta, const std::vector<std::string>& nombres_del_paquete) {
    return validar(carpeta, Propios(nombres_del_paquete));
}

Resultado<> validar_carpeta(std::string_view carpeta, std::span<const zip::RutaEntrada> rutas_del_paquete) {
    return validar(carpeta, Propios(rutas_del_paquete));
}

}  // namespace tendora

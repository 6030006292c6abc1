#include "ajenos/ajenos.hpp"

#include "cambio/nombres.hpp"
#include "texto/texto.hpp"
#include "zip/nombre.hpp"

namespace tendora {
namespace {

// The key under which Windows finds a path.
std::string clave(std::string_view relativa) { return mayusculas_ascii(relativa); }

std::string_view nombre_de(std::string_view relativa) {
    const std::size_t barra = relativa.find_last_of('\\');
    return barra == std::string_view::npos ? relativa : relativa.substr(barra + 1);
}

std::span<const zip::RutaEntrada> admitidas(const Resultado<std::vector<zip::RutaEntrada>>& rutas) {
    if (!rutas) return {};
    return rutas.valor();
}

}  // namespace

Propios::Propios(const std::vector<std::string>& nombres_del_paquete)
    : Propios(admitidas(zip::juzgar_nombres(nombres_del_paquete))) {}

Propios::Propios(std::span<const zip::RutaEntrada> rutas_del_paquete) {
    for (const zip::RutaEntrada& r : rutas_del_paquete) {
        std::string relativa;
        for (std::size_t i = 0; i < r.componentes.size(); ++i) {
            relativa += (i > 0 ? "\\" : "") + r.componentes[i];
            const bool es_archivo = i + 1 == r.componentes.size() && !r.carpeta;
            (es_archivo ? archivos_ : carpetas_).insert(clave(relativa));
        }
    }
}

bool Propios::admite(std::string_view relativa, bool carpeta, bool enlace) const {
    if (enlace) return false;
    if (carpeta) return carpetas_.contains(clave(relativa));
    return archivos_.contains(clave(relativa)) || es_nombre_nuestro(nombre_de(relativa));
}

Resultado<> juzgar_contenido(std::string_view carpeta, Visto visto, std::optional<Fallo> causa) {
    std::string mensaje;
    switch (visto) {
        case Visto::NadaQueVer:
        case Visto::ConEjecutable:
        case Visto::SoloPropio: return {};
        case Visto::Ilegible:
            mensaje = "no se pudo ver qué contiene la carpeta " + std::string(carpeta) +
                      ". Elige una carpeta vacía o distinta -- nunca se instala encima de archivos que no se pueden "
                      "ver";
            break;
        case Visto::ConAjeno:
        case Visto::Interrumpido:
            mensaje = "la carpeta " + std::string(carpeta) +
                      " ya tiene archivos que no son de Tendora. Elige una carpeta vacía o distinta -- nunca se "
                      "instala encima de archivos de otro programa o del usuario";
            break;
    }
    return causa ? Fallo(std::move(mensaje), std::move(*causa)) : Fallo(std::move(mensaje));
}

}  // namespace tendora

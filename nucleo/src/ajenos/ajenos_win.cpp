#include "ajenos/ajenos.hpp"

#include <windows.h>

#include "cambio/cambio.hpp"
#include "producto/producto.hpp"
#include "rutas/ruta.hpp"
#include "rutas/sistema.hpp"
#include "win/arbol.hpp"
#include "win/archivo.hpp"
#include "win/texto_win.hpp"

namespace tendora {

Resultado<> juzgar_carpeta(const std::string& carpeta, const Propios& propios) {
    if (!win::es_carpeta(win::ruta_extendida(win::ancho(carpeta)))) return juzgar_contenido(carpeta, Visto::NadaQueVer);
    // Tendora's own, whatever else it holds; with a journal, while an update has Tendora.exe set aside.
    if (existe(unir(carpeta, EJECUTABLE_APP)) || tiene_diario(carpeta)) {
        return juzgar_contenido(carpeta, Visto::ConEjecutable);
    }
    const win::FinListado fin = win::recorrer_arbol(
        win::ancho(carpeta), win::Orden::Previo,
        [&](const win::EntradaArbol& e) { return propios.admite(win::estrecho(e.relativa), e.carpeta(), e.enlace); });
    switch (fin.como) {
        case win::Listado::Entero: return juzgar_contenido(carpeta, Visto::SoloPropio);
        case win::Listado::Detenido: return juzgar_contenido(carpeta, Visto::ConAjeno);
        case win::Listado::Interrumpido: return juzgar_contenido(carpeta, Visto::Interrumpido, fin.causa());
        case win::Listado::SinAbrir:
            if (fin.falta()) return juzgar_contenido(carpeta, Visto::SoloPropio);  // gone meanwhile
            return juzgar_contenido(carpeta, Visto::Ilegible, fin.causa());
    }
    return juzgar_contenido(carpeta, Visto::Interrumpido);
}

}  // namespace tendora

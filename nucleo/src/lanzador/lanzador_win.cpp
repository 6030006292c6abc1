#include "lanzador/lanzador.hpp"

#include "args/linea.hpp"
#include "producto/producto.hpp"
#include "rutas/ruta.hpp"
#include "win/proceso.hpp"
#include "win/texto_win.hpp"

namespace tendora {

// The folder comes from the page or the command line: it is used as a path and nothing
// else, and the program is named explicitly so no search path or shell is involved.
Resultado<> lanzar_app(std::string_view carpeta, const std::vector<std::string>& argumentos) {
    const std::string programa = unir(carpeta, EJECUTABLE_APP);
    // Nothing of the installer's is inherited, its standard handles least of all: a caller
    // reading the installer's output through a pipe would otherwise wait for the
    // application to end too. Nobody watches the application: its handles go at once.
    auto iniciado = win::iniciar_proceso(win::ancho(programa), win::ancho(linea_de_ordenes(programa, argumentos)),
                                         win::ancho(carpeta), win::Herencia::Ninguna);
    if (!iniciado) return Fallo("no se pudo iniciar " + programa, std::move(iniciado).fallo());
    return {};
}

}  // namespace tendora

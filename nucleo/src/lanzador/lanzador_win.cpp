#include <windows.h>

#include "lanzador/lanzador.hpp"
#include "producto/producto.hpp"
#include "rutas/ruta.hpp"
#include "win/recurso.hpp"
#include "win/texto_win.hpp"

namespace tendora {

// The folder comes from the page or the command line: it is used as a path and nothing
// else, and the program is named explicitly so no search path or shell is involved.
Resultado<> lanzar_app(std::string_view carpeta, const std::vector<std::string>& argumentos) {
    const std::wstring programa = win::ancho(unir(carpeta, EJECUTABLE_APP));
    std::wstring linea = win::ancho(linea_de_ordenes(win::estrecho(programa), argumentos));
    const std::wstring directorio = win::ancho(carpeta);

    // Nothing of the installer's is inherited, its standard handles least of all: a caller
    // reading the installer's output through a pipe would otherwise wait for the
    // application to end too. Empty standard handles are named outright because Wine
    // hands the parent's over to a child that inherits nothing (Windows does not).
    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    inicio.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION creado{};
    if (!CreateProcessW(programa.c_str(), linea.data(), nullptr, nullptr, FALSE, 0, nullptr, directorio.c_str(),
                        &inicio, &creado)) {
        const DWORD error = GetLastError();
        return Fallo("no se pudo iniciar " + win::estrecho(programa), fallo_sistema(error));
    }
    // Nobody watches the application: both handles go at once.
    win::Manejador proceso(creado.hProcess);
    win::Manejador hilo(creado.hThread);
    return {};
}

}  // namespace tendora

#include "marco/datos.hpp"

#include "bitacora/bitacora.hpp"
#include "marco/azar.hpp"
#include "reintento/reintento_win.hpp"
#include "rutas/ruta.hpp"
#include "win/temporal.hpp"
#include "win/texto_win.hpp"

namespace tendora::marco {

constexpr std::size_t OCTETOS_NOMBRE = 8;

Resultado<CarpetaDatos> CarpetaDatos::crear(std::string_view identificador) {
    auto temporal = win::carpeta_temporal();
    if (!temporal) return std::move(temporal).fallo();
    auto sufijo = hex_aleatorio(OCTETOS_NOMBRE);
    if (!sufijo) return std::move(sufijo).fallo();
    std::string ruta = unir(win::estrecho(temporal.valor()), std::string(identificador) + "." + sufijo.valor());
    // Fails when the name already exists, so a folder made earlier is never adopted, nor later
    // deleted.
    if (!CreateDirectoryW(win::ancho(ruta).c_str(), nullptr)) {
        Fallo causa = ultimo_fallo_sistema();
        return Fallo("no se pudo crear la carpeta de datos de la ventana " + ruta, std::move(causa));
    }
    return CarpetaDatos(std::move(ruta));
}

CarpetaDatos::~CarpetaDatos() {
    if (ruta_.empty()) return;
    // Only this run's own folder: a link the runtime left in it goes as an entry.
    if (auto borrada = borrar_arbol(ruta_, Enlaces::ComoEntrada); !borrada) {
        bitacora("Aviso: la carpeta de datos de la ventana quedó en " + ruta_ + ": " + borrada.fallo().texto_corto());
    }
}

}  // namespace tendora::marco

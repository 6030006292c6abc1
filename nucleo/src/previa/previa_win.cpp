#include "previa/previa.hpp"

#include <windows.h>

#include <optional>

#include "cambio/cambio.hpp"
#include "producto/producto.hpp"
#include "rutas/ruta.hpp"
#include "rutas/sistema.hpp"
#include "texto/texto.hpp"
#include "win/registro.hpp"
#include "win/texto_win.hpp"

namespace tendora {
namespace {

// The folder an earlier install registered, when it still holds the application, or the
// journal of an update of it cut off while Tendora.exe was set aside.
std::optional<std::string> carpeta_registrada() {
    auto valor = win::leer_texto(HKEY_CURRENT_USER, win::ancho(SUBCLAVE_DESINSTALACION), "InstallLocation");
    if (!valor) return std::nullopt;
    std::string carpeta(quitar_comillas(recortar_blancos(*valor)));
    if (carpeta.empty() || (!existe(unir(carpeta, EJECUTABLE_APP)) && !tiene_diario(carpeta))) return std::nullopt;
    return carpeta;
}

}  // namespace

Resultado<std::string> carpeta_instalacion(const Argumentos& argumentos) {
    if (argumentos.carpeta) return *argumentos.carpeta;
    if (auto previa = carpeta_registrada()) return *previa;
    return carpeta_por_defecto();
}

}  // namespace tendora

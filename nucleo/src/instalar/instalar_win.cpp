#include "instalar/instalar.hpp"

#include "bitacora/bitacora.hpp"
#include "previa/previa.hpp"
#include "reglas/reglas.hpp"
#include "webview2/webview2.hpp"

namespace tendora {

Resultado<Informe> instalar(const Argumentos& argumentos, const Progreso& /*progreso*/) {
    auto elegida = carpeta_instalacion(argumentos);
    if (!elegida) return std::move(elegida).fallo();
    Informe informe;
    informe.carpeta = std::move(elegida).valor();
    bitacora("Carpeta de instalación: " + informe.carpeta);

    if (auto valida = validar_carpeta(informe.carpeta); !valida) return std::move(valida).fallo();

    informe.webview2 = webview2_instalado();
    bitacora(informe.webview2 ? "WebView2: presente" : "WebView2: AUSENTE (el POS no abrirá hasta instalarlo)");

    if (argumentos.simulacion) {
        bitacora("SIMULACIÓN: no se escribió nada.");
        return informe;
    }
    // The writing stages are not in this build yet; never report work that was not done.
    return Fallo(
        "esta versión del instalador todavía no copia archivos: solo puede comprobar la carpeta "
        "(usa /SIMULACION)");
}

}  // namespace tendora

// Somebody else's files: any payload names and any names found in a folder are judged
// without harm; a link is never Tendora's, and a payload the installer accepts has each of
// its files admitted, however their case is spelled.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ajenos/ajenos.hpp"
#include "texto/texto.hpp"
#include "zip/nombre.hpp"

namespace {

std::vector<std::string> lineas(std::string_view texto) {
    std::vector<std::string> partes;
    for (std::size_t inicio = 0;;) {
        const std::size_t fin = texto.find('\n', inicio);
        partes.emplace_back(texto.substr(inicio, fin - inicio));
        if (fin == std::string_view::npos) break;
        inicio = fin + 1;
    }
    return partes;
}

}  // namespace

// The payload's names, one a line; then NUL and the entries found, one a line.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    const std::string_view texto(reinterpret_cast<const char*>(datos), largo);
    const std::size_t corte = texto.find('\0');
    const std::vector<std::string> paquete = lineas(texto.substr(0, corte));
    const tendora::Propios propios(paquete);
    if (corte != std::string_view::npos) {
        for (const std::string& e : lineas(texto.substr(corte + 1))) {
            (void)propios.admite(e, false, false);
            (void)propios.admite(e, true, false);
            if (propios.admite(e, false, true) || propios.admite(e, true, true)) std::abort();
        }
    }
    auto rutas = tendora::zip::juzgar_nombres(paquete);
    if (!rutas) return 0;
    for (const tendora::zip::RutaEntrada& r : rutas.valor()) {
        std::string relativa;
        for (const std::string& c : r.componentes) relativa += (relativa.empty() ? "" : "\\") + c;
        if (!propios.admite(tendora::mayusculas_ascii(relativa), r.carpeta, false)) std::abort();
    }
    return 0;
}

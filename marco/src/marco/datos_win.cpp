#include "marco/datos.hpp"

#include "marco/azar.hpp"
#include "rutas/ruta.hpp"
#include "win/arbol.hpp"
#include "win/temporal.hpp"
#include "win/texto_win.hpp"

namespace tendora::marco {

namespace {

constexpr std::size_t OCTETOS_NOMBRE = 8;
constexpr DWORD ESPERA_NAVEGADOR_MS = 5000;

// Depth first; links are removed as entries, their targets left alone.
void borrar_arbol(const std::wstring& carpeta) {
    win::recorrer_arbol(carpeta, win::Orden::Posterior, [](const win::EntradaArbol& e) {
        if (e.atributos & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(e.ruta.c_str(), FILE_ATTRIBUTE_NORMAL);
        const bool carpeta_o_enlace = (e.atributos & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (carpeta_o_enlace) {
            RemoveDirectoryW(e.ruta.c_str());
        } else {
            DeleteFileW(e.ruta.c_str());
        }
        return true;
    });
    RemoveDirectoryW(carpeta.c_str());
}

}  // namespace

Resultado<CarpetaDatos> CarpetaDatos::crear(std::string_view identificador) {
    auto temporal = win::carpeta_temporal();
    if (!temporal) return std::move(temporal).fallo();
    auto sufijo = hex_aleatorio(OCTETOS_NOMBRE);
    if (!sufijo) return std::move(sufijo).fallo();
    std::string ruta = unir(win::estrecho(temporal.valor()), std::string(identificador) + "." + sufijo.valor());
    if (!CreateDirectoryW(win::ancho(ruta).c_str(), nullptr)) {
        Fallo causa = ultimo_fallo_sistema();
        return Fallo("no se pudo crear la carpeta de datos de la ventana " + ruta, std::move(causa));
    }
    return CarpetaDatos(std::move(ruta));
}

CarpetaDatos::~CarpetaDatos() {
    if (!ruta_.empty()) borrar_arbol(win::ancho(ruta_));
}

void esperar_navegador(HANDLE navegador) {
    if (navegador != nullptr) WaitForSingleObject(navegador, ESPERA_NAVEGADOR_MS);
}

}  // namespace tendora::marco

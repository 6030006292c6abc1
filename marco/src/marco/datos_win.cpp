#include "marco/datos.hpp"

#include <optional>

#include "bitacora/bitacora.hpp"
#include "marco/azar.hpp"
#include "rutas/ruta.hpp"
#include "win/listado.hpp"
#include "win/temporal.hpp"
#include "win/texto_win.hpp"

namespace tendora::marco {

namespace {

constexpr std::size_t OCTETOS_NOMBRE = 8;

// Depth first; links (reparse points) are removed as entries, their targets left alone.
// The first entry that could not be removed, with its error, goes to `fallo`.
void borrar_arbol(const std::wstring& carpeta, std::optional<Fallo>& fallo) {
    auto anotar = [&](BOOL hecho, const std::wstring& ruta) {
        if (hecho || fallo) return;
        Fallo causa = ultimo_fallo_sistema();
        fallo = Fallo("no se pudo borrar " + win::estrecho(ruta), std::move(causa));
    };
    win::listar_carpeta(carpeta, [&](const WIN32_FIND_DATAW& dato) {
        const std::wstring ruta = carpeta + L"\\" + dato.cFileName;
        const DWORD atributos = dato.dwFileAttributes;
        if (atributos & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(ruta.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (!(atributos & FILE_ATTRIBUTE_DIRECTORY)) {
            anotar(DeleteFileW(ruta.c_str()), ruta);
        } else if (atributos & FILE_ATTRIBUTE_REPARSE_POINT) {
            anotar(RemoveDirectoryW(ruta.c_str()), ruta);
        } else {
            borrar_arbol(ruta, fallo);
        }
        return true;
    });
    anotar(RemoveDirectoryW(carpeta.c_str()), carpeta);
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
    if (ruta_.empty()) return;
    std::optional<Fallo> fallo;
    borrar_arbol(win::ancho(ruta_), fallo);
    if (fallo) bitacora("Aviso: la carpeta de datos de la ventana quedó en " + ruta_ + ": " + fallo->texto_corto());
}

}  // namespace tendora::marco

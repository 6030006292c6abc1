/*
 * Creates a uniquely named folder under the user's temporary folder and deletes it, contents
 * included, when its owning object is destroyed. Moving the object passes on that duty through the
 * path: an empty path means there is nothing to delete. Deletion carries on past failures and
 * reports just the first.
 */
#include "marco/datos.hpp"

#include <optional>

#include "bitacora/bitacora.hpp"
#include "marco/azar.hpp"
#include "rutas/ruta.hpp"
#include "win/arbol.hpp"
#include "win/temporal.hpp"
#include "win/texto_win.hpp"

namespace tendora::marco {

namespace {

constexpr std::size_t OCTETOS_NOMBRE = 8;

// Depth first; links are removed as entries, their targets left alone.
// The first entry that could not be removed, with its error, goes to `fallo`.
void borrar_arbol(const std::wstring& carpeta, std::optional<Fallo>& fallo) {
    auto anotar = [&](BOOL hecho, const std::wstring& ruta) {
        // Later failures often follow from the first: a file that stays also keeps its parent
        // folders from being removed.
        if (hecho || fallo) return;
        Fallo causa = ultimo_fallo_sistema();
        fallo = Fallo("no se pudo borrar " + win::estrecho(ruta), std::move(causa));
    };
    win::recorrer_arbol(carpeta, win::Orden::Posterior, [&](const win::EntradaArbol& e) {
        // DeleteFileW refuses a file marked read-only, so the mark is cleared first.
        if (e.atributos & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(e.ruta.c_str(), FILE_ATTRIBUTE_NORMAL);
        // A link to a folder carries the directory attribute as well, and RemoveDirectoryW removes
        // the link itself.
        const bool carpeta_o_enlace = (e.atributos & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (carpeta_o_enlace) {
            anotar(RemoveDirectoryW(e.ruta.c_str()), e.ruta);
        } else {
            anotar(DeleteFileW(e.ruta.c_str()), e.ruta);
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
    std::optional<Fallo> fallo;
    borrar_arbol(win::ancho(ruta_), fallo);
    if (fallo) bitacora("Aviso: la carpeta de datos de la ventana quedó en " + ruta_ + ": " + fallo->texto_corto());
}

}  // namespace tendora::marco

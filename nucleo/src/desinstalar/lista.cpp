/*
 * Builds the list of what an uninstall may remove, either from a NUL-separated block of names or
 * from an install record, and judges with such a list whether a folder is Tendora's. Both sources
 * end in the same shape: files as relative paths, and folders ordered so that a child comes before
 * its parent and the caller can remove them one after another. A bad name in the block yields a
 * failure, not a partial list.
 */
#include "desinstalar/lista.hpp"

#include <algorithm>
#include <set>

#include "producto/producto.hpp"
#include "rutas/ruta.hpp"
#include "seguridad/juez.hpp"
#include "zip/nombre.hpp"

namespace tendora {
namespace {

std::string unir_componentes(const std::vector<std::string>& componentes, std::size_t cuantos) {
    std::string ruta;
    for (std::size_t i = 0; i < cuantos; ++i) ruta = unir(ruta, componentes[i]);
    return ruta;
}

// Counts separators, so "a" has depth 0 and "a\b\c" has depth 2.
std::size_t profundidad(std::string_view ruta) {
    return static_cast<std::size_t>(std::count(ruta.begin(), ruta.end(), '\\'));
}

// A folder goes only once it is empty, so the deepest go first.
std::vector<std::string> mas_hondas_primero(const std::set<std::string>& carpetas) {
    std::vector<std::string> orden(carpetas.begin(), carpetas.end());
    // The set hands the names over sorted, and a stable sort keeps that order among equal depths:
    // "a", "a\b", "c" become "a\b", "a", "c".
    std::stable_sort(orden.begin(), orden.end(),
                     [](const std::string& a, const std::string& b) { return profundidad(a) > profundidad(b); });
    return orden;
}

}  // namespace

ListaDesinstalar lista_de_inventario(const Inventario& inventario) {
    ListaDesinstalar lista;
    for (const EntradaInventario& e : inventario.entradas) {
        if (!e.carpeta) lista.archivos.push_back(e.relativa);
    }
    // Every folder it has is one that no archive at all still has.
    lista.carpetas = carpetas_sobrantes(inventario, {});
    return lista;
}

Resultado<ListaDesinstalar> leer_lista(std::string_view bloque) {
    ListaDesinstalar lista;
    std::set<std::string> carpetas;
    while (!bloque.empty()) {
        // A last name without a closing NUL still counts: find gives npos, and min turns that into
        // the rest of the block. The clamp on remove_prefix then leaves the view empty, which ends
        // the loop.
        const std::size_t fin = std::min(bloque.find('\0'), bloque.size());
        const std::string_view nombre = bloque.substr(0, fin);
        bloque.remove_prefix(std::min(fin + 1, bloque.size()));
        auto juicio = zip::juzgar_nombre(nombre);
        if (!juicio || juicio.valor().carpeta) {
            Fallo motivo = juicio ? Fallo("es una carpeta") : std::move(juicio).fallo();
            return Fallo("la lista de archivos del desinstalador está dañada (" + zip::nombre_visible(nombre) + ")",
                         std::move(motivo));
        }
        const auto& componentes = juicio.valor().componentes;
        lista.archivos.push_back(unir_componentes(componentes, componentes.size()));
        // Stops short of the last component, the file itself: "a\b\c.txt" adds "a" and "a\b". The
        // set absorbs folders that several files share.
        for (std::size_t n = 1; n < componentes.size(); ++n) carpetas.insert(unir_componentes(componentes, n));
    }
    if (lista.archivos.empty()) return Fallo("la lista de archivos del desinstalador está vacía");
    lista.carpetas = mas_hondas_primero(carpetas);
    return lista;
}

bool es_desinstalador(std::string_view relativa) { return ruta_igual_a(relativa, DESINSTALADOR); }

bool es_carpeta_de_tendora(const ListaDesinstalar& lista, bool con_diario,
                           const std::function<bool(const std::string& relativa)>& hay) {
    if (con_diario || hay(std::string(EJECUTABLE_APP))) return true;
    return std::any_of(lista.archivos.begin(), lista.archivos.end(),
                       [&](const std::string& relativa) { return !es_desinstalador(relativa) && hay(relativa); });
}

}  // namespace tendora

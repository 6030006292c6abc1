#include "desinstalar/lista.hpp"

#include <algorithm>
#include <set>

#include "rutas/ruta.hpp"
#include "texto/texto.hpp"
#include "zip/nombre.hpp"

namespace tendora {
namespace {

std::string unir_componentes(const std::vector<std::string>& componentes, std::size_t cuantos) {
    std::string ruta;
    for (std::size_t i = 0; i < cuantos; ++i) ruta = unir(ruta, componentes[i]);
    return ruta;
}

std::size_t profundidad(std::string_view ruta) {
    return static_cast<std::size_t>(std::count(ruta.begin(), ruta.end(), '\\'));
}

bool separador(char c) { return c == '\\' || c == '/'; }

// "." and ".." are not resolved by the comparisons: a folder named through them could
// lead anywhere.
bool tiene_saltos(std::string_view ruta) {
    for (std::size_t inicio = 0; inicio <= ruta.size();) {
        std::size_t fin = inicio;
        while (fin < ruta.size() && !separador(ruta[fin])) ++fin;
        const std::string_view nombre = ruta.substr(inicio, fin - inicio);
        if (nombre == "." || nombre == "..") return true;
        inicio = fin + 1;
    }
    return false;
}

// A drive with its root ("C:\") or a network share ("\\server\share\..."), without "."
// or ".." on the way; the \\?\ forms start with a separator too.
bool es_completa(std::string_view ruta) {
    const bool con_raiz = (ruta.size() >= 3 && ruta[1] == ':' && separador(ruta[2])) ||
                          (ruta.size() >= 2 && separador(ruta[0]) && separador(ruta[1]));
    return con_raiz && !tiene_saltos(ruta.substr(2));
}

Fallo rechazo(std::string_view carpeta, std::string motivo) {
    return Fallo("no se desinstala nada de " + std::string(carpeta), Fallo(std::move(motivo)));
}

}  // namespace

bool ruta_dentro_de(std::string_view ruta, std::string_view base) {
    return ruta_empieza_con(mayusculas_ascii(ruta), mayusculas_ascii(base));
}

bool ruta_igual_a(std::string_view a, std::string_view b) {
    return ruta_es_igual(mayusculas_ascii(a), mayusculas_ascii(b));
}

Resultado<ListaDesinstalar> leer_lista(std::string_view bloque) {
    ListaDesinstalar lista;
    std::set<std::string> carpetas;
    while (!bloque.empty()) {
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
        for (std::size_t n = 1; n < componentes.size(); ++n) carpetas.insert(unir_componentes(componentes, n));
    }
    if (lista.archivos.empty()) return Fallo("la lista de archivos del desinstalador está vacía");
    lista.carpetas.assign(carpetas.begin(), carpetas.end());
    // A folder goes only once it is empty, so the deepest go first.
    std::stable_sort(lista.carpetas.begin(), lista.carpetas.end(),
                     [](const std::string& a, const std::string& b) { return profundidad(a) > profundidad(b); });
    return lista;
}

Resultado<> juzgar_carpeta(std::string_view carpeta, const CarpetasProtegidas& protegidas) {
    if (!es_completa(carpeta)) return rechazo(carpeta, "no es una ruta completa");
    if (!ruta_tiene_padre(carpeta)) return rechazo(carpeta, "es la raíz de un disco");
    for (const std::string& base : protegidas.sistema) {
        if (!base.empty() && ruta_dentro_de(carpeta, base)) return rechazo(carpeta, "es una carpeta del sistema");
    }
    for (const std::string& propia : protegidas.usuario) {
        if (!propia.empty() && ruta_igual_a(carpeta, propia)) return rechazo(carpeta, "es una carpeta del usuario");
    }
    if (protegidas.datos && ruta_dentro_de(carpeta, *protegidas.datos)) {
        return rechazo(carpeta, "ahí viven los datos del negocio");
    }
    return {};
}

}  // namespace tendora

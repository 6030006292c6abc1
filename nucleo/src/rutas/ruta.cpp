/*
 * Breaks a Windows path into prefix, root and names, so that paths compare by parts and not by
 * characters. The comparisons and the parent test build that list with componentes, whose readers
 * each take their piece off the front of one shared view, so the prefix must be read before the
 * root and the names. The functions that cut a path short scan its characters instead and return
 * views into the caller's text. Nothing here asks the file system.
 */
#include "rutas/ruta.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace tendora {
namespace {

enum class Clase : std::uint8_t {
    Disco,         // C:
    Unc,           // \\server\share
    LiteralDisco,  // \\?\C:
    LiteralUnc,    // \\?\UNC\server\share
    Literal,       // \\?\name
    Dispositivo,   // \\.\name
    Raiz,
    Actual,  // a leading "."
    Nombre,
};

// The views point into the parsed path, so a component must not outlive that text.
struct Componente {
    Clase clase;
    char letra = 0;              // drive letter, upper case
    std::string_view texto{};    // name, server or device
    std::string_view recurso{};  // share of the UNC forms

    bool operator==(const Componente&) const = default;
};

bool es_separador(char c) { return c == '\\' || c == '/'; }

bool es_letra(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char mayuscula(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool empieza_con_unidad(std::string_view r) { return r.size() >= 2 && es_letra(r[0]) && r[1] == ':'; }

// Takes the text up to the next separator and that separator.
std::string_view tomar_nombre(std::string_view& resto) {
    std::size_t fin = std::min(resto.find_first_of("\\/"), resto.size());
    std::string_view nombre = resto.substr(0, fin);
    // The clamp covers a last name with no separator after it, where fin + 1 would pass the end.
    resto.remove_prefix(std::min(fin + 1, resto.size()));
    return nombre;
}

Componente leer_literal(std::string_view& r) {
    if (r.size() > 3 && r.starts_with("UNC") && es_separador(r[3])) {
        r.remove_prefix(4);
        std::string_view servidor = tomar_nombre(r);
        return {Clase::LiteralUnc, 0, servidor, tomar_nombre(r)};
    }
    if (empieza_con_unidad(r) && (r.size() == 2 || es_separador(r[2]))) {
        char letra = mayuscula(r[0]);
        r.remove_prefix(2);
        return {Clase::LiteralDisco, letra};
    }
    return {Clase::Literal, 0, tomar_nombre(r)};
}

std::optional<Componente> leer_prefijo(std::string_view& r) {
    if (empieza_con_unidad(r)) {
        char letra = mayuscula(r[0]);
        r.remove_prefix(2);
        return Componente{Clase::Disco, letra};
    }
    // Three separators in a row are no prefix: r stays untouched and the caller reads a root.
    if (r.size() < 3 || !es_separador(r[0]) || !es_separador(r[1]) || es_separador(r[2])) return std::nullopt;
    if (r.size() > 3 && (r[2] == '?' || r[2] == '.') && es_separador(r[3])) {
        bool literal = r[2] == '?';
        r.remove_prefix(4);
        return literal ? leer_literal(r) : Componente{Clase::Dispositivo, 0, tomar_nombre(r)};
    }
    r.remove_prefix(2);
    std::string_view servidor = tomar_nombre(r);
    return Componente{Clase::Unc, 0, servidor, tomar_nombre(r)};
}

// "C:\a\.\b" gives drive, root, a, b, while "C:a" gives the drive and a with no root between, so
// neither path starts with the other. The empty names that doubled separators produce are dropped.
std::vector<Componente> componentes(std::string_view ruta) {
    std::vector<Componente> lista;
    std::optional<Componente> prefijo = leer_prefijo(ruta);
    if (prefijo) lista.push_back(*prefijo);
    // Every prefix but a bare drive implies the root.
    bool raiz = (prefijo && prefijo->clase != Clase::Disco) || (!ruta.empty() && es_separador(ruta[0]));
    if (raiz) lista.push_back({Clase::Raiz});
    for (bool primero = true; !ruta.empty(); primero = false) {
        std::string_view nombre = tomar_nombre(ruta);
        if (nombre == ".") {
            if (primero && !raiz) lista.push_back({Clase::Actual});
        } else if (!nombre.empty()) {
            lista.push_back({Clase::Nombre, 0, nombre});
        }
    }
    return lista;
}

}  // namespace

std::string unir(std::string_view base, std::string_view relativa) {
    std::string ruta(base);
    if (!base.empty() && !es_separador(base.back())) ruta += '\\';
    ruta += relativa;
    return ruta;
}

bool ruta_empieza_con(std::string_view ruta, std::string_view base) {
    std::vector<Componente> r = componentes(ruta);
    std::vector<Componente> b = componentes(base);
    // The size test comes first because std::equal reads as many components from r as b holds. An
    // empty base has none, so it matches every path.
    return b.size() <= r.size() && std::equal(b.begin(), b.end(), r.begin());
}

bool ruta_es_igual(std::string_view a, std::string_view b) { return componentes(a) == componentes(b); }

bool ruta_tiene_padre(std::string_view ruta) {
    std::vector<Componente> lista = componentes(ruta);
    return !lista.empty() && (lista.back().clase == Clase::Actual || lista.back().clase == Clase::Nombre);
}

// A separator at the end counts as standing before an empty last component: "C:\a\" gives "C:\a".
// A root gives itself back, so a loop that climbs must stop by ruta_tiene_padre.
std::string_view carpeta_de(std::string_view ruta) {
    std::size_t fin = ruta.size();
    while (fin > 0 && !es_separador(ruta[fin - 1])) --fin;  // the last component
    if (fin == 0) return {};
    while (fin > 0 && es_separador(ruta[fin - 1])) --fin;
    // "C:", "\\?\C:" or nothing before it: the separator is the root's.
    if (fin == 0 || ruta[fin - 1] == ':') return ruta.substr(0, fin + 1);
    return ruta.substr(0, fin);
}

std::wstring_view sin_separador_final(std::wstring_view ruta) {
    std::size_t fin = ruta.size();
    while (fin > 1 && (ruta[fin - 1] == L'\\' || ruta[fin - 1] == L'/')) --fin;
    // "C:\" and "\\?\C:\": the separator is the root's.
    if (fin < ruta.size() && ruta[fin - 1] == L':') ++fin;
    return ruta.substr(0, fin);
}

std::optional<std::string> defecto_de_carpeta(std::string_view carpeta) {
    const std::string texto(carpeta);
    if (empieza_con_unidad(carpeta) && carpeta.size() > 2 && !es_separador(carpeta[2])) {
        return "la carpeta " + texto + " no es una ruta completa: falta \\ tras la unidad (ej. " + texto.substr(0, 2) +
               "\\" + texto.substr(2) + ")";
    }
    const std::size_t abre = carpeta.find('%');
    const std::size_t cierra = abre == std::string_view::npos ? abre : carpeta.find('%', abre + 1);
    // In "%TEMP%\x" the signs stand at 0 and 5, and the message quotes those 6 characters. A lone
    // "%" is an ordinary character in a folder name and passes.
    if (cierra != std::string_view::npos && cierra > abre + 1) {
        return "la carpeta " + texto + " tiene una variable de entorno sin expandir (" +
               texto.substr(abre, cierra - abre + 1) + ")";
    }
    return std::nullopt;
}

}  // namespace tendora

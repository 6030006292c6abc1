/*
 * Turns archive entry names into component lists relative to a destination folder, or refuses them
 * with a message. A single name goes through checks on its whole text first, then is split at both
 * separators, with "." and ".." resolved and the other components tested for forms Windows would
 * read differently. A list of names is judged one by one, then compared through case-folded keys,
 * which reveal repeated files and files standing where a folder is needed. The first defect found
 * ends the judgement, and no state is kept between calls.
 */
#include "zip/nombre.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <optional>

#include "texto/texto.hpp"

namespace tendora::zip {
namespace {

constexpr std::string_view PREFIJO_PROPIO = ".tendora-";

bool es_separador(char c) { return c == '/' || c == '\\'; }

// The cast matters where char is signed: bytes of multi-byte UTF-8 characters would be negative
// there and count as control characters.
bool es_control(char c) { return static_cast<unsigned char>(c) < 0x20; }

bool es_letra_ascii(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool es_digito(char c) { return c >= '0' && c <= '9'; }

Fallo rechazo(std::string_view nombre, const std::string& porque) {
    return Fallo("la entrada " + nombre_visible(nombre) + " " + porque, Origen::Zip);
}

// Windows opens these as devices whatever the extension or trailing blanks, in any case;
// the superscript digits are matched too (UTF-8, upper-cased ASCII around them).
bool es_dispositivo(std::string_view componente) {
    // clang-format off
    static constexpr std::array<std::string_view, 30> RESERVADOS = {
        "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$",
        "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
        "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
        "COM\xC2\xB9", "COM\xC2\xB2", "COM\xC2\xB3", "LPT\xC2\xB9", "LPT\xC2\xB2", "LPT\xC2\xB3",
    };
    // clang-format on
    std::string_view base = componente.substr(0, componente.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    // Both "com1.txt" and "COM1 .log" arrive here reduced to their device part and compare as
    // "COM1".
    const std::string mayus = mayusculas_ascii(base);
    return std::find(RESERVADOS.begin(), RESERVADOS.end(), mayus) != RESERVADOS.end();
}

// "NAME~N" before the first dot: with 8.3 names enabled it may be another file's alias
// (TENDOR~1.EXE for Tendora.exe), so writing it could overwrite that file.
bool parece_nombre_corto(std::string_view componente) {
    std::string_view base = componente.substr(0, componente.find('.'));
    std::size_t digitos = 0;
    while (digitos < base.size() && es_digito(base[base.size() - 1 - digitos])) ++digitos;
    // For "TENDOR~1.EXE" the base is "TENDOR~1", one digit is counted and the character before it
    // is the tilde. The size comparison keeps the index in range when the base is all digits, as
    // in "2024.txt".
    return digitos > 0 && digitos < base.size() && base[base.size() - 1 - digitos] == '~';
}

// What is wrong with the characters of the whole name, if anything.
std::optional<std::string> defecto_de_caracteres(std::string_view nombre) {
    if (nombre.find('\0') != std::string_view::npos) return "contiene un carácter NUL";
    // Conversion to UTF-16 replaces ill-formed sequences, so a name that doesn't survive the round
    // trip unchanged wasn't valid UTF-8.
    if (a_utf8(a_utf16(nombre)) != nombre) return "no tiene un nombre UTF-8 válido";
    if (std::any_of(nombre.begin(), nombre.end(), es_control)) return "contiene un carácter de control";
    // Tested before the single separator below, which would otherwise report "\\server\x" as
    // merely absolute.
    if (nombre.size() >= 2 && es_separador(nombre[0]) && es_separador(nombre[1])) {
        return "es una ruta de red o de dispositivo";
    }
    // Indexing the first character relies on juzgar_nombre having refused the empty name already.
    if (es_separador(nombre[0])) return "es una ruta absoluta";
    // Comes before the general colon test so that "C:x" gets the more precise message.
    if (nombre.size() >= 2 && es_letra_ascii(nombre[0]) && nombre[1] == ':') {
        return "lleva una letra de unidad";
    }
    if (nombre.find(':') != std::string_view::npos) {
        return "contiene ':', que en Windows abre un flujo de datos alternativo";
    }
    if (auto i = nombre.find_first_of("<>\"|?*"); i != std::string_view::npos) {
        return std::string("contiene el carácter no admitido ") + nombre[i];
    }
    return std::nullopt;
}

// What is wrong with one component other than "." and "..", if anything.
std::optional<std::string> defecto_de_componente(std::string_view c) {
    // Arises from doubled separators, as in "a//b"; the single separator ending a folder name is
    // removed before the split.
    if (c.empty()) return "tiene un componente vacío";
    if (c.back() == '.' || c.back() == ' ') {
        return "tiene un componente que termina en punto o espacio, que Windows recorta";
    }
    if (es_dispositivo(c)) return "usa el nombre reservado de dispositivo " + std::string(c);
    if (parece_nombre_corto(c)) return "tiene un componente con forma de nombre corto 8.3";
    // The installer's own files in the folder (the swap's journal, its temporary names, the
    // record of what is installed) carry this prefix: no entry may pass for one of them.
    if (mayusculas_ascii(c.substr(0, PREFIJO_PROPIO.size())) == mayusculas_ascii(PREFIJO_PROPIO)) {
        return "empieza por " + std::string(PREFIJO_PROPIO) + ", que el instalador reserva para sus propios archivos";
    }
    return std::nullopt;
}

// The key under which Windows finds a path: ASCII letters folded, "/" between names.
std::string clave_de(const std::vector<std::string>& componentes, std::size_t cuantos) {
    // Components can't contain a separator, so joining them with "/" is unambiguous. Only ASCII
    // case is folded: "Docs/A.txt" and "docs\a.TXT" share the key "DOCS/A.TXT", while "é" and "É"
    // stay different.
    std::string clave;
    for (std::size_t i = 0; i < cuantos; ++i) {
        if (i > 0) clave += '/';
        clave += mayusculas_ascii(componentes[i]);
    }
    return clave;
}

}  // namespace

std::string nombre_visible(std::string_view nombre) {
    std::string texto = a_utf8(a_utf16(nombre));
    std::string visible;
    visible.reserve(texto.size());
    // Control characters are single bytes in UTF-8, so a bytewise replacement can't split a longer
    // character. The replacement takes three bytes, so the text may outgrow the reserved size.
    for (char c : texto) visible += es_control(c) ? std::string_view("\xEF\xBF\xBD") : std::string_view(&c, 1);
    return visible;
}

Resultado<RutaEntrada> juzgar_nombre(std::string_view nombre) {
    if (nombre.empty()) return Fallo("una entrada tiene el nombre vacío", Origen::Zip);
    if (auto defecto = defecto_de_caracteres(nombre)) return rechazo(nombre, *defecto);

    RutaEntrada ruta;
    ruta.carpeta = es_separador(nombre.back());
    // Removes just one separator, so "a//" still leaves an empty component to be refused.
    std::string_view resto = ruta.carpeta ? nombre.substr(0, nombre.size() - 1) : nombre;
    while (true) {
        // npos is the largest size_t, so the minimum is the nearer separator, or npos when neither
        // is left and this is the last component.
        const std::size_t fin = std::min(resto.find('/'), resto.find('\\'));
        const std::string_view c = resto.substr(0, fin);
        if (c == "..") {
            // Checked at each step, not on the final result: "a/../b" resolves to "b", but
            // "../a/b" is refused at its first component.
            if (ruta.componentes.empty()) return rechazo(nombre, "sube por encima de la carpeta de destino");
            ruta.componentes.pop_back();
        } else if (c != ".") {
            if (auto defecto = defecto_de_componente(c)) return rechazo(nombre, *defecto);
            ruta.componentes.emplace_back(c);
        }
        if (fin == std::string_view::npos) break;
        resto.remove_prefix(fin + 1);
    }
    // Reached by names such as "." or "a/..", which resolve to the destination itself. Refusing
    // them also guarantees the last component that juzgar_nombres relies on.
    if (ruta.componentes.empty()) return rechazo(nombre, "no nombra nada dentro de la carpeta de destino");
    return ruta;
}

Resultado<std::vector<RutaEntrada>> juzgar_nombres(const std::vector<std::string>& nombres) {
    std::vector<RutaEntrada> rutas;
    rutas.reserve(nombres.size());
    // The mapped views point into `nombres`, which outlives both maps.
    std::map<std::string, std::string_view> archivos;  // key -> the name that claimed it
    std::map<std::string, std::string_view> carpetas;
    for (const std::string& nombre : nombres) {
        auto juicio = juzgar_nombre(nombre);
        if (!juicio) return std::move(juicio).fallo();
        const auto& c = juicio.valor().componentes;
        // A file's last component is not a folder: "a/b/c.txt" claims the folders "A" and "A/B",
        // and so does the folder entry "a/b/".
        const std::size_t ultima = juicio.valor().carpeta ? c.size() : c.size() - 1;
        // Repeated folders are fine; emplace keeps the first name that claimed the key, for use in
        // the message.
        for (std::size_t i = 1; i <= ultima; ++i) carpetas.emplace(clave_de(c, i), nombre);
        if (!juicio.valor().carpeta) {
            const auto [otro, nuevo] = archivos.emplace(clave_de(c, c.size()), nombre);
            if (!nuevo) return rechazo(nombre, "repite el archivo de la entrada " + nombre_visible(otro->second));
        }
        rutas.push_back(std::move(juicio).valor());
    }
    // Waits until all names are in, because the file "a" may come before or after "a/b".
    for (const auto& [clave, nombre] : archivos) {
        if (auto carpeta = carpetas.find(clave); carpeta != carpetas.end()) {
            return rechazo(
                nombre, "es un archivo, y la entrada " + nombre_visible(carpeta->second) + " lo necesita como carpeta");
        }
    }
    return rutas;
}

}  // namespace tendora::zip

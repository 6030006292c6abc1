#include "args/args.hpp"

#include <cstddef>
#include <span>

#include "texto/texto.hpp"

namespace tendora {
namespace {

bool es_separador(char16_t c) { return c == u' ' || c == u'\t'; }

// The program name follows simpler rules: no backslash escapes; a leading quote runs
// to the next quote, anything else to the first blank. Returns where the rest begins.
std::size_t leer_programa(std::u16string_view linea, std::u16string& programa) {
    if (linea.starts_with(u'"')) {
        std::size_t cierre = linea.find(u'"', 1);
        // Without a closing quote the rest of the line is the program name and no arguments
        // remain.
        if (cierre == std::u16string_view::npos) cierre = linea.size();
        programa = linea.substr(1, cierre - 1);
        return cierre < linea.size() ? cierre + 1 : cierre;
    }
    std::size_t fin = linea.find_first_of(u" \t");
    if (fin == std::u16string_view::npos) fin = linea.size();
    programa = linea.substr(0, fin);
    return fin;
}

// One argument starting at `i` (not a blank); leaves `i` just after it.
std::u16string leer_argumento(std::u16string_view linea, std::size_t& i) {
    std::u16string argumento;
    bool entre_comillas = false;
    while (i < linea.size()) {
        std::size_t barras = 0;
        for (; i < linea.size() && linea[i] == u'\\'; ++i) ++barras;
        if (i < linea.size() && linea[i] == u'"') {
            argumento.append(barras / 2, u'\\');
            bool literal = barras % 2 == 1;
            // Inside quotes a doubled quote is one literal quote and quoting goes on: "a""b" reads
            // as a"b.
            bool doble = entre_comillas && i + 1 < linea.size() && linea[i + 1] == u'"';
            if (literal || doble) {
                argumento += u'"';
                i += literal ? 1 : 2;
            } else {
                entre_comillas = !entre_comillas;
                ++i;
            }
            continue;
        }
        argumento.append(barras, u'\\');
        // The pending backslashes are already appended, so a run at the end of the line is kept
        // whole.
        if (i == linea.size() || (!entre_comillas && es_separador(linea[i]))) break;
        argumento += linea[i++];
    }
    return argumento;
}

// The option's name: leading "/" and "-" removed, ASCII letters upper-cased.
std::string normalizar(std::string_view argumento) {
    std::size_t inicio = argumento.find_first_not_of("/-");
    // Only leading marks go, so --dry-run becomes DRY-RUN; an argument made only of marks gives an
    // empty name, which matches no option.
    return mayusculas_ascii(inicio == std::string_view::npos ? std::string_view() : argumento.substr(inicio));
}

// The first "=" ends the option's name, so later ones stay in the value.
std::string_view valor_tras_igual(std::string_view argumento) { return argumento.substr(argumento.find('=') + 1); }

// D= takes the rest of the line: paths with spaces typed without quotes were split
// apart and are joined again here.
std::optional<std::string> carpeta_de(std::string_view argumento, std::span<const std::string> siguientes) {
    std::string valor(valor_tras_igual(argumento));
    for (const std::string& s : siguientes) {
        valor += ' ';
        valor += s;
    }
    std::string_view limpio = quitar_comillas(recortar_blancos(valor));
    if (limpio.empty()) return std::nullopt;
    return std::string(limpio);
}

bool* campo_de_palabra(Argumentos& a, std::string_view nombre) {
    struct Palabra {
        std::string_view nombre;
        bool Argumentos::*campo;
    };
    static constexpr Palabra PALABRAS[] = {
        {"S", &Argumentos::silencioso},
        {"P", &Argumentos::pasivo},
        {"R", &Argumentos::reiniciar},
        {"NS", &Argumentos::sin_accesos},
        {"UNINSTALL", &Argumentos::desinstalar},
        {"U", &Argumentos::desinstalar},
        {"SIMULACION", &Argumentos::simulacion},
        {"DRY-RUN", &Argumentos::simulacion},
        {"PERMITIR-ANTERIOR", &Argumentos::permitir_anterior},
        {"ALLOW-DOWNGRADE", &Argumentos::permitir_anterior},
        {"BORRARDATOS", &Argumentos::borrar_datos},
    };
    for (const Palabra& p : PALABRAS) {
        if (p.nombre == nombre) return &(a.*p.campo);
    }
    return nullptr;
}

}  // namespace

std::vector<std::u16string> partir_linea_comandos(std::u16string_view linea) {
    std::vector<std::u16string> partes(1);
    std::size_t i = leer_programa(linea, partes.front());
    while (true) {
        while (i < linea.size() && es_separador(linea[i])) ++i;
        // Checked after the blanks are skipped, so trailing blanks add no empty argument, while a
        // quoted "" still does.
        if (i == linea.size()) return partes;
        partes.push_back(leer_argumento(linea, i));
    }
}

Argumentos interpretar_argumentos(const std::vector<std::string>& argumentos) {
    Argumentos a;
    for (std::size_t i = 0; i < argumentos.size(); ++i) {
        const std::string& tecleado = argumentos[i];
        std::string nombre = normalizar(tecleado);
        if (nombre.starts_with("D=")) {
            a.carpeta = carpeta_de(tecleado, std::span(argumentos).subspan(i + 1));
            // Everything after D= already belongs to the folder, so other options must come before
            // it: in D=C:\App /S the /S is part of the path.
            break;
        }
        if (nombre.starts_with("FROMTEMP=")) {
            a.desde_temp = std::string(quitar_comillas(valor_tras_igual(tecleado)));
        } else if (bool* campo = campo_de_palabra(a, nombre)) {
            *campo = true;
        } else {
            a.otros.push_back(tecleado);
        }
    }
    // Done after the loop so that the order of the options does not matter.
    if (a.silencioso || a.pasivo) a.sin_accesos = true;
    return a;
}

Argumentos argumentos_de_linea(std::u16string_view linea) {
    std::vector<std::u16string> partes = partir_linea_comandos(linea);
    std::vector<std::string> argumentos;
    // The subtraction cannot wrap: even an empty line yields one part, the program name.
    argumentos.reserve(partes.size() - 1);
    for (std::size_t i = 1; i < partes.size(); ++i) argumentos.push_back(a_utf8(partes[i]));
    return interpretar_argumentos(argumentos);
}

}  // namespace tendora

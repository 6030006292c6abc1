#include "args/linea.hpp"

namespace tendora {
namespace {

// Backslashes are literal except in a run that ends at a double quote: there the run is
// doubled and the quote escaped, or (at the closing quote) just doubled.
void anadir_argumento(std::string& linea, std::string_view argumento) {
    const bool entre_comillas = argumento.empty() || argumento.find_first_of(" \t") != std::string_view::npos;
    if (entre_comillas) linea += '"';
    std::size_t barras = 0;
    for (char c : argumento) {
        if (c == '"') linea.append(barras + 1, '\\');
        barras = c == '\\' ? barras + 1 : 0;
        linea += c;
    }
    if (entre_comillas) {
        linea.append(barras, '\\');
        linea += '"';
    }
}

}  // namespace

// A path cannot hold a double quote, and the first word of a command line is read up to
// the next quote without escapes, so the program needs no escaping.
std::string linea_de_ordenes(std::string_view programa, const std::vector<std::string>& argumentos) {
    std::string linea(1, '"');
    linea.append(programa).push_back('"');
    for (const std::string& argumento : argumentos) {
        linea += ' ';
        anadir_argumento(linea, argumento);
    }
    return linea;
}

}  // namespace tendora

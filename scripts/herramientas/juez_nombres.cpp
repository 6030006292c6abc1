// The installer's judgement of entry names, for the packager on the build host: names on
// standard input, each ended by a NUL; exit 1 with the reason on standard error when the
// installer would refuse any of them, alone or together.
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "zip/nombre.hpp"

int main() {
    const std::string entrada{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    std::vector<std::string> nombres;
    for (std::size_t inicio = 0; inicio < entrada.size();) {
        const std::size_t fin = entrada.find('\0', inicio);
        if (fin == std::string::npos) {
            nombres.push_back(entrada.substr(inicio));
            break;
        }
        nombres.push_back(entrada.substr(inicio, fin - inicio));
        inicio = fin + 1;
    }
    auto juicio = tendora::zip::juzgar_nombres(nombres);
    if (!juicio) {
        std::cerr << juicio.fallo().texto_completo() << '\n';
        return 1;
    }
    return 0;
}

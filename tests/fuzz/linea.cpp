// The command line: any text is read into options without harm, and any list of
// arguments quoted for the application comes back whole through the splitter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "args/args.hpp"
#include "args/linea.hpp"
#include "texto/texto.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    const std::string_view texto(reinterpret_cast<const char*>(datos), largo);
    (void)tendora::argumentos_de_linea(tendora::a_utf16(texto));

    // A command line cannot hold NUL; the rest must survive quoting and splitting.
    if (texto.find('\0') != std::string_view::npos || tendora::a_utf8(tendora::a_utf16(texto)) != texto) return 0;
    std::vector<std::string> argumentos;
    for (std::size_t inicio = 0;;) {
        const std::size_t fin = texto.find('\n', inicio);
        argumentos.emplace_back(texto.substr(inicio, fin - inicio));
        if (fin == std::string_view::npos) break;
        inicio = fin + 1;
    }
    const auto partes = tendora::partir_linea_comandos(
        tendora::a_utf16(tendora::linea_de_ordenes("C:\\Tendora\\Tendora.exe", argumentos)));
    if (partes.size() != argumentos.size() + 1) std::abort();
    for (std::size_t i = 0; i < argumentos.size(); ++i) {
        if (tendora::a_utf8(partes[i + 1]) != argumentos[i]) std::abort();
    }
    return 0;
}

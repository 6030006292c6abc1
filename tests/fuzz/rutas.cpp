// Path comparison, joining and the judgement of folder texts, with the properties that
// must hold whatever the text: a path equals and starts with itself, equal paths start
// with each other, a joined path starts with its base.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rutas/ruta.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    const std::string_view todo(reinterpret_cast<const char*>(datos), largo);
    const std::size_t corte = todo.find('\n');
    const std::string_view a = todo.substr(0, corte);
    const std::string_view b = corte == std::string_view::npos ? std::string_view() : todo.substr(corte + 1);
    using namespace tendora;
    if (!ruta_es_igual(a, a) || !ruta_empieza_con(a, a)) std::abort();
    if (ruta_es_igual(a, b) != ruta_es_igual(b, a)) std::abort();
    if (ruta_es_igual(a, b) && !(ruta_empieza_con(a, b) && ruta_empieza_con(b, a))) std::abort();
    (void)ruta_tiene_padre(a);
    (void)defecto_de_carpeta(a);
    const std::string unida = unir(a, "Tendora");
    if (ruta_tiene_padre(a) && !ruta_empieza_con(unida, a)) std::abort();
    return 0;
}

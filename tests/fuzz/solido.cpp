// The solid payload's reader on any bytes: open, then decode every entry in order and the
// end, each held to its index entry.
#include <cstddef>
#include <cstdint>
#include <span>

#include "solido/solido.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    using namespace tendora::solido;
    auto archivo = abrir(std::span(datos, largo));
    if (!archivo) return 0;
    Lector lector(archivo.valor());
    for (std::size_t i = 0; i < archivo.valor().entradas.size(); ++i) {
        if (!lector.extraer(i, [](std::span<const std::uint8_t>) -> tendora::Resultado<> { return {}; })) return 0;
    }
    (void)lector.terminar();
    return 0;
}

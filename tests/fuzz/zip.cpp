// The ZIP reader on any bytes: open, list, judge every name, decode every entry by its
// method, holding each to its declared size and CRC.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "zip/nombre.hpp"
#include "zip/zip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    using namespace tendora::zip;
    auto archivo = abrir(std::span(datos, largo));
    if (!archivo) return 0;
    std::vector<std::string> nombres;
    for (const Entrada& e : archivo.valor().entradas) {
        nombres.push_back(e.nombre);
        (void)nombre_visible(e.nombre);
        // A small input may declare a huge entry: stop a run's output at 64 MiB.
        std::uint64_t producidos = 0;
        (void)extraer(archivo.valor(), e, [&](std::span<const std::uint8_t> bloque) -> tendora::Resultado<> {
            producidos += bloque.size();
            if (producidos > (std::uint64_t{64} << 20)) return tendora::Fallo("basta");
            return {};
        });
    }
    (void)juzgar_nombres(nombres);
    return 0;
}

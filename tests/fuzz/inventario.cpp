// The record of an install, read from the install folder, where anything may have been
// written: whatever the text, a record read back from its own writing is the same record,
// and a version keeps nothing of its own record to remove.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "inventario/inventario.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    using namespace tendora;
    const auto inventario = leer_inventario(std::string_view(reinterpret_cast<const char*>(datos), largo));
    if (!inventario) return 0;
    if (leer_inventario(escribir_inventario(*inventario)) != inventario) std::abort();
    std::vector<zip::RutaEntrada> rutas;
    for (const EntradaInventario& e : inventario->entradas) {
        auto ruta = zip::juzgar_nombre(e.relativa);
        if (!ruta) std::abort();
        rutas.push_back(std::move(ruta).valor());
    }
    if (!sobrantes(*inventario, rutas).empty()) std::abort();
    return 0;
}

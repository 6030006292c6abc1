// %NAME% expansion: one pass, unknown names kept as written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rutas/expansion.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    const std::string_view texto(reinterpret_cast<const char*>(datos), largo);
    const auto buscar = [](std::string_view nombre) -> std::optional<std::string> {
        if (nombre == "A") return std::string("%A%");  // inserted text is never scanned again
        if (nombre == "VACIA") return std::string();
        if (nombre.size() == 1) return std::string(nombre) + std::string(nombre);
        return std::nullopt;
    };
    const std::string expandido = tendora::expandir_variables(texto, buscar);
    // Without a known name the text comes back as it was.
    if (expandido != texto && texto.find('%') == std::string_view::npos) std::abort();
    if (tendora::expandir_variables(texto, [](std::string_view) { return std::nullopt; }) != texto) std::abort();
    return 0;
}

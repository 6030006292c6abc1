// Versions read from text that comes from the registry or the install folder: whatever the
// text, a version read back from its own spelling is the same version, and only a folder
// named by a version is passed over by its name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "version/version.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    using namespace tendora;
    const std::string_view carpeta(reinterpret_cast<const char*>(datos), largo);
    const auto v = version_de_carpeta(carpeta);
    if (anterior_a_la_minima(carpeta) && !v) std::abort();
    if (v && version_de_carpeta("C:\\x\\" + texto_version(*v)) != v) std::abort();
    // A folder's version is a product's version too, and reads back from its own spelling.
    const auto leida = leer_version(carpeta);
    if (v && carpeta.find_first_of("\\/") == std::string_view::npos && leida != v) std::abort();
    if (leida && leer_version(texto_version(*leida)) != leida) std::abort();
    return 0;
}

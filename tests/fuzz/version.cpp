// The loader's reading of a version folder's name, which comes from the registry: whatever
// the text, a version read back from its own spelling is the same version, and only a
// folder named by a version is passed over by its name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "marco/version.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    using namespace tendora::marco;
    const std::string_view carpeta(reinterpret_cast<const char*>(datos), largo);
    const auto v = version_de_carpeta(carpeta);
    if (anterior_a_la_minima(carpeta) && !v) std::abort();
    if (v && version_de_carpeta("C:\\x\\" + texto_version(*v)) != v) std::abort();
    return 0;
}

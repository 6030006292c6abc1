// The web view's navigations and the Origin fields, judged by the page's origin rule: whatever
// the text, what the rule takes for the page's origin is the page's host and port as a
// browser reads them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "marco/politica.hpp"
#include "sitio.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    if (largo < 2) return 0;
    // The first two bytes choose the port, so that ports of every length are met.
    const int puerto = datos[0] << 8 | datos[1];
    const std::string_view url(reinterpret_cast<const char*>(datos + 2), largo - 2);
    if (tendora::marco::en_origen_local(url, puerto) && !prueba::del_sitio(url, "127.0.0.1:" + std::to_string(puerto)))
        std::abort();
    return 0;
}

// The bridge's request bodies as the shell reads them: the invocation record and the
// check for an argument holding a key twice, which is judged on the text because a JSON
// parser keeps only the last of them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "marco/protocolo.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    using namespace tendora::marco;
    const std::string_view cuerpo(reinterpret_cast<const char*>(datos), largo);
    (void)leer_invocacion(cuerpo);
    (void)argumento_con_clave_repetida(cuerpo);
    // Written out again by the parser, no object can hold a key twice.
    const Json leido = Json::parse(cuerpo, nullptr, false);
    if (!leido.is_discarded() && argumento_con_clave_repetida(leido.dump())) std::abort();
    return 0;
}

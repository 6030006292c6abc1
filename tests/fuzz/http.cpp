// Requests as the page's server reads them from whatever a connection sent: never more
// than what arrived, nothing past the limits, and the same answer for the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "marco/http.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    using namespace tendora::marco::http;
    using Estado = Lectura::Estado;
    const std::string_view recibido(reinterpret_cast<const char*>(datos), largo);
    // A small limit too, so bodies past it are reached without megabytes of input.
    for (const std::size_t maximo : {CUERPO_MAXIMO, std::size_t{16}}) {
        const Lectura l = leer_peticion(recibido, maximo);
        switch (l.estado) {
            case Estado::falta:
                if (largo >= CABEZA_MAXIMA + maximo + 4) std::abort();
                break;
            case Estado::rechazada:
                if (l.codigo != 400 && l.codigo != 413 && l.codigo != 431) std::abort();
                break;
            case Estado::lista: {
                if (l.consumidos > largo || l.peticion.cuerpo.size() > maximo) std::abort();
                if (l.peticion.ruta.empty() || l.peticion.ruta[0] != '/') std::abort();
                // The request alone reads the same; one byte less is not whole yet.
                const Lectura sola = leer_peticion(recibido.substr(0, l.consumidos), maximo);
                if (sola.estado != Estado::lista || sola.consumidos != l.consumidos) std::abort();
                if (leer_peticion(recibido.substr(0, l.consumidos - 1), maximo).estado != Estado::falta) std::abort();
                break;
            }
        }
    }
    return 0;
}

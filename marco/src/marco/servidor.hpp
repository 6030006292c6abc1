// The page's server: HTTP on 127.0.0.1 only, at a port the system picks.
#pragma once

#include <memory>

#include "fallo/fallo.hpp"
#include "marco/estado.hpp"

namespace tendora::marco {

class Servidor {
public:
    // Listening once this returns; sets e.puerto. `e` must outlive the server.
    static Resultado<std::unique_ptr<Servidor>> iniciar(Estado& e);
    // Stops accepting and waits until every connection has ended (call terminar first, or
    // open event streams keep it waiting).
    ~Servidor();

    Servidor(const Servidor&) = delete;
    Servidor& operator=(const Servidor&) = delete;

private:
    struct Interno;
    explicit Servidor(std::unique_ptr<Interno> interno);
    std::unique_ptr<Interno> interno_;
};

}  // namespace tendora::marco

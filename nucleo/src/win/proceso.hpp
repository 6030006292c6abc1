// Starting another program, with the handles it may inherit stated by the caller.
#pragma once

#include <string>

#include "fallo/fallo.hpp"
#include "win/recurso.hpp"

namespace tendora::win {

enum class Herencia {
    // Nothing of ours, the standard handles least of all.
    Ninguna,
    // Every inheritable handle of ours, and our standard handles as its own.
    Heredables,
};

// Starts `programa` (named outright: no search path, no shell) with the whole command line
// `linea`, in `carpeta`; does not wait. On failure, the system's error.
Resultado<Proceso> iniciar_proceso(const std::wstring& programa, std::wstring linea, const std::wstring& carpeta,
                                   Herencia herencia);

}  // namespace tendora::win

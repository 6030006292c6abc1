// The install engine: one whole installation into one folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "args/args.hpp"
#include "fallo/fallo.hpp"

namespace tendora {

struct Informe {
    std::string carpeta;                    // as chosen, not normalised
    std::uint64_t archivos = 0;             // entries of the payload; 0 in a dry run
    std::uint64_t instancias_cerradas = 0;  // 0 in a dry run
    bool acceso_escritorio = false;         // written in this run
    bool acceso_menu = false;               // written in this run
    bool webview2 = false;
};

// Receives each stage's progress text, synchronously, on the engine's thread.
using Progreso = std::function<void(std::string_view texto)>;

Resultado<Informe> instalar(const Argumentos& argumentos, const Progreso& progreso);

}  // namespace tendora

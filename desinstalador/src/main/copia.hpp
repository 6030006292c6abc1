// A program cannot delete its own running file, so the uninstaller works from a copy of
// itself in the temporary folder, which leaves nothing behind when it ends. Windows only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fallo/fallo.hpp"

namespace tendora {

// The folder this executable runs from.
Resultado<std::string> carpeta_propia();

// Copies this executable into the temporary folder and starts the copy with `argumentos`;
// the copy's file is deleted as soon as the copy ends.
Resultado<> seguir_desde_copia(const std::vector<std::string>& argumentos);

// In the copy: waits (at most 30 s) for the uninstaller of `carpeta` that started it to
// end, so that its file can go too. Nothing to wait for when another program started it.
void esperar_al_original(std::string_view carpeta);

}  // namespace tendora

// A program cannot delete its own running file, so the uninstaller works from a copy of
// itself in the temporary folder, which leaves nothing behind when it ends. Windows only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fallo/fallo.hpp"
#include "win/recurso.hpp"

namespace tendora {

// The folder this executable runs from.
Resultado<std::string> carpeta_propia();

// Copies this executable into the temporary folder and starts the copy with `argumentos`;
// the copy's file is deleted as soon as the copy ends.
Resultado<win::Proceso> seguir_desde_copia(const std::vector<std::string>& argumentos);

// In the original: waits for the copy and returns the exit code the copy answered with
// (below), or the copy's own when it ended without answering.
int esperar_a_la_copia(const win::Proceso& copia);

// In the copy: the uninstaller of the folder that started it and waits for its result, which
// is what its caller (Apps and Features, a fleet tool) reads. None when another program
// started the copy.
class Original {
public:
    explicit Original(std::string_view carpeta);
    // Ends the original with `codigo` as its exit code and waits for it to go, so that its
    // file can be removed; returns `codigo`. Only the first answer counts.
    int responder(int codigo);

private:
    win::ObjetoNucleo proceso_;
};

}  // namespace tendora

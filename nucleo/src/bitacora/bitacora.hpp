// The setup log: every report line goes to "tendora-setup.log" in the user's temporary
// folder and to standard output. Never fails for its caller.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace tendora {

void bitacora(std::string_view mensaje) noexcept;

// A program's entry as a noexcept edge: what `cuerpo` throws becomes one "ERROR: fallo
// interno del <programa>" line and the exit code `codigo_fallo`.
template <class Cuerpo>
int sin_excepciones(std::string_view programa, int codigo_fallo, const Cuerpo& cuerpo) noexcept {
    const std::string interno = "ERROR: fallo interno del " + std::string(programa);
    try {
        return cuerpo();
    } catch (const std::exception& e) {
        bitacora(interno + ": " + e.what());
    } catch (...) {
        bitacora(interno);
    }
    return codigo_fallo;
}

}  // namespace tendora

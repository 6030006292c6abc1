// The browser window that shows the page, when the shell started a browser for it.
#pragma once

#include "marco/estado.hpp"

namespace tendora::marco {

// Both do nothing when no browser was started or it has gone.
void minimizar_navegador(Estado& e);
void cerrar_navegador(Estado& e);

}  // namespace tendora::marco

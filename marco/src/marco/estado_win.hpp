// The part of the run's shared state that only Windows has: the loop's window, its web
// view and the event that wakes the loop.
#pragma once

#include <windows.h>

#include "marco/estado.hpp"
#include "marco/vista.hpp"
#include "win/recurso.hpp"

namespace tendora::marco {

struct EstadoWin {
    win::ObjetoNucleo despertar;  // auto-reset event: the loop has something new to look at; any thread
    HWND ventana = nullptr;       // the loop's thread only, as the view
    VistaPropia vista;
};

// Event-loop thread. Milliseconds until the page's load would time out; INFINITE while
// nothing is due.
DWORD espera_maxima(Estado& e);

}  // namespace tendora::marco

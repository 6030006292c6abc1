// The part of the run's shared state that only Windows has: the loop's window, its web
// view and the event that wakes the loop.
#pragma once

#include <windows.h>

#include "fallo/fallo.hpp"
#include "marco/estado.hpp"
#include "marco/vista.hpp"
#include "win/recurso.hpp"

namespace tendora::marco {

struct EstadoWin {
    win::ObjetoNucleo despertar;  // auto-reset event, set by Estado::avisar_al_bucle
    HWND ventana = nullptr;       // the loop's thread only, as the view
    VistaPropia vista;
};

// The run's state, its loop woken through the event.
Resultado<std::shared_ptr<Estado>> crear_estado(const Configuracion& configuracion, Manejador manejador,
                                                std::string secreto);

}  // namespace tendora::marco

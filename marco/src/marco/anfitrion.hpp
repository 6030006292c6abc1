// The native window the page lives in.
#pragma once

#include <windows.h>

#include <memory>

#include "fallo/fallo.hpp"
#include "marco/estado.hpp"
#include "win/recurso.hpp"

namespace tendora::marco {

// The page's own background, so that nothing flashes white before it paints.
inline constexpr COLORREF COLOR_FONDO = RGB(0xF4, 0xED, 0xE1);

// The window and the icons it shows (the window goes first).
struct Anfitrion {
    win::Icono icono_grande;
    win::Icono icono_pequeno;
    win::Ventana ventana;
};

// Created hidden, without the system's frame but with its shadow, at the configured size in
// logical pixels scaled to the monitor, centred on the work area of the monitor under the
// mouse pointer. Neither resizable nor maximizable; minimizable and closable (a close asks
// the run to end). Its messages act on `e`, which must outlive it. Event-loop thread.
Resultado<std::unique_ptr<Anfitrion>> crear_anfitrion(Estado& e);

}  // namespace tendora::marco

/*
 * Empties the calling thread's message queue without blocking and reports a quit found on the way.
 */
#include "marco/mensajes.hpp"

#include <windows.h>

namespace tendora::marco {

std::optional<int> bombear_mensajes() {
    std::optional<int> salida;
    MSG mensaje;
    while (PeekMessageW(&mensaje, nullptr, 0, 0, PM_REMOVE)) {
        if (mensaje.message == WM_QUIT) {
            salida = static_cast<int>(mensaje.wParam);
            // Messages behind the quit are still dispatched.
            continue;
        }
        TranslateMessage(&mensaje);
        DispatchMessageW(&mensaje);
    }
    return salida;
}

}  // namespace tendora::marco

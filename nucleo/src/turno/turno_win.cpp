/*
 * Opens or creates the session's named mutex, then waits on it; the handle travels out in the
 * returned owner.
 */
#include "turno/turno.hpp"

#include <windows.h>

namespace tendora {

Resultado<std::optional<win::ObjetoNucleo>> esperar_turno(std::chrono::milliseconds espera) {
    // FALSE asks for no ownership at creation, so the first installer and a later one, which opens
    // the same mutex, both take it through the wait below.
    win::ObjetoNucleo mutex(CreateMutexW(nullptr, FALSE, NOMBRE_TURNO));
    if (!mutex) {
        Fallo causa = ultimo_fallo_sistema();
        return Fallo("no se pudo comprobar si hay otro instalador de Tendora en marcha", std::move(causa));
    }
    // An installer that ended without letting go (killed) leaves it abandoned: ours now.
    switch (WaitForSingleObject(mutex.get(), static_cast<DWORD>(espera.count()))) {
        case WAIT_OBJECT_0:
        case WAIT_ABANDONED: return std::optional(std::move(mutex));
        case WAIT_TIMEOUT: return std::optional<win::ObjetoNucleo>();
        default: {
            Fallo causa = ultimo_fallo_sistema();
            return Fallo("no se pudo comprobar si hay otro instalador de Tendora en marcha", std::move(causa));
        }
    }
}

}  // namespace tendora

/*
 * Builds one run's state on Windows, creating the wake-up event first so that the portable state
 * can be handed a plain callback that signals it.
 */
#include "marco/estado_win.hpp"

namespace tendora::marco {

Resultado<std::shared_ptr<Estado>> crear_estado(const Configuracion& configuracion, Manejador manejador,
                                                std::string secreto) {
    EstadoWinPropio nativo(new EstadoWin, [](EstadoWin* n) { delete n; });
    nativo->despertar = win::ObjetoNucleo(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!nativo->despertar) {
        // Read before the message is built, since an allocation could change the thread's last
        // error.
        Fallo causa = ultimo_fallo_sistema();
        return Fallo("no se pudo crear el aviso del bucle de la ventana", std::move(causa));
    }
    const HANDLE despertar = nativo->despertar.get();  // lives as long as the state
    return std::make_shared<Estado>(
        configuracion, std::move(manejador), std::move(secreto), [despertar] { SetEvent(despertar); },
        std::move(nativo));
}

}  // namespace tendora::marco

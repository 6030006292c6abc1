#include <windows.h>

#include "instancias/instancias.hpp"
#include "win/proceso.hpp"
#include "win/recurso.hpp"

namespace tendora {
namespace {

std::vector<ProcesoListado> listar_procesos() {
    std::vector<ProcesoListado> procesos;
    auto lista = win::listar_procesos();
    if (!lista) return procesos;
    for (win::ProcesoEnLista& p : lista.valor()) procesos.push_back({p.id, std::move(p.nombre)});
    return procesos;
}

bool terminar_proceso(std::uint32_t id) {
    win::ObjetoNucleo proceso(OpenProcess(PROCESS_TERMINATE, FALSE, id));
    return proceso && TerminateProcess(proceso.get(), 0);
}

// A process object outlives its process while anyone holds a handle to it: whether it
// still opens says nothing, whether its handle is signalled does.
bool proceso_presente(std::uint32_t id) {
    const win::ObjetoNucleo proceso(OpenProcess(SYNCHRONIZE, FALSE, id));
    return proceso && WaitForSingleObject(proceso.get(), 0) == WAIT_TIMEOUT;
}

}  // namespace

SistemaProcesos sistema_procesos_real() {
    return {
        .id_propio = GetCurrentProcessId(),
        .listar = listar_procesos,
        .terminar = terminar_proceso,
        .presente = proceso_presente,
        .dormir = [](std::chrono::milliseconds pausa) { Sleep(static_cast<DWORD>(pausa.count())); },
        .ahora = [] { return std::chrono::steady_clock::now(); },
    };
}

std::uint64_t cerrar_instancias() { return cerrar_instancias(sistema_procesos_real()); }

}  // namespace tendora

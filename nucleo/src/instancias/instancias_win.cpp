#include <windows.h>
#include <tlhelp32.h>

#include "instancias/instancias.hpp"
#include "win/recurso.hpp"

namespace tendora {
namespace {

static_assert(sizeof(PROCESSENTRY32W) == 568);

std::vector<ProcesoListado> listar_procesos() {
    std::vector<ProcesoListado> procesos;
    win::Instantanea instantanea(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!instantanea) return procesos;
    PROCESSENTRY32W entrada{};
    entrada.dwSize = sizeof entrada;
    for (BOOL hay = Process32FirstW(instantanea.get(), &entrada); hay;
         hay = Process32NextW(instantanea.get(), &entrada)) {
        const auto* nombre = reinterpret_cast<const char16_t*>(entrada.szExeFile);
        procesos.push_back({entrada.th32ProcessID, std::u16string(nombre, std::size(entrada.szExeFile))});
        entrada.dwSize = sizeof entrada;
    }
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

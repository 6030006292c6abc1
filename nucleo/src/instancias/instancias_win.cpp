#include <windows.h>

#include "instancias/instancias.hpp"
#include "seguridad/lugar.hpp"
#include "win/proceso.hpp"
#include "win/recurso.hpp"
#include "win/texto_win.hpp"

namespace tendora {
namespace {

std::vector<ProcesoListado> listar_procesos() {
    std::vector<ProcesoListado> procesos;
    auto lista = win::listar_procesos();
    if (!lista) return procesos;
    for (win::ProcesoEnLista& p : lista.valor()) procesos.push_back({p.id, std::move(p.nombre)});
    return procesos;
}

// This user's processes answer in every session; another user's are not opened.
std::optional<std::string> imagen_de(std::uint32_t id) {
    const win::ObjetoNucleo proceso(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
    if (!proceso) return std::nullopt;
    auto imagen = win::imagen_de_proceso(proceso.get());
    if (!imagen) return std::nullopt;
    return win::estrecho(*imagen);
}

// The one judgement of which copies block an install: the image lies in its folder.
EnLaCarpeta en_la_carpeta(std::string_view carpeta) {
    return [carpeta = std::string(carpeta)](std::string_view imagen) { return dentro_de_carpeta(imagen, carpeta); };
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
        .imagen = imagen_de,
        .terminar = terminar_proceso,
        .presente = proceso_presente,
        .dormir = [](std::chrono::milliseconds pausa) { Sleep(static_cast<DWORD>(pausa.count())); },
        .ahora = [] { return std::chrono::steady_clock::now(); },
    };
}

std::uint64_t cerrar_instancias(std::string_view carpeta) {
    return cerrar_instancias(sistema_procesos_real(), en_la_carpeta(carpeta));
}

std::vector<std::uint32_t> copias_en_marcha(std::string_view carpeta) {
    return copias_en_marcha(sistema_procesos_real(), en_la_carpeta(carpeta));
}

}  // namespace tendora

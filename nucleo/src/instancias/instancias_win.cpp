#include <windows.h>
#include <tlhelp32.h>

#include "instancias/instancias.hpp"
#include "reglas/reglas.hpp"
#include "win/bufer.hpp"
#include "win/recurso.hpp"
#include "win/texto_win.hpp"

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

// This user's processes answer in every session; another user's are not opened.
std::optional<std::string> imagen_de(std::uint32_t id) {
    const win::ObjetoNucleo proceso(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
    if (!proceso) return std::nullopt;
    auto imagen = win::llenar_creciente([&](wchar_t* datos, DWORD capacidad) -> std::optional<std::size_t> {
        DWORD largo = capacidad;
        if (QueryFullProcessImageNameW(proceso.get(), 0, datos, &largo)) return largo;
        if (GetLastError() == ERROR_INSUFFICIENT_BUFFER) return capacidad;
        return std::nullopt;
    });
    if (!imagen) return std::nullopt;
    return win::estrecho(*imagen);
}

// The one judgement of which copies block an install: the image lies in its folder.
EnLaCarpeta en_la_carpeta(std::string_view carpeta) {
    return [carpeta = std::string(carpeta)](std::string_view imagen) { return ruta_en_carpeta(imagen, carpeta); };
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

// Running copies of the application in the install folder are terminated before its files
// are replaced; copies that run from elsewhere hold nothing there and are left alone.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tendora {

// One entry of the system's process list.
struct ProcesoListado {
    std::uint32_t id = 0;
    std::u16string nombre;  // the executable's file name as listed; may hold a NUL and what follows
};

// What closing the copies asks of the system. The real one is sistema_procesos_real();
// tests replace parts of it to produce what cannot be produced on demand (a copy that
// cannot be opened, ten seconds going by).
struct SistemaProcesos {
    std::uint32_t id_propio = 0;
    std::function<std::vector<ProcesoListado>()> listar;  // empty when no list can be taken
    // The full path of the process's executable; nothing when it cannot be asked (another
    // user's process, one that has ended).
    std::function<std::optional<std::string>(std::uint32_t id)> imagen;
    std::function<bool(std::uint32_t id)> terminar;  // true only when terminated (exit code 0)
    std::function<bool(std::uint32_t id)> presente;  // the process has not ended yet
    std::function<void(std::chrono::milliseconds)> dormir;
    std::function<std::chrono::steady_clock::time_point()> ahora;
};

// Whether a listed executable name is Tendora.exe: up to its first NUL and at most 260
// units, as UTF-8 (unpaired surrogates as U+FFFD), equal with ASCII letters folded.
bool es_ejecutable_de_la_app(std::u16string_view nombre);

// Whether an executable's full path lies in the install folder.
using EnLaCarpeta = std::function<bool(std::string_view imagen)>;

// Terminates every listed match whose image lies in the folder, but the caller itself,
// then waits up to ten seconds for all of them to be gone; no wait when nothing matched.
// The system may release a terminated image's files a moment after the process is gone:
// what touches those files next allows for that. Returns how many were terminated.
std::uint64_t cerrar_instancias(const SistemaProcesos& sistema, const EnLaCarpeta& en_la_carpeta);

// Copies of the application in the folder, other than the caller, that are running now,
// in list order.
std::vector<std::uint32_t> copias_en_marcha(const SistemaProcesos& sistema, const EnLaCarpeta& en_la_carpeta);

// The running system, with this process as the caller. Windows only.
SistemaProcesos sistema_procesos_real();

// Terminates every other process whose executable is a Tendora.exe in `carpeta`, in any of
// this user's sessions, waits (at most ten seconds) for them to be gone, and returns how
// many it terminated. Never fails. Windows only.
std::uint64_t cerrar_instancias(std::string_view carpeta);
std::vector<std::uint32_t> copias_en_marcha(std::string_view carpeta);

}  // namespace tendora

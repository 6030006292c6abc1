// Processes: starting another program, with the handles it may inherit stated by the
// caller; the system's list of processes; where a running process's image lies.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "fallo/fallo.hpp"
#include "win/recurso.hpp"

namespace tendora::win {

enum class Herencia {
    // Nothing of ours, the standard handles least of all.
    Ninguna,
    // Every inheritable handle of ours, and our standard handles as its own.
    Heredables,
};

// Starts `programa` (named outright: no search path, no shell) with the whole command line
// `linea`, in `carpeta`; does not wait. On failure, the system's error.
Resultado<Proceso> iniciar_proceso(const std::wstring& programa, std::wstring linea, const std::wstring& carpeta,
                                   Herencia herencia);

// One entry of the system's process list.
struct ProcesoEnLista {
    DWORD id = 0;
    DWORD padre = 0;
    // The executable's file name, the whole field as listed: it may hold a NUL and what follows.
    std::u16string nombre;
};

// Every process running now, in the system's order; on failure, the system's error.
Resultado<std::vector<ProcesoEnLista>> listar_procesos();

// The full path of a process's executable; the handle needs PROCESS_QUERY_LIMITED_INFORMATION.
// Nothing when the system does not tell it.
std::optional<std::wstring> imagen_de_proceso(HANDLE proceso);

}  // namespace tendora::win

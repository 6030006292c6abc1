// Finds the installed web runtime and loads its entry point, without a loader DLL beside the
// executable: the runtime's updater registers the folder of the version in use.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "fallo/fallo.hpp"
#include "win/recurso.hpp"

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;

namespace tendora::marco {

// The runtime's own factory: whether to join a browser already running for the same data
// folder, the kind of runtime (0: installed), the data folder, options (may be null), and
// the handler that receives the environment.
using CrearEntorno = HRESULT(STDMETHODCALLTYPE*)(bool unirse, int tipo, PCWSTR carpeta_datos, IUnknown* opciones,
                                                 ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* listo);

struct Runtime {
    std::string dll;  // the library loaded, for messages
    win::Modulo modulo;
    CrearEntorno crear = nullptr;
};

// The version folder the updater registered, in the same places and order as the
// presence probe; nothing when none is registered.
std::optional<std::string> carpeta_runtime();

// The runtime's library loaded from that folder, with its factory.
Resultado<Runtime> cargar_runtime();

}  // namespace tendora::marco

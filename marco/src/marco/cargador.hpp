// Finds the web runtime and loads its entry point, without a loader DLL beside the
// executable: the runtime's updater registers the folder of each version in use.
#pragma once

#include <windows.h>

#include <string>

#include "fallo/fallo.hpp"
#include "win/recurso.hpp"

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;

namespace tendora::marco {

// The runtime's own factory: whether to join a browser already running for the same data
// folder, the kind of runtime, the data folder, options (may be null), and the handler
// that receives the environment.
using CrearEntorno = HRESULT(STDMETHODCALLTYPE*)(bool unirse, int tipo, PCWSTR carpeta_datos, IUnknown* opciones,
                                                 ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* listo);
// The kinds the factory knows: one the updater installed, or a fixed version in a folder.
inline constexpr int RUNTIME_INSTALADO = 0;
inline constexpr int RUNTIME_FIJO = 1;

struct UbicacionRuntime {
    std::string dll;
    int tipo = RUNTIME_INSTALADO;
};

// The runtime's library: the one under WEBVIEW2_BROWSER_EXECUTABLE_FOLDER when that is set;
// otherwise the first registered version folder, channel by channel (stable, beta, dev,
// canary; the reverse with WEBVIEW2_RELEASE_CHANNEL_PREFERENCE=1) and place by place as
// the presence probe looks, that is no older than 86.0.616.0 and holds the library. The
// Fallo names every registered folder passed over and why.
Resultado<UbicacionRuntime> ubicar_runtime();

struct Runtime {
    std::string dll;  // the library loaded, for messages
    int tipo = RUNTIME_INSTALADO;
    win::Modulo modulo;
    CrearEntorno crear = nullptr;
};

// The library ubicar_runtime finds, loaded, with its factory.
Resultado<Runtime> cargar_runtime();

}  // namespace tendora::marco

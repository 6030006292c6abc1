#include "marco/cargador.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "version/version.hpp"
#include "rutas/ruta.hpp"
#include "rutas/sistema.hpp"
#include "webview2/lugares_win.hpp"
#include "win/archivo.hpp"
#include "win/registro.hpp"
#include "win/texto_win.hpp"

namespace tendora::marco {

namespace {

// Beside the presence probe's Clients key, the updater keeps each channel's version folder.
constexpr std::array<const wchar_t*, 4> CANALES = {
    CLIENTE_WEBVIEW2,
    L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}",  // beta
    L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}",  // dev
    L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}",  // canary
};
constexpr std::string_view VALOR_CARPETA = "EBWebView";
constexpr std::string_view DLL_BAJO_VERSION = "EBWebView\\x64\\EmbeddedBrowserWebView.dll";
constexpr char FABRICA[] = "CreateWebViewEnvironmentWithOptionsInternal";

std::vector<const wchar_t*> canales_en_orden() {
    std::vector<const wchar_t*> canales(CANALES.begin(), CANALES.end());
    // Only the exact text "1" reverses the order; unset or anything else keeps stable first.
    if (leer_variable("WEBVIEW2_RELEASE_CHANNEL_PREFERENCE") == "1") std::reverse(canales.begin(), canales.end());
    return canales;
}

// The library under `carpeta`, or why that registered folder does not serve.
Resultado<std::string> biblioteca_en(const std::string& carpeta) {
    const std::string dll = unir(carpeta, DLL_BAJO_VERSION);
    if (anterior_a_la_minima(carpeta)) return Fallo(carpeta + " es anterior a " + texto_version(VERSION_MINIMA));
    if (!win::es_archivo(win::ancho(dll))) return Fallo(dll + " no existe");
    return dll;
}

}  // namespace

Resultado<UbicacionRuntime> ubicar_runtime() {
    if (auto fija = leer_variable("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"); fija && !fija->empty()) {
        const std::string dll = unir(*fija, DLL_BAJO_VERSION);
        if (!win::es_archivo(win::ancho(dll)))
            return Fallo("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER no tiene WebView2: " + dll + " no existe");
        return UbicacionRuntime{dll, RUNTIME_FIJO};
    }
    std::string descartes;
    for (const wchar_t* canal : canales_en_orden()) {
        const std::wstring clave = std::wstring(L"Software\\Microsoft\\EdgeUpdate\\ClientState\\") + canal;
        for (const auto& lugar : LUGARES_WEBVIEW2) {
            auto carpeta = win::leer_texto(lugar.raiz, clave, VALOR_CARPETA, lugar.acceso);
            // A channel absent from this place is normal and leaves no trace in the final message.
            if (!carpeta || carpeta->empty()) continue;
            auto dll = biblioteca_en(*carpeta);
            if (dll) return UbicacionRuntime{std::move(dll).valor(), RUNTIME_INSTALADO};
            // Keeps searching after an unusable folder, so a stale entry doesn't hide a good one
            // further on.
            descartes += (descartes.empty() ? "" : "; ") + dll.fallo().texto_corto();
        }
    }
    // Nothing was rejected, so no place held a folder at all; this differs from folders found but
    // unusable.
    if (descartes.empty()) return Fallo("WebView2 está registrado, pero no se encontró su carpeta");
    return Fallo("ningún WebView2 registrado se puede usar (" + descartes + ")");
}

Resultado<Runtime> cargar_runtime() {
    auto ubicado = ubicar_runtime();
    if (!ubicado) return std::move(ubicado).fallo();
    Runtime r;
    r.dll = ubicado.valor().dll;
    r.tipo = ubicado.valor().tipo;
    // The runtime's own dependencies sit beside it.
    r.modulo = win::Modulo(LoadLibraryExW(win::ancho(r.dll).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (!r.modulo) {
        // Taken before the message is put together, since other calls may overwrite the thread's
        // last error.
        Fallo causa = ultimo_fallo_sistema();
        return Fallo("no se pudo cargar WebView2 (" + r.dll + ")", std::move(causa));
    }
    // The cast is unchecked: CrearEntorno must match the export's parameters and calling
    // convention exactly.
    r.crear = reinterpret_cast<CrearEntorno>(reinterpret_cast<void*>(GetProcAddress(r.modulo.get(), FABRICA)));
    if (r.crear == nullptr) {
        Fallo causa = ultimo_fallo_sistema();
        return Fallo("la biblioteca de WebView2 no ofrece su punto de entrada (" + r.dll + ")", std::move(causa));
    }
    // `crear` points into the library, so it's valid only while the module held beside it stays
    // loaded.
    return r;
}

}  // namespace tendora::marco

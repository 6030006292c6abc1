#include "marco/cargador.hpp"

#include "rutas/ruta.hpp"
#include "webview2/lugares_win.hpp"
#include "win/registro.hpp"
#include "win/texto_win.hpp"

namespace tendora::marco {

namespace {

// Beside the presence probe's Clients key, the updater keeps the version folder here.
const std::wstring CLAVE_ESTADO = std::wstring(L"Software\\Microsoft\\EdgeUpdate\\ClientState\\") + CLIENTE_WEBVIEW2;
constexpr std::string_view VALOR_CARPETA = "EBWebView";
constexpr std::string_view DLL_BAJO_VERSION = "EBWebView\\x64\\EmbeddedBrowserWebView.dll";
constexpr char FABRICA[] = "CreateWebViewEnvironmentWithOptionsInternal";

std::optional<std::string> carpeta_en(const LugarWebView2& lugar) {
    auto carpeta = win::leer_texto(lugar.raiz, CLAVE_ESTADO, VALOR_CARPETA, lugar.acceso);
    if (!carpeta || carpeta->empty()) return std::nullopt;
    return carpeta;
}

}  // namespace

std::optional<std::string> carpeta_runtime() {
    for (const auto& lugar : LUGARES_WEBVIEW2) {
        if (auto carpeta = carpeta_en(lugar)) return carpeta;
    }
    return std::nullopt;
}

Resultado<Runtime> cargar_runtime() {
    auto carpeta = carpeta_runtime();
    if (!carpeta) return Fallo("WebView2 está registrado, pero no se encontró su carpeta");
    Runtime r;
    r.dll = unir(*carpeta, DLL_BAJO_VERSION);
    // The runtime's own dependencies sit beside it.
    r.modulo = win::Modulo(LoadLibraryExW(win::ancho(r.dll).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (!r.modulo) {
        Fallo causa = ultimo_fallo_sistema();
        return Fallo("no se pudo cargar WebView2 (" + r.dll + ")", std::move(causa));
    }
    r.crear = reinterpret_cast<CrearEntorno>(reinterpret_cast<void*>(GetProcAddress(r.modulo.get(), FABRICA)));
    if (r.crear == nullptr) {
        Fallo causa = ultimo_fallo_sistema();
        return Fallo("la biblioteca de WebView2 no ofrece su punto de entrada (" + r.dll + ")", std::move(causa));
    }
    return r;
}

}  // namespace tendora::marco

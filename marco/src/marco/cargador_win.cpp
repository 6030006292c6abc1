#include "marco/cargador.hpp"

#include "rutas/ruta.hpp"
#include "rutas/rutas.hpp"
#include "win/texto_win.hpp"

namespace tendora::marco {

namespace {

// Beside the presence probe's Clients key, the updater keeps the version folder here.
constexpr wchar_t CLAVE_ESTADO[] =
    L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr std::string_view VALOR_CARPETA = "EBWebView";
constexpr std::string_view DLL_BAJO_VERSION = "EBWebView\\x64\\EmbeddedBrowserWebView.dll";
constexpr char FABRICA[] = "CreateWebViewEnvironmentWithOptionsInternal";

std::optional<std::string> carpeta_en(HKEY raiz, REGSAM acceso) {
    win::Clave clave;
    if (RegOpenKeyExW(raiz, CLAVE_ESTADO, 0, acceso, clave.receptor()) != ERROR_SUCCESS) return std::nullopt;
    auto carpeta = leer_texto_registro(clave.get(), VALOR_CARPETA);
    if (!carpeta || carpeta->empty()) return std::nullopt;
    return carpeta;
}

}  // namespace

std::optional<std::string> carpeta_runtime() {
    using Lugar = std::pair<HKEY, REGSAM>;
    for (auto [raiz, acceso] : {Lugar{HKEY_LOCAL_MACHINE, KEY_READ | KEY_WOW64_32KEY},
                                Lugar{HKEY_LOCAL_MACHINE, KEY_READ | KEY_WOW64_64KEY},
                                Lugar{HKEY_CURRENT_USER, KEY_READ}}) {
        if (auto carpeta = carpeta_en(raiz, acceso)) return carpeta;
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
        const DWORD error = GetLastError();
        return Fallo("no se pudo cargar WebView2 (" + r.dll + ")", fallo_sistema(error));
    }
    r.crear = reinterpret_cast<CrearEntorno>(reinterpret_cast<void*>(GetProcAddress(r.modulo.get(), FABRICA)));
    if (r.crear == nullptr) {
        const DWORD error = GetLastError();
        return Fallo("la biblioteca de WebView2 no ofrece su punto de entrada (" + r.dll + ")", fallo_sistema(error));
    }
    return r;
}

}  // namespace tendora::marco

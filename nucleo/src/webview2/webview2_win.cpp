#include "webview2/webview2.hpp"

#include <windows.h>

#include <string>

#include "rutas/rutas.hpp"
#include "webview2/lugares_win.hpp"
#include "win/recurso.hpp"

namespace tendora {
namespace {

const std::wstring SUBCLAVE = std::wstring(L"Software\\Microsoft\\EdgeUpdate\\Clients\\") + CLIENTE_WEBVIEW2;

bool encontrado_en(const LugarWebView2& lugar) {
    win::Clave clave;
    if (RegOpenKeyExW(lugar.raiz, SUBCLAVE.c_str(), 0, lugar.acceso, clave.receptor()) != ERROR_SUCCESS) return false;
    auto version = leer_texto_registro(clave.get(), "pv");
    // "0.0.0.0" is what the updater leaves behind after an uninstall.
    return version && !version->empty() && *version != "0.0.0.0";
}

}  // namespace

bool webview2_instalado() noexcept {
    try {
        for (const auto& lugar : LUGARES_WEBVIEW2) {
            if (encontrado_en(lugar)) return true;
        }
        return false;
    } catch (...) {
        return false;
    }
}

}  // namespace tendora

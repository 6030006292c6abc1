/*
 * Goes through the shared registry places in order and stops at the first that holds a usable
 * version; a missing key or value just moves the search on.
 */
#include "webview2/webview2.hpp"

#include <windows.h>

#include <string>

#include "webview2/lugares_win.hpp"
#include "win/registro.hpp"

namespace tendora {
namespace {

const std::wstring SUBCLAVE = std::wstring(L"Software\\Microsoft\\EdgeUpdate\\Clients\\") + CLIENTE_WEBVIEW2;

bool encontrado_en(const LugarWebView2& lugar) {
    auto version = win::leer_texto(lugar.raiz, SUBCLAVE, "pv", lugar.acceso);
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
        // An exception leaving a noexcept function would end the process, so a failed allocation,
        // for instance, counts as not installed.
        return false;
    }
}

}  // namespace tendora

#include "webview2/webview2.hpp"

#include <windows.h>

#include "rutas/rutas.hpp"
#include "win/recurso.hpp"

namespace tendora {
namespace {

constexpr wchar_t SUBCLAVE[] =
    L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

bool encontrado_en(HKEY raiz, REGSAM acceso) {
    win::Clave clave;
    if (RegOpenKeyExW(raiz, SUBCLAVE, 0, acceso, clave.receptor()) != ERROR_SUCCESS) return false;
    auto version = leer_texto_registro(clave.get(), "pv");
    // "0.0.0.0" is what the updater leaves behind after an uninstall.
    return version && !version->empty() && *version != "0.0.0.0";
}

}  // namespace

bool webview2_instalado() noexcept {
    try {
        return encontrado_en(HKEY_LOCAL_MACHINE, KEY_READ | KEY_WOW64_32KEY) ||
               encontrado_en(HKEY_LOCAL_MACHINE, KEY_READ | KEY_WOW64_64KEY) ||
               encontrado_en(HKEY_CURRENT_USER, KEY_READ);
    } catch (...) {
        return false;
    }
}

}  // namespace tendora

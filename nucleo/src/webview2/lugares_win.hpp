// Where the web runtime's updater registers it: the presence probe and the window's loader
// look in the same places, in the same order.
#pragma once

#include <windows.h>

#include <array>

namespace tendora {

// The runtime's client identifier, which names its keys under EdgeUpdate\Clients and
// EdgeUpdate\ClientState.
inline constexpr wchar_t CLIENTE_WEBVIEW2[] = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

struct LugarWebView2 {
    HKEY raiz;
    REGSAM acceso;
};

// Per machine (the 32-bit view, then the 64-bit one), then per user.
inline const std::array<LugarWebView2, 3> LUGARES_WEBVIEW2 = {{
    {HKEY_LOCAL_MACHINE, KEY_READ | KEY_WOW64_32KEY},
    {HKEY_LOCAL_MACHINE, KEY_READ | KEY_WOW64_64KEY},
    {HKEY_CURRENT_USER, KEY_READ},
}};

}  // namespace tendora

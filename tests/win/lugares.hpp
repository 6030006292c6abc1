// The places every Windows test names the same way: the registry keys of the installer and
// of the web runtime, and a path of the build host as a Windows program under Wine sees it.
// Header only, so that the shell's tests share it without the rest of the bench.
#pragma once

#include <string>
#include <string_view>

#include "win/texto_win.hpp"

namespace banco {

// Below HKEY_CURRENT_USER: what the installer registers for "Agregar o quitar programas".
inline const std::wstring CLAVE_DESINSTALACION = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tendora";
// Where the runtime's updater writes its version, and the folder of the version in use.
inline const std::wstring CLAVE_WEBVIEW2 =
    L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
inline const std::wstring CLAVE_ESTADO_WEBVIEW2 =
    L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// A path of the build host as Windows sees it (Wine maps / to Z:).
inline std::wstring ruta_windows(std::string_view unix) {
    std::wstring ruta = L"Z:" + tendora::win::ancho(unix);
    for (wchar_t& c : ruta) {
        if (c == L'/') c = L'\\';
    }
    return ruta;
}

}  // namespace banco

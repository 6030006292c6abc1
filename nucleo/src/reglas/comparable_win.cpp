#include "reglas/reglas.hpp"

#include <windows.h>

#include "rutas/ruta.hpp"
#include "win/archivo.hpp"
#include "win/bufer.hpp"
#include "win/texto_win.hpp"

namespace tendora {
namespace {

// The longest part of the path that exists, in its long form, then the rest as written.
std::wstring con_nombres_largos(const std::wstring& ruta) {
    for (std::size_t corte = ruta.size(); corte != std::wstring::npos && corte > 0;
         corte = ruta.find_last_of(L'\\', corte - 1)) {
        const std::wstring parte = ruta.substr(0, corte);
        auto largo = win::texto_del_sistema(
            [&](wchar_t* datos, DWORD capacidad) { return GetLongPathNameW(parte.c_str(), datos, capacidad); },
            ruta.size() + MAX_PATH);
        if (largo) return *largo + ruta.substr(corte);
    }
    return ruta;
}

}  // namespace

std::string forma_comparable(std::string_view ruta) {
    std::wstring w = win::ruta_extendida(win::ancho(ruta));
    if (w.starts_with(L"\\\\?\\UNC\\")) {
        w = L"\\\\" + w.substr(8);
    } else if (w.starts_with(L"\\\\?\\")) {
        w = w.substr(4);
    }
    // Short names are looked up in the plain form: Wine does not find them behind \\?\.
    w = con_nombres_largos(w);
    // What CharUpperBuffW does, without user32: a silent run then never loads it.
    if (!w.empty()) {
        const int n = static_cast<int>(w.size());
        LCMapStringEx(LOCALE_NAME_USER_DEFAULT, LCMAP_UPPERCASE, w.data(), n, w.data(), n, nullptr, nullptr, 0);
    }
    return win::estrecho(w);
}

bool ruta_en_carpeta(std::string_view ruta, std::string_view carpeta) {
    return ruta_empieza_con(forma_comparable(ruta), forma_comparable(carpeta));
}

}  // namespace tendora

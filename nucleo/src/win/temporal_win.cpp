#include "win/temporal.hpp"

#include <windows.h>

#include "win/bufer.hpp"

namespace tendora::win {
namespace {

using FuncionTemp = DWORD(WINAPI*)(DWORD, LPWSTR);

// GetTempPath2W exists only on recent systems (not on Wine 8): look it up each time.
FuncionTemp funcion_temp() {
    if (HMODULE k = GetModuleHandleW(L"kernel32.dll")) {
        if (auto f = reinterpret_cast<FuncionTemp>(reinterpret_cast<void*>(GetProcAddress(k, "GetTempPath2W")))) {
            return f;
        }
    }
    return GetTempPathW;
}

}  // namespace

Resultado<std::wstring> carpeta_temporal() {
    const FuncionTemp f = funcion_temp();
    auto ruta = texto_del_sistema([&](wchar_t* datos, DWORD capacidad) { return f(capacidad, datos); }, MAX_PATH + 1);
    if (!ruta) return Fallo("no se pudo determinar la carpeta temporal", std::move(ruta).fallo());
    return std::move(ruta).valor();
}

}  // namespace tendora::win

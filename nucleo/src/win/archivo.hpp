// Opening an existing file or folder only to ask about it, and paths past MAX_PATH.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "win/recurso.hpp"

namespace tendora::win {

// The full path in its \\?\ form, which the file functions take past MAX_PATH characters:
// ".." and "/" are resolved first, since that form is taken literally. Forms that already
// begin with \\?\ or \\.\, and text that is no path, come back unchanged.
inline std::wstring ruta_extendida(std::wstring_view ruta) {
    if (ruta.starts_with(L"\\\\?\\") || ruta.starts_with(L"\\\\.\\")) return std::wstring(ruta);
    const std::wstring entrada(ruta);
    std::wstring completa(MAX_PATH, L'\0');
    DWORD n = GetFullPathNameW(entrada.c_str(), static_cast<DWORD>(completa.size()), completa.data(), nullptr);
    if (n >= completa.size()) {
        completa.resize(n);
        n = GetFullPathNameW(entrada.c_str(), static_cast<DWORD>(completa.size()), completa.data(), nullptr);
    }
    if (n == 0 || n >= completa.size()) return entrada;
    completa.resize(n);
    if (completa.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + completa.substr(2);
    if (completa.size() >= 3 && completa[1] == L':' && completa[2] == L'\\') return L"\\\\?\\" + completa;
    return completa;
}

// No access right asked, every sharing allowed, links followed; folders open too.
inline ManejadorArchivo abrir_para_consultar(const std::wstring& ruta) {
    return ManejadorArchivo(CreateFileW(ruta_extendida(ruta).c_str(), 0,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

}  // namespace tendora::win

namespace tendora::win {

// Where an open file or folder really is, every link on the way resolved (\\?\ form).
inline std::optional<std::wstring> ruta_final(HANDLE h) {
    std::wstring ruta(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, ruta.data(), static_cast<DWORD>(ruta.size()), FILE_NAME_NORMALIZED);
    if (n >= ruta.size()) {
        ruta.resize(n);
        n = GetFinalPathNameByHandleW(h, ruta.data(), static_cast<DWORD>(ruta.size()), FILE_NAME_NORMALIZED);
    }
    if (n == 0 || n >= ruta.size()) return std::nullopt;
    ruta.resize(n);
    return ruta;
}

}  // namespace tendora::win

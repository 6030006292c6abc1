// Opening an existing file or folder only to ask about it.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "win/recurso.hpp"

namespace tendora::win {

// No access right asked, every sharing allowed, links followed; folders open too.
inline ManejadorArchivo abrir_para_consultar(const std::wstring& ruta) {
    return ManejadorArchivo(CreateFileW(ruta.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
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

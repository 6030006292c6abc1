// Opening an existing file or folder only to ask about it.
#pragma once

#include <windows.h>

#include <string>

#include "win/recurso.hpp"

namespace tendora::win {

// No access right asked, every sharing allowed, links followed; folders open too.
inline ManejadorArchivo abrir_para_consultar(const std::wstring& ruta) {
    return ManejadorArchivo(CreateFileW(ruta.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

}  // namespace tendora::win

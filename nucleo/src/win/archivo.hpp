// Opening an existing file or folder only to ask about it, making folders, and paths past
// MAX_PATH.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "win/bufer.hpp"
#include "win/recurso.hpp"

namespace tendora::win {

// The full path: ".." and "/" resolved against the current folder; the system's error
// when it refuses the text.
inline Resultado<std::wstring> ruta_completa(const std::wstring& ruta) {
    return texto_del_sistema(
        [&](wchar_t* datos, DWORD capacidad) { return GetFullPathNameW(ruta.c_str(), capacidad, datos, nullptr); });
}

// The full path in its \\?\ form, which the file functions take past MAX_PATH characters:
// ".." and "/" are resolved first, since that form is taken literally. Forms that already
// begin with \\?\ or \\.\, and text that is no path, come back unchanged.
inline std::wstring ruta_extendida(std::wstring_view ruta) {
    if (ruta.starts_with(L"\\\\?\\") || ruta.starts_with(L"\\\\.\\")) return std::wstring(ruta);
    const std::wstring entrada(ruta);
    auto completa = ruta_completa(entrada);
    if (!completa) return entrada;
    const std::wstring& c = completa.valor();
    if (c.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + c.substr(2);
    if (c.size() >= 3 && c[1] == L':' && c[2] == L'\\') return L"\\\\?\\" + c;
    return c;
}

// No access right asked, every sharing allowed, links followed; folders open too.
inline ArchivoAbierto abrir_para_consultar(const std::wstring& ruta) {
    return ArchivoAbierto(CreateFileW(ruta_extendida(ruta).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

enum class Clase : std::uint8_t { Nada, Archivo, Carpeta };

// What a path names now, links followed: nothing when neither it nor its folder is there,
// the system's error when it cannot tell.
inline Resultado<Clase> clase_de(const std::wstring& ruta) {
    const DWORD atributos = GetFileAttributesW(ruta.c_str());
    if (atributos == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return Clase::Nada;
        return fallo_sistema(error);
    }
    return (atributos & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Clase::Carpeta : Clase::Archivo;
}
// The same, where a path that cannot be asked about counts as neither.
inline bool es_carpeta(const std::wstring& ruta) {
    const auto clase = clase_de(ruta);
    return clase && clase.valor() == Clase::Carpeta;
}
inline bool es_archivo(const std::wstring& ruta) {
    const auto clase = clase_de(ruta);
    return clase && clase.valor() == Clase::Archivo;
}

// Where an open file or folder really is, every link on the way resolved (\\?\ form).
inline Resultado<std::wstring> ruta_final(HANDLE h) {
    return texto_del_sistema([&](wchar_t* datos, DWORD capacidad) {
        return GetFinalPathNameByHandleW(h, datos, capacidad, FILE_NAME_NORMALIZED);
    });
}

// Creates the folder and every missing one above it; an existing folder is fine. On
// failure, the system's error.
Resultado<> crear_carpetas(std::string_view ruta);

}  // namespace tendora::win

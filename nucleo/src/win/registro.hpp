// The registry, as the program uses it: open an existing key, read a value as text.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "fallo/fallo.hpp"
#include "win/recurso.hpp"

namespace tendora::win {

// An existing key, opened with `acceso` (KEY_READ, with a view flag such as
// KEY_WOW64_32KEY where needed); otherwise the system's error (its code kept, so a
// missing key can be told apart).
Resultado<ClaveRegistro> abrir_clave(HKEY raiz, const std::wstring& subclave, REGSAM acceso = KEY_READ);

// A value as text: string types only, every trailing NUL removed; otherwise nothing.
std::optional<std::string> leer_texto(HKEY clave, std::string_view nombre);

// The same below `raiz`: nothing when the key cannot be opened either.
std::optional<std::string> leer_texto(HKEY raiz, const std::wstring& subclave, std::string_view nombre,
                                      REGSAM acceso = KEY_READ);

}  // namespace tendora::win

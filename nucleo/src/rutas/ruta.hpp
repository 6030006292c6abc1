// Windows paths as UTF-8 text: joining and comparison by components. Portable.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tendora {

// One backslash between the parts, none when `base` already ends with "\" or "/";
// an empty base yields `relativa` alone.
std::string unir(std::string_view base, std::string_view relativa);

// Component-wise comparison (prefix, root, names). "\" and "/" both separate; repeated
// and trailing separators do not count; "." is dropped except at the start of a relative
// path; ".." is an ordinary name. Drive letters compare without case, all else exactly.
// Prefixes of different forms (C:, \\server\share, \\?\C:, \\?\UNC\..., \\?\x, \\.\x)
// never match one another.
bool ruta_empieza_con(std::string_view ruta, std::string_view base);
bool ruta_es_igual(std::string_view a, std::string_view b);

// False when the last component is a prefix or the root (C:\, C:, \\server\share) or the
// path is empty; a relative name such as "Tendora" has a parent (the empty path).
bool ruta_tiene_padre(std::string_view ruta);

// The folder that holds the last component: the text before the separators in front of it,
// keeping one when that is all of the root ("C:\a" gives "C:\", "\\srv\share\a" gives
// "\\srv\share"); empty without a separator.
std::string_view carpeta_de(std::string_view ruta);

// The path without the separators at its end; a root keeps its own ("C:\", "\\?\C:\",
// "\"), which names it. In UTF-16, as the system's \\?\ forms are made.
std::wstring_view sin_separador_final(std::wstring_view ruta);

// Why a folder cannot be taken as it stands, if so: a drive letter without its root
// ("C:Tendora" is relative to that drive's current folder, which a process cannot see)
// or a %NAME% left unexpanded (the page's fallback, a variable that is not defined).
std::optional<std::string> defecto_de_carpeta(std::string_view carpeta);

}  // namespace tendora

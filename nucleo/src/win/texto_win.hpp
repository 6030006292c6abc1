// UTF-8 text <-> the wide strings of the Win32 API (UTF-16, wchar_t is 16 bits there).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "texto/texto.hpp"

namespace tendora::win {

inline std::wstring ancho(std::string_view texto) {
    std::u16string u = a_utf16(texto);
    return {u.begin(), u.end()};
}

inline std::u16string_view como_utf16(std::wstring_view texto) {
    return {reinterpret_cast<const char16_t*>(texto.data()), texto.size()};
}

// The display form: unpaired surrogates become U+FFFD.
inline std::string estrecho(std::wstring_view texto) { return a_utf8(como_utf16(texto)); }

inline std::optional<std::string> estrecho_estricto(std::wstring_view texto) {
    return a_utf8_estricto(como_utf16(texto));
}

}  // namespace tendora::win

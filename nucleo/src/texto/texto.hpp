// UTF-8 <-> UTF-16 and the few text rules the installer shares. Portable.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tendora {

// UTF-16 to UTF-8; every unpaired surrogate becomes U+FFFD (the display form).
std::string a_utf8(std::u16string_view texto);
// UTF-16 to UTF-8, or nothing when the text holds an unpaired surrogate.
std::optional<std::string> a_utf8_estricto(std::u16string_view texto);
// UTF-8 to UTF-16; ill-formed bytes become U+FFFD.
std::u16string a_utf16(std::string_view texto);

// Removes Unicode white space (the White_Space property) at both ends.
std::string_view recortar_blancos(std::string_view texto);
// Removes every '"' at both ends.
std::string_view quitar_comillas(std::string_view texto);
// ASCII a-z to A-Z; every other byte unchanged.
std::string mayusculas_ascii(std::string_view texto);

}  // namespace tendora

// UTF-8 <-> UTF-16 and the few text rules the installer shares. Portable.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The pieces between separators, empty ones included: "a,,b" gives "a", "", "b".
std::vector<std::string_view> partir_en(std::string_view texto, char separador);

// The whole text as a number in `base`; nothing when empty, out of range or followed by
// anything else (a sign, a space).
template <class N>
std::optional<N> leer_numero(std::string_view texto, int base) {
    N valor{};
    const auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), valor, base);
    if (error != std::errc{} || fin != texto.data() + texto.size()) return std::nullopt;
    return valor;
}

// Lower-case hexadecimal without leading zeros, as the journal and the record write CRCs.
std::string en_hexadecimal(std::uint32_t n);

}  // namespace tendora

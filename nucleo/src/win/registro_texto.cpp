/*
 * Decodes a string-typed registry value in memory, pairing bytes into UTF-16 units before
 * converting them to UTF-8.
 */
#include "win/registro_texto.hpp"

#include <algorithm>

#include "texto/texto.hpp"

namespace tendora {

std::optional<std::string> texto_de_valor_registro(std::uint32_t tipo, std::span<const std::uint8_t> datos) {
    if (tipo != TIPO_REG_SZ && tipo != TIPO_REG_EXPAND_SZ && tipo != TIPO_REG_MULTI_SZ) return std::nullopt;
    // The halved size drops an odd last byte: 5 bytes give 2 units, and the highest index read is
    // 3.
    std::u16string unidades(datos.size() / 2, u'\0');
    for (std::size_t i = 0; i < unidades.size(); ++i) {
        unidades[i] = static_cast<char16_t>(datos[2 * i] | (datos[2 * i + 1] << 8));
    }
    // Writers disagree on how many terminators they store; none of them is text.
    std::size_t ultimo = unidades.find_last_not_of(u'\0');
    // Empty or all-NUL data becomes empty text, not nullopt.
    unidades.resize(ultimo == std::u16string::npos ? 0 : ultimo + 1);
    // Runs after the trim, so terminators don't turn into line feeds: "a\0b\0\0" ends as "a\nb".
    if (tipo == TIPO_REG_MULTI_SZ) std::replace(unidades.begin(), unidades.end(), u'\0', u'\n');
    return a_utf8(unidades);
}

}  // namespace tendora

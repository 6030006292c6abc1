#include "win/registro_texto.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace tendora {
namespace {

using namespace std::literals;

// A value's data as the registry stores it: UTF-16 little-endian.
std::vector<std::uint8_t> le(std::u16string_view texto) {
    std::vector<std::uint8_t> datos;
    for (char16_t u : texto) {
        // Low byte first: U+00F1 becomes F1 00. A surrogate pair takes two turns of the loop and
        // gives four bytes.
        datos.push_back(static_cast<std::uint8_t>(u & 0xFF));
        datos.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return datos;
}

std::vector<std::uint8_t> mas(std::vector<std::uint8_t> datos, std::uint8_t byte) {
    datos.push_back(byte);
    return datos;
}

constexpr std::uint32_t TIPO_REG_NONE = 0;
constexpr std::uint32_t TIPO_REG_BINARY = 3;
constexpr std::uint32_t TIPO_REG_DWORD = 4;

TEST(TextoDeValorRegistro, SoloLosTiposDeTextoSeLeenYSinLosNulosFinales) {
    struct Caso {
        std::uint32_t tipo;
        std::vector<std::uint8_t> datos;
        std::optional<std::string> esperado;
    };
    // The sv suffix counts the NULs written in a literal but not its implicit terminator, so
    // u"ab\0"sv gives six bytes and u"ab"sv four. In the byte order row, F1 00 00 41 must read as
    // U+00F1 and U+4100.
    const Caso casos[] = {
        {TIPO_REG_SZ, le(u"C:\\Tendora\0"sv), "C:\\Tendora"},
        {TIPO_REG_SZ, le(u"C:\\Tendora"sv), "C:\\Tendora"},
        {TIPO_REG_SZ, le(u"C:\\Tendora\0\0\0"sv), "C:\\Tendora"},
        {TIPO_REG_SZ, le(u"\0\0"sv), ""},
        {TIPO_REG_SZ, {}, ""},
        {TIPO_REG_EXPAND_SZ, le(u"%USERPROFILE%\\Desktop\0"sv), "%USERPROFILE%\\Desktop"},
        // Only the multi-string type turns inner NULs into line feeds.
        {TIPO_REG_SZ, le(u"a\0b\0"sv), "a\0b"s},
        {TIPO_REG_MULTI_SZ, le(u"uno\0dos\0\0"sv), "uno\ndos"},
        {TIPO_REG_MULTI_SZ, le(u"uno\0\0dos\0\0"sv), "uno\n\ndos"},
        // Byte order, characters beyond ASCII, a stray last byte.
        {TIPO_REG_SZ, {0xF1, 0x00, 0x00, 0x41}, "\xC3\xB1\xE4\x84\x80"},
        {TIPO_REG_SZ, le(u"Escritorio \u00F1 \U0001F600\0"sv), "Escritorio \xC3\xB1 \xF0\x9F\x98\x80"},
        {TIPO_REG_SZ, mas(le(u"ab"sv), 0x63), "ab"},
        {TIPO_REG_SZ, mas(le(u"ab\0"sv), 0x63), "ab"},
        {TIPO_REG_SZ, {0x00, 0xD8, 0x78, 0x00, 0x00, 0x00}, "\xEF\xBF\xBDx"},
        // Other types are not text.
        {TIPO_REG_DWORD, {0x41, 0x00, 0x00, 0x00}, std::nullopt},
        {TIPO_REG_BINARY, le(u"C:\\x"sv), std::nullopt},
        {TIPO_REG_NONE, le(u"C:\\x"sv), std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(casos); ++i) {
        EXPECT_EQ(texto_de_valor_registro(casos[i].tipo, casos[i].datos), casos[i].esperado) << "caso " << i;
    }
}

}  // namespace
}  // namespace tendora

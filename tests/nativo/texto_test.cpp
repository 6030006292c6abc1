/*
 * Runs tables of literal input through the text helpers and compares the results with exact
 * values, written mostly as escapes. UTF-16 goes to UTF-8 through a lenient and a strict
 * conversion, and valid rows are converted back; malformed UTF-8 is tried in one direction.
 * Trimming, quote stripping, upper case, splitting and number reading have rows or single checks
 * of their own. No test leaves state for another.
 */
#include "texto/texto.hpp"

#include <gtest/gtest.h>

namespace tendora {
namespace {

using namespace std::literals;

const std::string REEMPLAZO = "\xEF\xBF\xBD";

TEST(Texto, Utf16AUtf8YDeVueltaConLosSustitutosSueltosReemplazados) {
    struct Caso {
        std::u16string entrada;
        std::string esperado;
        bool valido;  // what a_utf8_estricto accepts
    };
    const char16_t ALTA = 0xD83D;
    const char16_t BAJA = 0xDE00;
    // Surrogates pair only as high then low: D83D DE00 is 0x10000 + (0x3D << 10) + 0x200 =
    // U+1F600, four bytes. In the last row the first high one is replaced alone and the second
    // still pairs.
    const Caso casos[] = {
        {u"", "", true},
        {u"Tendora", "Tendora", true},
        {u"\u00F1\u20AC", "\xC3\xB1\xE2\x82\xAC", true},
        {u"a\0b"s, "a\0b"s, true},
        {{ALTA, BAJA}, "\xF0\x9F\x98\x80", true},
        {{ALTA, u'x'}, REEMPLAZO + "x", false},
        {{u'x', ALTA}, "x" + REEMPLAZO, false},
        {{BAJA}, REEMPLAZO, false},
        {{BAJA, ALTA}, REEMPLAZO + REEMPLAZO, false},
        {{ALTA, ALTA, BAJA}, REEMPLAZO + "\xF0\x9F\x98\x80", false},
    };
    for (std::size_t i = 0; i < std::size(casos); ++i) {
        const auto& c = casos[i];
        EXPECT_EQ(a_utf8(c.entrada), c.esperado) << "caso " << i;
        EXPECT_EQ(a_utf8_estricto(c.entrada), c.valido ? std::optional(c.esperado) : std::nullopt) << "caso " << i;
        // A replaced surrogate would come back as U+FFFD, not as the input, so only valid rows
        // make the return trip.
        if (c.valido) {
            EXPECT_EQ(a_utf16(c.esperado), c.entrada) << "caso " << i;
        }
    }
}

TEST(Texto, Utf8MalFormadoCadaByteEsUnReemplazo) {
    struct Caso {
        std::string entrada;
        std::u16string esperado;
    };
    // One U+FFFD per bad byte, not per sequence: C0 AF is overlong, ED A0 80 encodes a surrogate
    // and F4 90 80 80 lies past U+10FFFF. The split literal keeps the A from being read as a hex
    // digit.
    const Caso casos[] = {
        {"a\x80z", u"a\uFFFDz"},
        {"\xC3", u"\uFFFD"},
        {"\xE2\x82"
         "A",
         u"\uFFFD\uFFFDA"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\xFF\xC3\xB1", u"\uFFFD\u00F1"},
    };
    for (const auto& c : casos) EXPECT_EQ(a_utf16(c.entrada), c.esperado) << a_utf8(c.esperado);
}

TEST(Texto, SeRecortanLosBlancosUnicodeDeLosExtremosYNadaMas) {
    struct Caso {
        std::string_view entrada;
        std::string_view esperado;
    };
    const Caso casos[] = {
        {"", ""},
        {" \t\r\n", ""},
        {" C:\\Mis Programas\t\r\n", "C:\\Mis Programas"},
        {"\xC2\xA0x\xE3\x80\x80", "x"},
        {"\xE3\x80\x80\xC2\x85\xE2\x80\xAF", ""},
        {" a\xC2\xA0"
         "b ",
         "a\xC2\xA0"
         "b"},
        // Not white space: zero-width space, a lone continuation byte, a cut sequence.
        {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},
        {"x\xA0", "x\xA0"},
        {"\xA0x", "\xA0x"},
        {"x \xC2", "x \xC2"},
    };
    for (const auto& c : casos) EXPECT_EQ(recortar_blancos(c.entrada), c.esperado) << c.entrada;
}

TEST(Texto, SeQuitanLasComillasQueEnvuelvenYLasMayusculasSonSoloAscii) {
    EXPECT_EQ(quitar_comillas("\"\"C:\\a\"b\"\""), "C:\\a\"b");
    // Quotes need not be paired to go: three in a row leave nothing.
    EXPECT_EQ(quitar_comillas("\"\"\""), "");
    // Blanks outside the quotes shield them, so callers must trim first.
    EXPECT_EQ(quitar_comillas(" \"x\" "), " \"x\" ");
    EXPECT_EQ(mayusculas_ascii("dry-run \xC3\xB3z"), "DRY-RUN \xC3\xB3Z");
}

TEST(Texto, LasPiezasLosNumerosEnterosYElHexadecimalDeLosRegistros) {
    using V = std::vector<std::string_view>;
    // Every separator cuts, so n of them give n + 1 pieces, empty ones included.
    EXPECT_EQ(partir_en("a\t\tb", '\t'), (V{"a", "", "b"}));
    EXPECT_EQ(partir_en("", '\n'), (V{""}));
    EXPECT_EQ(partir_en("x\n", '\n'), (V{"x", ""}));
    struct Caso {
        std::string_view texto;
        int base;
        std::optional<std::uint32_t> esperado;
    };
    // The whole text must be digits of the base, with no sign or blank; 4294967296 is 2^32, one
    // past the type.
    const Caso casos[] = {
        {"42", 10, 42},           {"ffffffff", 16, 0xffffffffu},    {"", 10, std::nullopt},
        {"+1", 10, std::nullopt}, {"-1", 10, std::nullopt},         {"12x", 10, std::nullopt},
        {" 1", 10, std::nullopt}, {"4294967296", 10, std::nullopt}, {"1f", 10, std::nullopt},
    };
    for (const auto& c : casos) EXPECT_EQ(leer_numero<std::uint32_t>(c.texto, c.base), c.esperado) << c.texto;
    EXPECT_EQ(en_hexadecimal(0), "0");
    EXPECT_EQ(en_hexadecimal(0xCBF43926u), "cbf43926");
}

}  // namespace
}  // namespace tendora

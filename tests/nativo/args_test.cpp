/*
 * Checks how a command line becomes a set of options, in two stages and then end to end. The first
 * tests split a raw UTF-16 line into a program name and arguments, by the quote and backslash
 * rules of the runtime. The next ones hand ready-made UTF-8 words to the interpreter and compare
 * the resulting Argumentos. The last test runs a whole line through both stages, where the split
 * decides what the interpreter can still see of quotes and blanks. The tests are tables of cases,
 * except the one on long lines, and the option tables share one comparison helper.
 */
#include "args/args.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "texto/texto.hpp"

namespace tendora {
namespace {

struct CasoParticion {
    std::u16string linea;
    std::vector<std::u16string> partes;  // program name first
};

// An empty line still yields one part, an empty program name, so the result has a first element
// even then. With three backslashes before a quote, the first two collapse into one and the third
// makes the quote literal: a\\\"b becomes a\"b.
TEST(PartirLineaComandos, ReglasDelRuntime) {
    const CasoParticion casos[] = {
        {u"", {u""}},
        {u"prog", {u"prog"}},
        {u"prog a  b\t\tc  ", {u"prog", u"a", u"b", u"c"}},
        // Program name: quotes only delimit, backslashes stay, the closing quote ends it.
        {u"\"C:\\Mis Programas\\setup.exe\" /S", {u"C:\\Mis Programas\\setup.exe", u"/S"}},
        {u"\"C:\\dir\\\" a", {u"C:\\dir\\", u"a"}},
        {u"\"p\"x y", {u"p", u"x", u"y"}},
        {u"\"C:\\sin cierre", {u"C:\\sin cierre"}},
        {u"C:\\a\\\"b c", {u"C:\\a\\\"b", u"c"}},
        {u"prog\ta", {u"prog", u"a"}},
        // Quotes group and disappear, also in the middle of an argument.
        {u"p \"a b\" c", {u"p", u"a b", u"c"}},
        {u"p a\"b c\"d", {u"p", u"ab cd"}},
        {u"p \"\" x", {u"p", u"", u"x"}},
        {u"p \"abierta  sin cierre", {u"p", u"abierta  sin cierre"}},
        // Backslashes: special only before a quote.
        {u"p C:\\dir\\\\x\\", {u"p", u"C:\\dir\\\\x\\"}},
        {u"p a\\\"b", {u"p", u"a\"b"}},
        {u"p a\\\\\"b c\"", {u"p", u"a\\b c"}},
        {u"p a\\\\\\\"b", {u"p", u"a\\\"b"}},
        {u"p \"C:\\Mis Programas\\\\\" x", {u"p", u"C:\\Mis Programas\\", u"x"}},
        // Doubled quotes: a literal quote inside a quoted part, nothing outside one.
        {u"p \"a\"\"b c\"", {u"p", u"a\"b c"}},
        {u"p \"a\"\"\" b", {u"p", u"a\"", u"b"}},
        {u"p a\"\"b", {u"p", u"ab"}},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(partir_linea_comandos(c.linea), c.partes) << a_utf8(c.linea);
    }
}

TEST(PartirLineaComandos, LineaDeLongitudMaxima) {
    constexpr std::size_t MAXIMO = 32767;
    // Starts at one unit and grows by two, so it lands exactly on 32767, which is odd.
    std::u16string muchas = u"p";
    while (muchas.size() < MAXIMO) muchas += u" x";
    auto partes = partir_linea_comandos(muchas);
    // (32767 - 1) / 2 gives 16383 one-letter arguments; with the program name that makes 16384
    // parts.
    ASSERT_EQ(partes.size(), 1 + (MAXIMO - 1) / 2);
    EXPECT_EQ(partes.back(), u"x");

    // The four units taken off are p, the blank and the two quotes, so the line is again exactly
    // MAXIMO long while the argument keeps 32763.
    std::u16string una = u"p \"" + std::u16string(MAXIMO - 4, u'y') + u"\"";
    partes = partir_linea_comandos(una);
    // Stops the test here on a wrong count, since the next line indexes the second part.
    ASSERT_EQ(partes.size(), 2u);
    EXPECT_EQ(partes[1].size(), MAXIMO - 4);
}

// The flags that are set, in field order, for compact expectations.
std::string banderas(const Argumentos& a) {
    std::string s;
    // Puts a blank before each name but the first, so the result compares equal to a plain literal
    // such as "pasivo reiniciar sin_accesos".
    auto poner = [&s](bool b, const char* nombre) {
        if (b) s += s.empty() ? nombre : std::string(" ") + nombre;
    };
    poner(a.silencioso, "silencioso");
    poner(a.pasivo, "pasivo");
    poner(a.reiniciar, "reiniciar");
    poner(a.sin_accesos, "sin_accesos");
    poner(a.desinstalar, "desinstalar");
    poner(a.simulacion, "simulacion");
    poner(a.permitir_anterior, "permitir_anterior");
    poner(a.borrar_datos, "borrar_datos");
    return s;
}

// In the two optional fields {} means not given, while "" means given but empty: /FROMTEMP=
// expects the latter and an empty D= the former. The flags must be written in the order banderas()
// emits them, not in that of the input.
struct CasoArgumentos {
    std::vector<std::string> entrada;
    std::vector<std::string> otros;
    std::optional<std::string> carpeta;
    std::optional<std::string> desde_temp;
    std::string banderas;
};

// The two shortcut choices must stay unset in every case, even when /S, /P or /NS sets
// sin_accesos: the command line leaves them undecided rather than false.
void comprobar(const Argumentos& a, const CasoArgumentos& c, const std::string& contexto) {
    EXPECT_EQ(a.otros, c.otros) << contexto;
    EXPECT_EQ(a.carpeta, c.carpeta) << contexto;
    EXPECT_EQ(a.desde_temp, c.desde_temp) << contexto;
    EXPECT_EQ(banderas(a), c.banderas) << contexto;
    EXPECT_FALSE(a.crear_escritorio.has_value()) << contexto;
    EXPECT_FALSE(a.crear_menu.has_value()) << contexto;
}

TEST(InterpretarArgumentos, Opciones) {
    // The no-break space as its two UTF-8 bytes. Around D= it is trimmed like a blank, outside the
    // quotes only: the blanks within them stay in the folder.
    const std::string NBSP = "\xC2\xA0";
    const CasoArgumentos casos[] = {
        {{}, {}, {}, {}, ""},
        // Any mix of prefixes, any ASCII case; S and P imply no shortcuts.
        {{"S"}, {}, {}, {}, "silencioso sin_accesos"},
        {{"--p", "/-r"}, {}, {}, {}, "pasivo reiniciar sin_accesos"},
        {{"-/s", "/S"}, {}, {}, {}, "silencioso sin_accesos"},
        {{"/ns"}, {}, {}, {}, "sin_accesos"},
        {{"/U"}, {}, {}, {}, "desinstalar"},
        {{"-Uninstall"}, {}, {}, {}, "desinstalar"},
        {{"/SIMULACION"}, {}, {}, {}, "simulacion"},
        {{"--dry-run"}, {}, {}, {}, "simulacion"},
        {{"/Permitir-Anterior"}, {}, {}, {}, "permitir_anterior"},
        {{"-allow-downgrade"}, {}, {}, {}, "permitir_anterior"},
        {{"/BorrarDatos"}, {}, {}, {}, "borrar_datos"},
        // Unrecognised words are kept as typed; whole words only.
        {{"/SILENT", "NSX", "-S1", "-", "/", "--Abrir", "/simulaci\xC3\xB3n", "/S ", "/PERMITIR"},
         {"/SILENT", "NSX", "-S1", "-", "/", "--Abrir", "/simulaci\xC3\xB3n", "/S ", "/PERMITIR"},
         {},
         {},
         ""},
        // FROMTEMP=: the rest of its own argument, quotes trimmed, blanks kept, last one wins.
        {{"/FROMTEMP=\"C:\\tmp\\\"", "/S"}, {}, {}, "C:\\tmp\\", "silencioso sin_accesos"},
        {{"-fromtemp= x "}, {}, {}, " x ", ""},
        {{"/FROMTEMP="}, {}, {}, "", ""},
        {{"/FROMTEMP=a", "/FROMTEMP=b=c"}, {}, {}, "b=c", ""},
        // D=: the rest of the line, rejoined with single spaces.
        {{"/D=C:\\Mis", "Programas\\Tendora"}, {}, "C:\\Mis Programas\\Tendora", {}, ""},
        {{"/D=\"C:\\Mis Programas\\Tendora\""}, {}, "C:\\Mis Programas\\Tendora", {}, ""},
        {{"/d=c:\\tendora"}, {}, "c:\\tendora", {}, ""},
        {{"D=C:\\a=b"}, {}, "C:\\a=b", {}, ""},
        {{"/D=C:\\Tendora", "/S", "/U"}, {}, "C:\\Tendora /S /U", {}, ""},
        {{"extra", "/P", "/D=C:\\x", "otro"}, {"extra"}, "C:\\x otro", {}, "pasivo sin_accesos"},
        {{"/D=" + NBSP + " \"" + " C:\\x " + "\"" + NBSP}, {}, " C:\\x ", {}, ""},
        // An empty D= still ends the reading.
        {{"/D="}, {}, {}, {}, ""},
        {{"/D=\"\""}, {}, {}, {}, ""},
        {{"/D=", NBSP, "\"\""}, {}, {}, {}, ""},
        {{"/S", "/D=  "}, {}, {}, {}, "silencioso sin_accesos"},
    };
    for (const auto& c : casos) {
        std::string contexto;
        // Brackets keep word limits and trailing blanks visible in a failure message, as in [/S ].
        for (const auto& e : c.entrada) contexto += "[" + e + "]";
        comprobar(interpretar_argumentos(c.entrada), c, contexto);
    }
}

// Blanks outside quotes are lost in the split, so three of them inside an unquoted D= path come
// back as one when the words are rejoined.
TEST(ArgumentosDeLinea, LineaCompleta) {
    struct Caso {
        std::u16string linea;
        CasoArgumentos esperado;
    };
    const Caso casos[] = {
        {u"\"C:\\Setup\\Tendora-setup.exe\" /S /R --abrir \"x y\"",
         {{}, {"--abrir", "x y"}, {}, {}, "silencioso reiniciar sin_accesos"}},
        {u"setup.exe /D=C:\\Mis   Programas\\Tendora", {{}, {}, "C:\\Mis Programas\\Tendora", {}, ""}},
        {u"setup.exe \"/D=C:\\Mis Programas\\Tendora\"", {{}, {}, "C:\\Mis Programas\\Tendora", {}, ""}},
        {u"setup.exe /D=\"C:\\Mis Programas\\Tendora\"", {{}, {}, "C:\\Mis Programas\\Tendora", {}, ""}},
        {u"setup.exe /D= \"C:\\Mis Programas\\Tendora\"", {{}, {}, "C:\\Mis Programas\\Tendora", {}, ""}},
        // Unpaired surrogates survive as U+FFFD rather than dropping the argument.
        {u"setup.exe " + std::u16string(1, u'\xD800') + u"x /D=C:\\" + std::u16string(1, u'\xDC00'),
         {{}, {"\xEF\xBF\xBDx"}, "C:\\\xEF\xBF\xBD", {}, ""}},
    };
    for (const auto& c : casos) {
        comprobar(argumentos_de_linea(c.linea), c.esperado, a_utf8(c.linea));
    }
}

}  // namespace
}  // namespace tendora

// Entry names that must never become a path outside the destination, or an alias of another.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "zip/nombre.hpp"

namespace tendora::zip {
namespace {

// A name as it shows in test lists: bytes outside a few safe ones as %XX, so that
// backslashes, blanks and control characters neither vanish nor upset the test runner.
std::string legible(std::string_view nombre) {
    std::string texto;
    for (const char c : nombre) {
        // isalnum is undefined for negative values, which a plain char above 0x7F can be, hence
        // the cast.
        if (std::isalnum(static_cast<unsigned char>(c)) ||
            std::string_view("._~-/").find(c) != std::string_view::npos) {
            texto += c;
        } else {
            // Room for the percent sign, two hexadecimal digits and the terminating NUL.
            char hex[4];
            // Without the cast a signed 0xE9 would widen to FFFFFFE9 and be cut to %FF; with it
            // the text is %E9. The percent sign is not among the characters kept, so it becomes
            // %25 and the escaped form stays unambiguous.
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            texto += hex;
        }
    }
    return texto;
}

// One refused name and the rule expected to refuse it. A name with an embedded NUL needs an
// explicit length: Tendora.exe, the NUL and .txt make 11 + 1 + 4 = 16 bytes.
struct Hostil {
    std::string nombre;
    std::string motivo;  // part of the refusal's text
};

// googletest finds this overload through the argument's namespace, so it must stay in the same one
// as Hostil.
void PrintTo(const Hostil& h, std::ostream* os) { *os << legible(h.nombre); }

class NombreHostil : public testing::TestWithParam<Hostil> {};

// The reason is checked as well as the refusal, because many names break more than one rule and
// the table fixes which is reported. "NUL " is refused for its trailing space, not as a device,
// and \\?\C:\x as a device path, not for its question mark or drive letter.
TEST_P(NombreHostil, SeRechazaDiciendoPorQue) {
    const auto r = juzgar_nombre(GetParam().nombre);
    // fallo() is only read once the name is known to be refused, so this check has to end the test
    // when it fails.
    ASSERT_FALSE(r.ok()) << "aceptado: " << GetParam().nombre;
    EXPECT_EQ(r.fallo().origen(), Origen::Zip);
    EXPECT_NE(r.fallo().texto_corto().find(GetParam().motivo), std::string::npos) << r.fallo().texto_corto();
}

// One case a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Tabla, NombreHostil,
    testing::Values(
        Hostil{"", "vacío"},
        Hostil{std::string("Tendora.exe\0.txt", 16), "NUL"},
        Hostil{"a\001b", "control"},
        Hostil{"caf\xE9.txt", "UTF-8"},          // Latin-1, not UTF-8
        Hostil{"\xC0\xAE\xC0\xAE/x", "UTF-8"},  // overlong "..": must not decode to dots
        Hostil{"/etc/passwd", "absoluta"},
        Hostil{"\\Windows\\win.ini", "absoluta"},
        Hostil{"C:x", "unidad"},
        Hostil{"c:/Windows/x.dll", "unidad"},
        Hostil{"\\\\servidor\\recurso\\x", "red o de dispositivo"},
        Hostil{"//servidor/recurso/x", "red o de dispositivo"},
        Hostil{"\\\\?\\C:\\x", "red o de dispositivo"},
        Hostil{"\\\\.\\PhysicalDrive0", "red o de dispositivo"},
        Hostil{"Tendora.exe:oculto", "flujo de datos"},
        Hostil{"intl/fbintl.dll::$DATA", "flujo de datos"},
        Hostil{"a?.txt", "no admitido"},
        Hostil{"a*.txt", "no admitido"},
        Hostil{"a<b", "no admitido"},
        Hostil{"a|b", "no admitido"},
        Hostil{"..", "sube por encima"},
        Hostil{"../x", "sube por encima"},
        Hostil{"..\\x", "sube por encima"},
        Hostil{"a/../../x", "sube por encima"},
        Hostil{"a\\..\\..\\x", "sube por encima"},
        Hostil{"./../x", "sube por encima"},
        Hostil{".", "no nombra nada"},
        Hostil{"a/..", "no nombra nada"},
        Hostil{"./", "no nombra nada"},
        Hostil{"a//b", "componente vacío"},
        Hostil{"a\\/b", "componente vacío"},
        Hostil{"Tendora.exe.", "punto o espacio"},
        Hostil{"Tendora.exe ", "punto o espacio"},
        Hostil{"intl. /x", "punto o espacio"},
        Hostil{"...", "punto o espacio"},
        Hostil{"NUL ", "punto o espacio"},
        Hostil{"CON", "dispositivo"},
        Hostil{"con", "dispositivo"},
        Hostil{"con.txt", "dispositivo"},
        Hostil{"Aux.tar.gz", "dispositivo"},
        Hostil{"nul", "dispositivo"},
        Hostil{"CON .txt", "dispositivo"},
        Hostil{"intl/PRN", "dispositivo"},
        Hostil{"com1", "dispositivo"},
        Hostil{"COM9.log", "dispositivo"},
        Hostil{"lpt1/x", "dispositivo"},
        Hostil{"LPT9", "dispositivo"},
        Hostil{"COM\xC2\xB9", "dispositivo"},
        Hostil{"conin$", "dispositivo"},
        Hostil{"TENDOR~1.EXE", "nombre corto"},
        Hostil{"intl/FBINTL~12", "nombre corto"},
        Hostil{"~1", "nombre corto"},
        Hostil{".tendora-inventario", "reserva"},
        Hostil{"intl/.TENDORA-diario", "reserva"},
        Hostil{".Tendora-1-2.nuevo/x", "reserva"}));
// clang-format on

struct Aceptado {
    // The name as the archive spells it, with either slash as separator.
    std::string nombre;
    // What remains once "." is dropped and ".." has removed the component before it: a/b/../../c
    // goes through a, b, then back to nothing, and ends as c alone.
    std::vector<std::string> componentes;
    // True in the table for the names that end in a separator, such as intl/ and a\b\.
    bool carpeta;
};

void PrintTo(const Aceptado& a, std::ostream* os) { *os << legible(a.nombre); }

class NombreAceptado : public testing::TestWithParam<Aceptado> {};

// These names sit close to refused ones, so a rule made too broad shows up here: COM10 against
// com1, a~b.txt against TENDOR~1.EXE, a/../b against a/../../x.
TEST_P(NombreAceptado, DaSusComponentes) {
    const auto r = juzgar_nombre(GetParam().nombre);
    ASSERT_TRUE(r.ok()) << r.fallo().texto_corto();
    EXPECT_EQ(r.valor().componentes, GetParam().componentes);
    EXPECT_EQ(r.valor().carpeta, GetParam().carpeta);
}

// One case a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Tabla, NombreAceptado,
    testing::Values(
        Aceptado{"Tendora.exe", {"Tendora.exe"}, false},
        Aceptado{"intl/fbintl.dll", {"intl", "fbintl.dll"}, false},
        Aceptado{"intl\\fbintl.conf", {"intl", "fbintl.conf"}, false},
        Aceptado{"intl/", {"intl"}, true},
        Aceptado{"a\\b\\", {"a", "b"}, true},
        Aceptado{"a/../b", {"b"}, false},
        Aceptado{"./a/./b", {"a", "b"}, false},
        Aceptado{"a/b/../../c", {"c"}, false},
        Aceptado{".gitignore", {".gitignore"}, false},
        Aceptado{".tendora", {".tendora"}, false},  // the prefix is reserved, not the word
        Aceptado{"x.tendora-inventario", {"x.tendora-inventario"}, false},
        Aceptado{"console.log", {"console.log"}, false},  // a device name only as the whole base
        Aceptado{"COM10", {"COM10"}, false},
        Aceptado{"LPT0.txt", {"LPT0.txt"}, false},
        Aceptado{"a~b.txt", {"a~b.txt"}, false},
        Aceptado{"ma\u00F1ana/caf\u00E9.txt", {"ma\u00F1ana", "caf\u00E9.txt"}, false},
        Aceptado{"Microsoft.VC80.CRT.manifest", {"Microsoft.VC80.CRT.manifest"}, false}));
// clang-format on

TEST(NombreVisible, CambiaLoQueNoSePuedeMostrar) {
    EXPECT_EQ(nombre_visible("caf\u00E9"), "caf\u00E9");
    // A lone 0xE9 is Latin-1, not valid UTF-8, and gives a single replacement character.
    EXPECT_EQ(nombre_visible("caf\xE9"), "caf\uFFFD");
    // The explicit length of 4 keeps the NUL, where a plain literal would end at the a. The NUL
    // and the newline are each replaced by one U+FFFD.
    EXPECT_EQ(nombre_visible(std::string("a\0b\n", 4)), "a\uFFFDb\uFFFD");
}

// Names fine one by one that Windows would take for one file, or a file and a folder.
TEST(JuzgarNombres, LosNombresJuntos) {
    struct Caso {
        // The order matters: a repeat is reported as the later name repeating the earlier one.
        std::vector<std::string> nombres;
        std::string motivo;  // empty: accepted
    };
    // Folders may recur and differ in case, so a/b.txt and A/c.txt are accepted together. In a
    // clash between file and folder the message names the file first, whichever came first in the
    // list. The last row shows that a name refused on its own also makes the whole list fail.
    const Caso casos[] = {
        {{"Tendora.exe", "intl/a.dll", "intl/", "intl/b.dll"}, ""},
        {{"a/b.txt", "A/c.txt"}, ""},
        {{"Tendora.exe", "tendora.EXE"}, "la entrada tendora.EXE repite el archivo de la entrada Tendora.exe"},
        {{"x/./a.txt", "x/a.txt"}, "la entrada x/a.txt repite el archivo de la entrada x/./a.txt"},
        {{"intl\\a.dll", "intl/a.dll"}, "repite el archivo"},
        {{"intl", "intl/a.dll"}, "la entrada intl es un archivo, y la entrada intl/a.dll lo necesita como carpeta"},
        {{"INTL/a.dll", "intl"}, "la entrada intl es un archivo, y la entrada INTL/a.dll lo necesita como carpeta"},
        {{"a/", "a"}, "la entrada a es un archivo, y la entrada a/ lo necesita como carpeta"},
        {{"Tendora.exe", "../x"}, "sube por encima"},
    };
    for (const Caso& c : casos) {
        const auto r = juzgar_nombres(c.nombres);
        if (c.motivo.empty()) {
            EXPECT_TRUE(r.ok()) << c.nombres.back() << ": " << r.fallo().texto_completo();
            // EXPECT_TRUE does not stop the test, so valor() needs its own guard.
            if (r.ok()) {
                // There is one result per name, with nothing merged: the first row gives four,
                // even though intl/ is also implied by its files.
                EXPECT_EQ(r.valor().size(), c.nombres.size());
            }
        } else {
            // A failure here leaves the test, so the remaining rows are not tried. The last name
            // of the row serves as its label.
            ASSERT_FALSE(r.ok()) << c.nombres.back();
            EXPECT_NE(r.fallo().texto_completo().find(c.motivo), std::string::npos) << r.fallo().texto_completo();
        }
    }
}

}  // namespace
}  // namespace tendora::zip

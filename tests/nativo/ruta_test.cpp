#include "rutas/ruta.hpp"

#include <gtest/gtest.h>

namespace tendora {
namespace {

struct CasoUnir {
    const char* base;
    const char* relativa;
    const char* esperado;
};

TEST(Ruta, UnirPoneUnSeparadorSoloDondeFalta) {
    // A separator is added only when the base is not empty and does not already end in one of
    // either kind. An empty base gets none, since that would turn a relative path into a rooted
    // one. Separators already present are kept as written, so "C:/Usuarios/" stays with its
    // slashes.
    const CasoUnir casos[] = {
        {"C:\\Usuarios\\ana", "Desktop", "C:\\Usuarios\\ana\\Desktop"},
        {"C:\\Usuarios\\ana\\", "Desktop", "C:\\Usuarios\\ana\\Desktop"},
        {"C:/Usuarios/", "ana", "C:/Usuarios/ana"},
        {"E:\\Datos", "Microsoft\\Windows\\Start Menu\\Programs",
         "E:\\Datos\\Microsoft\\Windows\\Start Menu\\Programs"},
        {"", "Tendora", "Tendora"},
        {"C:", "Tendora", "C:\\Tendora"},
    };
    for (const auto& c : casos) EXPECT_EQ(unir(c.base, c.relativa), c.esperado) << c.base << " + " << c.relativa;
}

// Shared by two tests. In the prefix test the order matters, ruta being the longer path and otra
// the beginning looked for; in the equality test the two are simply compared.
struct CasoPar {
    const char* ruta;
    const char* otra;
    bool esperado;
};

TEST(Ruta, EmpiezaConPorComponentes) {
    // "C:\\Tendora" splits into C:, the root and Tendora, so it starts with "C:" alone.
    // "C:Tendora" has no root component and so does not start with "C:\\". Comparing whole
    // components is what keeps "C:\\Program FilesX" from matching "C:\\Program Files", although
    // the characters agree up to the X.
    const CasoPar casos[] = {
        {"C:\\Program Files\\Tendora", "C:\\Program Files", true},
        {"C:\\Program Files", "C:\\Program Files", true},
        {"C:\\Program Files (x86)\\Tendora", "C:\\Program Files", false},
        {"C:\\Program FilesX\\Tendora", "C:\\Program Files", false},
        {"C:\\Program Files", "C:\\Program Files\\Tendora", false},
        // Separators: either kind, repeated or trailing, all the same.
        {"C:/Program Files//Tendora/", "C:\\Program Files\\", true},
        // Only the drive letter ignores case.
        {"c:\\Program Files\\Tendora", "C:\\Program Files", true},
        {"C:\\PROGRAM FILES\\Tendora", "C:\\Program Files", false},
        {"C:\\\xC3\x91u\\x", "C:\\\xC3\xB1u", false},
        {"D:\\Program Files\\Tendora", "C:\\Program Files", false},
        // Prefix and root are components of their own.
        {"C:\\Tendora", "C:", true},
        {"C:Tendora", "C:\\", false},
        {"\\Tendora", "C:\\", false},
        {"\\Tendora", "\\", true},
        // "." vanishes except at the start of a relative path; ".." is just a name.
        {"C:\\a\\.\\b\\c", "C:\\a\\b", true},
        {"C:\\a\\..\\b", "C:\\b", false},
        {"C:\\a\\..\\b", "C:\\a\\..", true},
        {".\\a\\b", "a", false},
        {"a\\b", "a", true},
        {"ab", "a", false},
        // Network shares and the \\?\ and \\.\ forms.
        {"\\\\servidor\\recurso\\Tendora", "\\\\servidor\\recurso", true},
        {"//servidor/recurso/Tendora", "\\\\servidor\\recurso\\", true},
        {"\\\\servidor\\recurso\\Tendora", "\\\\SERVIDOR\\recurso", false},
        {"\\\\servidor\\recurso2\\Tendora", "\\\\servidor\\recurso", false},
        {"\\\\?\\c:\\Program Files\\Tendora", "\\\\?\\C:\\Program Files", true},
        {"\\\\?\\C:\\Program Files\\Tendora", "C:\\Program Files", false},
        {"C:\\Program Files\\Tendora", "\\\\?\\C:\\Program Files", false},
        {"\\\\?\\UNC\\servidor\\recurso\\x", "\\\\?\\UNC\\servidor\\recurso", true},
        {"\\\\?\\UNC\\servidor\\recurso\\x", "\\\\servidor\\recurso", false},
        {"\\\\?\\Volume{1}\\x", "\\\\?\\Volume{1}", true},
        {"\\\\.\\Volume{1}\\x", "\\\\?\\Volume{1}", false},
        {"\\\\.\\PIPE\\x", "\\\\.\\PIPE", true},
        {"\\\\.\\C:\\x", "C:\\", false},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(ruta_empieza_con(c.ruta, c.otra), c.esperado) << c.ruta << " empieza con " << c.otra;
    }
}

TEST(Ruta, IgualesSiSoloDifierenSeparadoresPuntosOLaLetraDeUnidad) {
    // "C:" and "C:\\" differ because only the second has a root, while "\\\\?\\C:" counts as
    // rooted with or without the final separator. A trailing "." disappears, but "C:\\x\\.." keeps
    // both components and is not reduced to "C:\\".
    const CasoPar casos[] = {
        {"C:\\Program Files\\", "c:/Program Files", true},
        {"C:\\a\\\\\\b", "C:\\a\\b", true},
        {"C:\\x\\.", "C:\\x", true},
        {"\\\\servidor\\recurso", "\\\\servidor\\recurso\\", true},
        {"\\\\?\\C:\\x", "\\\\?\\c:\\x", true},
        {"\\\\?\\C:", "\\\\?\\C:\\", true},
        {"", "", true},
        {"C:", "C:\\", false},
        {"C:\\x\\..", "C:\\", false},
        {"\\\\?\\C:\\x", "C:\\x", false},
        {".\\x", "x", false},
        {"Tendora", "tendora", false},
        {"C:\\x", "C:\\x\\y", false},
    };
    for (const auto& c : casos) EXPECT_EQ(ruta_es_igual(c.ruta, c.otra), c.esperado) << c.ruta << " == " << c.otra;
}

TEST(Ruta, TienePadre) {
    struct Caso {
        const char* ruta;
        bool esperado;
    };
    // A path has a parent when some name remains after its prefix and root. Server and share
    // together form the prefix, so "\\\\servidor\\recurso" has none and one more component gives
    // it one. Relative names count too: "Tendora" and "D:Tendora" both have a parent, and a
    // trailing separator changes nothing.
    const Caso casos[] = {
        {"", false},
        {"C:\\", false},
        {"D:", false},
        {"D:/", false},
        {"C:\\\\", false},
        {"\\", false},
        {"\\\\servidor\\recurso", false},
        {"\\\\servidor\\recurso\\", false},
        {"\\\\?\\C:\\", false},
        {"\\\\?\\UNC\\servidor\\recurso", false},
        {"\\\\.\\COM1", false},
        {"D:\\Tendora", true},
        {"D:\\Tendora\\", true},
        {"D:Tendora", true},
        {"Tendora", true},
        {"\\\\servidor\\recurso\\Tendora", true},
        {"\\\\?\\C:\\Tendora", true},
    };
    for (const auto& c : casos) EXPECT_EQ(ruta_tiene_padre(c.ruta), c.esperado) << c.ruta;
}

// Folders that cannot be made full paths as they stand.
TEST(Ruta, LaCarpetaDeUnaRutaEsTodoHastaSuUltimoSeparador) {
    // The cut is made on the text at the last separator, and repeated separators there go with it.
    // A trailing separator is therefore the cut itself: "C:\\a\\" gives "C:\\a", not "C:\\". At a
    // drive root the separator stays, because "C:" without it means the current folder of that
    // drive. With no separator at all the result is empty.
    const std::pair<const char*, const char*> casos[] = {
        {"C:\\Users\\ana\\Desktop\\Tendora.lnk", "C:\\Users\\ana\\Desktop"},
        {"C:\\Tendora.lnk", "C:\\"},
        {"C:/a/b", "C:/a"},
        {"C:\\a\\\\b", "C:\\a"},
        {"C:\\a\\", "C:\\a"},
        {"\\\\srv\\share\\Tendora.lnk", "\\\\srv\\share"},
        {"\\\\?\\C:\\a\\Tendora.exe", "\\\\?\\C:\\a"},
        {"\\\\?\\C:\\Tendora.exe", "\\\\?\\C:\\"},
        {"\\Tendora.lnk", "\\"},
        {"a\\b", "a"},
        {"Tendora.lnk", ""},
        {"", ""},
    };
    for (const auto& [ruta, carpeta] : casos) EXPECT_EQ(carpeta_de(ruta), carpeta) << ruta;
}

TEST(Ruta, SinSeparadorFinalQuitaLosDelFinalYDejaElDeLaRaiz) {
    // Either kind of separator is trimmed, however many there are, until only the one belonging to
    // a root would be left: "\\\\?\\C:\\\\" ends as "\\\\?\\C:\\". After a UNC share the separator
    // is not needed as a root and goes. A root written with a slash keeps its slash.
    const std::pair<const wchar_t*, const wchar_t*> casos[] = {
        {L"\\\\?\\C:\\a\\", L"\\\\?\\C:\\a"},
        {L"\\\\?\\C:\\a\\/\\", L"\\\\?\\C:\\a"},
        {L"C:\\a/", L"C:\\a"},
        {L"C:\\a", L"C:\\a"},
        {L"\\\\?\\C:\\", L"\\\\?\\C:\\"},
        {L"\\\\?\\C:\\\\", L"\\\\?\\C:\\"},
        {L"C:\\", L"C:\\"},
        {L"C:/", L"C:/"},
        {L"C:", L"C:"},
        {L"\\\\?\\UNC\\srv\\share\\", L"\\\\?\\UNC\\srv\\share"},
        {L"\\", L"\\"},
        {L"\\\\", L"\\"},
        {L"a\\", L"a"},
        {L"", L""},
    };
    for (const auto& [ruta, esperada] : casos) EXPECT_EQ(sin_separador_final(ruta), esperada);
}

TEST(Ruta, UnaCarpetaQueNoEsRutaCompletaSeNombraConSuDefecto) {
    // The texts are compared exactly. The suggested path keeps the letter as typed and puts the
    // separator after the colon, so "d:sub\\x" suggests "d:\\sub\\x". A variable needs a pair of %
    // with a name between them: "100% Tendora" has a single one and "%%" encloses nothing, so both
    // are accepted.
    const std::pair<const char*, const char*> casos[] = {
        {"C:Tendora", "la carpeta C:Tendora no es una ruta completa: falta \\ tras la unidad (ej. C:\\Tendora)"},
        {"d:sub\\x", "la carpeta d:sub\\x no es una ruta completa: falta \\ tras la unidad (ej. d:\\sub\\x)"},
        {"%LOCALAPPDATA%\\Tendora",
         "la carpeta %LOCALAPPDATA%\\Tendora tiene una variable de entorno sin expandir (%LOCALAPPDATA%)"},
        {"C:\\x\\%NO%\\y", "la carpeta C:\\x\\%NO%\\y tiene una variable de entorno sin expandir (%NO%)"},
        // Accepted: they become full paths, or a lone or doubled % is an ordinary character.
        {"C:\\Tendora", nullptr},
        {"C:/Tendora", nullptr},
        {"C:", nullptr},
        {"relativo\\Tendora", nullptr},
        {"\\Tendora", nullptr},
        {"C:\\100% Tendora", nullptr},
        {"C:\\%%\\Tendora", nullptr},
        {"", nullptr},
    };
    for (const auto& [carpeta, defecto] : casos) {
        const auto hallado = defecto_de_carpeta(carpeta);
        // A null expectation means the folder is accepted and no defect may be returned.
        if (defecto == nullptr) {
            // The dereference is evaluated only when the expectation fails, which is exactly when
            // there is a value to print.
            EXPECT_FALSE(hallado) << carpeta << ": " << *hallado;
        } else {
            // The substitute text lets a missing defect show up as a readable mismatch, where
            // dereferencing an empty optional would be undefined.
            EXPECT_EQ(hallado.value_or("(aceptada)"), defecto) << carpeta;
        }
    }
}

}  // namespace
}  // namespace tendora

// The user's folders from the real registry and environment, and the choice of the
// install folder from an earlier registration.
#include <gtest/gtest.h>

#include "banco.hpp"
#include "previa/previa.hpp"
#include "rutas/expansion.hpp"
#include "rutas/sistema.hpp"
#include "win/texto_win.hpp"

using tendora::win::ancho;

namespace {

using banco::ValorShell;

// The registry value wins while it is usable text; otherwise the folder is Desktop under
// USERPROFILE, and without that either, an error.
TEST(Rutas, ElEscritorioDeShellFoldersYSiNoDelPerfil) {
    ValorShell escritorio(L"Desktop");
    banco::GuardiaVariable perfil(L"USERPROFILE", L"E:\\Usuarios\\ana");
    banco::GuardiaVariable noexiste(L"NOEXISTE", std::nullopt);

    escritorio.poner(REG_EXPAND_SZ, L"%USERPROFILE%\\Desktop");
    EXPECT_EQ(tendora::carpeta_escritorio().valor(), "E:\\Usuarios\\ana\\Desktop");
    // An undefined variable is left as written, percent signs included, rather than replaced by
    // nothing or reported as an error.
    escritorio.poner(REG_EXPAND_SZ, L"%noexiste%\\Desktop");
    EXPECT_EQ(tendora::carpeta_escritorio().valor(), "%noexiste%\\Desktop");
    // A percent sign without a partner is an ordinary character of the folder name.
    escritorio.poner(REG_SZ, L"D:\\50%\\Escritorio");
    EXPECT_EQ(tendora::carpeta_escritorio().valor(), "D:\\50%\\Escritorio");

    // An empty text or a number counts as no value, so the profile decides. The unary plus turns
    // each lambda into a plain function pointer, which gives the list a single element type.
    for (auto poner : {+[](const ValorShell& v) { v.poner(REG_SZ, L""); },
                       +[](const ValorShell& v) { v.poner_numero(5); }, +[](const ValorShell&) {}}) {
        poner(escritorio);
        EXPECT_EQ(tendora::carpeta_escritorio().valor(), "E:\\Usuarios\\ana\\Desktop");
    }
    // The registry value is still unusable after the loop, so removing the profile leaves no
    // source at all.
    banco::GuardiaVariable sin_perfil(L"USERPROFILE", std::nullopt);
    EXPECT_EQ(tendora::carpeta_escritorio().fallo().texto_completo(),
              "no se pudo determinar la carpeta del escritorio");
}

TEST(Rutas, ProgramasYLaCarpetaPorDefecto) {
    ValorShell programas(L"Programs");
    banco::GuardiaVariable appdata(L"APPDATA", L"C:\\u\\Roaming");
    banco::GuardiaVariable local(L"LOCALAPPDATA", L"C:\\u\\Local\\");
    EXPECT_EQ(tendora::carpeta_programas().valor(), "C:\\u\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs");
    EXPECT_EQ(tendora::carpeta_por_defecto().valor(), "C:\\u\\Local\\Tendora");
    {
        // With APPDATA gone the lookup fails until a registry value is written; that value then
        // suffices by itself. Expansion is plain substitution, so the trailing backslash of
        // LOCALAPPDATA shows up twice in the result.
        banco::GuardiaVariable sin_appdata(L"APPDATA", std::nullopt);
        EXPECT_EQ(tendora::carpeta_programas().fallo().texto_completo(),
                  "no se pudo determinar la carpeta del menú inicio");
        programas.poner(REG_EXPAND_SZ, L"%LocalAppData%%LOCALAPPDATA%x");  // names without case
        EXPECT_EQ(tendora::carpeta_programas().valor(), "C:\\u\\Local\\C:\\u\\Local\\x");
    }
    banco::GuardiaVariable sin_local(L"LOCALAPPDATA", std::nullopt);
    EXPECT_EQ(tendora::carpeta_por_defecto().fallo().texto_completo(),
              "la variable de entorno %LOCALAPPDATA% no está definida");
    // Defined but empty is a successful read of an empty text, not the failure an undefined
    // variable gives.
    banco::GuardiaVariable vacia(L"VACIA", L"");
    EXPECT_EQ(tendora::variable_entorno("VACIA").valor(), "");
}

TEST(Rutas, ExpansionContraElEntornoReal) {
    // The value itself looks like a variable reference, to show that expansion makes one pass:
    // %otra% becomes %HOMEPATH% and stays so, although HOMEPATH is defined.
    banco::GuardiaVariable otra(L"OTRA", L"%HOMEPATH%");
    banco::GuardiaVariable drive(L"HOMEDRIVE", L"C:");
    banco::GuardiaVariable path(L"HOMEPATH", L"\\Users\\ana");
    EXPECT_EQ(tendora::expandir_variables("%HOMEDRIVE%%HOMEPATH%\\Escritorio"), "C:\\Users\\ana\\Escritorio");
    EXPECT_EQ(tendora::expandir_variables("%otra%|%%|%"), "%HOMEPATH%|%%|%");
}

// The order of choice is the folder given as an argument, then the registered one if it still
// holds Tendora.exe, then the default under LOCALAPPDATA.
TEST(CarpetaInstalacion, LaAnteriorSoloSiAunTieneLaAplicacion) {
    banco::GuardiaClave clave(HKEY_CURRENT_USER, banco::CLAVE_DESINSTALACION);
    banco::GuardiaVariable local(L"LOCALAPPDATA", L"C:\\u\\Local");
    const std::string defecto = "C:\\u\\Local\\Tendora";
    const tendora::Argumentos sin_carpeta;
    EXPECT_EQ(tendora::carpeta_instalacion(sin_carpeta).valor(), defecto);

    const std::string previa = banco::carpeta_nueva();
    banco::crear_archivo(previa + "\\Tendora.exe");
    // Windows drops trailing blanks from names; leading ones are kept.
    const std::string con_blancos = banco::carpeta_nueva() + "\\  dentro";
    CreateDirectoryW(ancho(con_blancos).c_str(), nullptr);
    banco::crear_archivo(con_blancos + "\\Tendora.exe");
    // This folder exists but has no Tendora.exe, so registering it must lead to the default just
    // as a missing folder does.
    const std::string vacia = banco::carpeta_nueva();

    struct Caso {
        std::wstring valor;
        std::string esperado;
    };
    // Quotes and blanks are stripped from both ends in any mix, the ideographic space U+3000
    // included. A value made only of them becomes empty and counts as no registration.
    const std::vector<Caso> casos = {
        {L"\"" + ancho(previa) + L"\"", previa},
        {L"\"" + ancho(previa) + L"\" \t", previa},
        {L"\u3000\"\"" + ancho(previa) + L"\"", previa},
        {L"\"" + ancho(con_blancos) + L"\"", con_blancos},  // blanks inside the quotes stay
        {L"\"" + ancho(vacia) + L"\"", defecto},
        {L"\"C:\\no\\existe\"", defecto},
        {L"  \"\"  ", defecto},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(tendora::win::estrecho(caso.valor));
        clave.escribir_texto(L"InstallLocation", caso.valor);
        EXPECT_EQ(tendora::carpeta_instalacion(sin_carpeta).valor(), caso.esperado);
    }
    // A value of a type other than text is ignored instead of stopping the install.
    const DWORD numero = 3;
    clave.escribir(L"InstallLocation", REG_DWORD, &numero, sizeof numero);
    EXPECT_EQ(tendora::carpeta_instalacion(sin_carpeta).valor(), defecto);

    // A usable earlier install is registered, this time without quotes, so the next check proves
    // that the argument outranks it.
    clave.escribir_texto(L"InstallLocation", ancho(previa));
    tendora::Argumentos explicita;
    // The argument comes back exactly as given: neither made absolute nor stripped of its trailing
    // separator.
    explicita.carpeta = "relativa\\";
    EXPECT_EQ(tendora::carpeta_instalacion(explicita).valor(), "relativa\\");
    // LOCALAPPDATA is needed only for the default, so its absence does not matter while the
    // earlier folder is usable.
    banco::GuardiaVariable sin_local(L"LOCALAPPDATA", std::nullopt);
    EXPECT_EQ(tendora::carpeta_instalacion(sin_carpeta).valor(), previa);
}

}  // namespace

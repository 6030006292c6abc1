// Folders a per-user install refuses, checked against real folders.
#include <gtest/gtest.h>

#include "banco.hpp"
#include "instalar/carpeta.hpp"
#include "win/texto_win.hpp"

using tendora::win::ancho;

using banco::corto;

namespace {

// The text stops just before the suggested folder, so that each test can append what it expects
// there: the path built from LOCALAPPDATA, or the unexpanded name when that variable is missing.
const std::string ARCHIVOS_DE_PROGRAMA =
    "no se puede instalar dentro de \"Archivos de programa\" sin permisos de administrador. Elige una carpeta "
    "dentro de tu usuario, por ejemplo ";
const std::string WINDOWS = "no se puede instalar dentro de la carpeta de Windows";

// An empty result stands for acceptance, so one EXPECT_EQ covers both outcomes. The whole message
// is compared, not a fragment: rewording a rule in validar_carpeta means changing the texts here
// too.
std::string refusal(const std::string& carpeta) {
    auto r = tendora::validar_carpeta(carpeta);
    return r ? std::string() : r.fallo().texto_completo();
}

// Gives the rules known system and user folders, so the expected messages do not depend on the
// machine. A fresh fixture is built for each test, and guards declared in a test body come later
// and override these values.
class Reglas : public ::testing::Test {
protected:
    banco::GuardiaVariable pf{L"ProgramFiles", L"C:\\Program Files"};
    banco::GuardiaVariable pf86{L"ProgramFiles(x86)", L"C:\\Program Files (x86)"};
    banco::GuardiaVariable pf6432{L"ProgramW6432", L"C:\\Program Files"};
    banco::GuardiaVariable windir{L"WINDIR", L"C:\\Windows"};
    banco::GuardiaVariable local{L"LOCALAPPDATA", L"C:\\u\\Local"};
    banco::GuardiaVariable appdata{L"APPDATA", L"C:\\u\\Roaming"};
};

TEST_F(Reglas, CarpetasDelSistemaRaicesYDatosDelNegocio) {
    const std::string pf_msg = ARCHIVOS_DE_PROGRAMA + "C:\\u\\Local\\Tendora";
    // The message quotes the protected folder as APPDATA spells it, not as the caller typed it:
    // C:\U\ROAMING\COM.OSTREK.POS\sub is refused with this same text.
    const std::string datos =
        "la carpeta de instalación no puede estar dentro de C:\\u\\Roaming\\com.ostrek.pos — ahí vive la base de "
        "datos del negocio";
    struct Caso {
        std::string carpeta;
        std::string rechazo;  // empty: accepted
    };
    // A protected folder matches by whole path components, so "C:\Program FilesX" and
    // "com.ostrek.pos2" pass although they begin like a refused one. The root message appends
    // "\Tendora" to the input without its trailing separator: "D:\" and "D:" both suggest
    // D:\Tendora, and the empty path gives just \Tendora.
    const std::vector<Caso> casos = {
        {"C:\\Program Files\\Tendora", pf_msg},
        {"C:\\Program Files", pf_msg},
        {"c:\\Program Files\\Tendora", pf_msg},
        {"C:/Program Files//Tendora/", pf_msg},
        {"C:\\Program Files (x86)\\Tendora", pf_msg},
        {"C:\\Program FilesX\\Tendora", ""},
        // Windows compares without case, on the full path, \\?\ forms and 8.3 names expanded.
        {"C:\\PROGRAM FILES\\Tendora", pf_msg},
        {"C:\\Program Files\\..\\Program Files\\Tendora", pf_msg},
        {"C:\\Tendora\\..\\Program Files", pf_msg},
        {"\\\\?\\C:\\Program Files\\Tendora", pf_msg},
        {corto("C:\\Program Files") + "\\Tendora", pf_msg},
        {"c:\\WINDOWS\\Tendora", WINDOWS},
        {"C:\\U\\ROAMING\\COM.OSTREK.POS\\sub", datos},
        {"C:\\Windows\\Tendora", WINDOWS},
        {"D:\\", "elige una subcarpeta, no la raíz de un disco (ej. D:\\Tendora)"},
        {"D:", "elige una subcarpeta, no la raíz de un disco (ej. D:\\Tendora)"},
        {"\\\\server\\share", "elige una subcarpeta, no la raíz de un disco (ej. \\\\server\\share\\Tendora)"},
        {"", "elige una subcarpeta, no la raíz de un disco (ej. \\Tendora)"},
        {"D:\\Tendora", ""},
        {"Tendora", ""},
        {"C:\\u\\Roaming\\com.ostrek.pos", datos},
        {"C:\\u\\Roaming\\com.ostrek.pos\\sub", datos},
        // The user's own folders themselves: the uninstaller would refuse them.
        {"C:\\u\\Roaming",
         "no se puede instalar directamente en C:\\u\\Roaming, una carpeta del usuario. Elige una subcarpeta, por "
         "ejemplo C:\\u\\Roaming\\Tendora"},
        {"C:\\u\\Roaming\\Tendora", ""},
        {"C:\\u\\Roaming\\com.ostrek.pos2", ""},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.carpeta);
        EXPECT_EQ(refusal(caso.carpeta), caso.rechazo);
    }
}

// A rule whose variable is missing or empty drops out; it neither refuses everything nor fails.
TEST_F(Reglas, VariablesQueNoIntervienen) {
    {
        // Program Files is still known here, so the refusal stands; only the suggestion changes,
        // to the literal %LOCALAPPDATA%.
        banco::GuardiaVariable sin_local(L"LOCALAPPDATA", std::nullopt);
        EXPECT_EQ(refusal("C:\\Program Files\\x"), ARCHIVOS_DE_PROGRAMA + "%LOCALAPPDATA%\\Tendora");
    }
    // Set but empty, unlike the others below, which are removed: taken as a real folder, an empty
    // value could match any path.
    banco::GuardiaVariable vacia(L"ProgramFiles", L"");
    banco::GuardiaVariable sin86(L"ProgramFiles(x86)", std::nullopt);
    banco::GuardiaVariable sin6432(L"ProgramW6432", std::nullopt);
    banco::GuardiaVariable sin_windir(L"WINDIR", std::nullopt);
    // The fixture does not set SystemRoot, so without this line the machine's own value would
    // still be there.
    banco::GuardiaVariable sin_raiz(L"SystemRoot", std::nullopt);
    banco::GuardiaVariable sin_appdata(L"APPDATA", std::nullopt);
    // One folder for each rule switched off above: Program Files, Windows and the business data.
    for (const char* carpeta : {"C:\\Program Files\\x", "C:\\Windows\\x", "C:\\u\\Roaming\\com.ostrek.pos"}) {
        EXPECT_EQ(refusal(carpeta), "") << carpeta;
    }
}

TEST_F(Reglas, GanaLaPrimeraReglaIncumplida) {
    // Inside Windows and full of foreign files: the Windows message.
    banco::GuardiaVariable windir_real(L"WINDIR", ancho(banco::carpeta_nueva()));
    // 32768 wide characters hold the longest value Windows allows, terminator included. On success
    // the call returns the length without the terminator, and the resize trims the buffer to it.
    std::wstring w(32768, L'\0');
    w.resize(GetEnvironmentVariableW(L"WINDIR", w.data(), 32768));
    const std::string dentro = tendora::win::estrecho(w) + "\\llena";
    CreateDirectoryW(ancho(dentro).c_str(), nullptr);
    banco::crear_archivo(dentro + "\\ajeno.txt");
    EXPECT_EQ(refusal(dentro), WINDOWS);
}

TEST_F(Reglas, ContenidoAjeno) {
    const std::string base = banco::carpeta_nueva();
    // CreateDirectoryW makes only the last component of a path, so a parent has to be requested
    // before its child, as with "con-subcarpeta" and then "con-subcarpeta\vacia".
    auto carpeta = [&](const std::string& nombre) {
        const std::string ruta = base + "\\" + nombre;
        CreateDirectoryW(ancho(ruta).c_str(), nullptr);
        return ruta;
    };
    const std::string vacia = carpeta("vacia");
    const std::string con_subcarpeta = carpeta("con-subcarpeta");
    // A subfolder counts as foreign content even when it is empty.
    carpeta("con-subcarpeta\\vacia");
    const std::string oculta = carpeta("oculta");
    banco::crear_archivo(oculta + "\\desktop.ini");
    // Being hidden does not exempt a file: this folder must be refused like one with visible
    // files.
    SetFileAttributesW(ancho(oculta + "\\desktop.ini").c_str(), FILE_ATTRIBUTE_HIDDEN);
    const std::string propia = carpeta("propia");
    banco::crear_archivo(propia + "\\Tendora.exe");
    // The user's file alone would get the folder refused; Tendora.exe beside it marks the folder
    // as an earlier install, which is accepted whatever else it holds.
    banco::crear_archivo(propia + "\\del-usuario.txt");
    const std::string propia_como_carpeta = carpeta("propia-carpeta");
    // A directory with the executable's name is enough for acceptance: the name is what counts
    // here, not the kind of entry.
    carpeta("propia-carpeta\\Tendora.exe");
    banco::crear_archivo(propia_como_carpeta + "\\otro");
    const std::string archivo = base + "\\soy-archivo";
    banco::crear_archivo(archivo, "x");

    auto ajena = [](const std::string& c) {
        return "la carpeta " + c +
               " ya tiene archivos que no son de Tendora. Elige una carpeta vacía o distinta -- nunca se instala "
               "encima de archivos de otro programa o del usuario";
    };
    EXPECT_EQ(refusal(vacia), "");
    EXPECT_EQ(refusal(base + "\\no-existe"), "");
    EXPECT_EQ(refusal(archivo), "");  // refused later, when the folder cannot be created
    EXPECT_EQ(refusal(con_subcarpeta), ajena(con_subcarpeta));
    EXPECT_EQ(refusal(oculta), ajena(oculta));
    EXPECT_EQ(refusal(propia), "");
    EXPECT_EQ(refusal(propia_como_carpeta), "");
}

// What a first install that failed midway leaves: only files and folders of the payload
// (with, after a crash, the unpacking's temporary names). It must not lock the user out.
TEST_F(Reglas, UnaCarpetaConSoloArchivosDelPaqueteEsDeTendora) {
    // The payload names use "/", while the entries created below use "\", so the comparison has to
    // treat both separators alike. None of the folders below gets a Tendora.exe, so acceptance can
    // only come from this list.
    const std::vector<std::string> paquete = {"Tendora.exe", "uninstall.exe", "intl/fbintl.conf", "intl/fbintl.dll"};
    const std::string base = banco::carpeta_nueva();
    // Builds one folder per case and judges it against the payload list. An entry ending in "\"
    // creates only a directory; any other creates a file.
    auto con = [&](const std::string& nombre, const std::vector<std::string>& archivos) {
        const std::string t = base + "\\" + nombre;
        CreateDirectoryW(ancho(t).c_str(), nullptr);
        for (const auto& a : archivos) {
            // For "intl\fbintl.conf" the cut is at 4, so "intl" is created before the file. One
            // level of nesting is all this supports, and creating a directory that already exists
            // fails harmlessly.
            const auto corte = a.find_last_of('\\');
            if (corte != std::string::npos) CreateDirectoryW(ancho(t + "\\" + a.substr(0, corte)).c_str(), nullptr);
            if (!a.ends_with('\\')) banco::crear_archivo(t + "\\" + a);
        }
        auto r = tendora::validar_carpeta(t, paquete);
        return r ? std::string() : r.fallo().texto_corto();
    };
    EXPECT_EQ(con("parte", {"uninstall.exe", "intl\\fbintl.conf"}), "");
    // Names are matched without case, as Windows file systems normally do.
    EXPECT_EQ(con("mayusculas", {"UNINSTALL.EXE", "INTL\\Fbintl.Conf"}), "");
    EXPECT_EQ(con("temporal", {"uninstall.exe", "intl\\.tendora-77-3.nuevo"}), "");
    EXPECT_EQ(con("solo-carpeta", {"intl\\"}), "");
    // A single entry outside the payload is enough to refuse the folder: a file at the top, a file
    // inside a payload folder, an empty folder of another name, or a name with a letter where the
    // accepted temporary one, .tendora-77-3.nuevo, has numbers.
    for (const auto& [nombre, archivos] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"ajeno", {"uninstall.exe", "otro.txt"}},
             {"ajeno-dentro", {"uninstall.exe", "intl\\otro.txt"}},
             {"carpeta-ajena", {"uninstall.exe", "extra\\"}},
             {"casi-temporal", {".tendora-x.nuevo"}},
         }) {
        // Looking for the fragment also tells this refusal from one by another rule; an accepted
        // folder gives an empty text, where nothing is found.
        EXPECT_NE(con(nombre, archivos).find("ya tiene archivos que no son de Tendora"), std::string::npos) << nombre;
    }
}

}  // namespace

// The uninstaller the installer ships, run as Windows would run it after a real install:
// what goes, what stays, the copy that removes itself, the questions, the refusals.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "accesos/accesos.hpp"
#include "banco.hpp"
#include "desempaque/desempaque.hpp"
#include "rutas/sistema.hpp"
#include "win/recurso.hpp"
#include "win/texto_win.hpp"

using tendora::existe;
using tendora::win::ancho;
using tendora::win::estrecho;

namespace {

const std::string CANCELADA = "Desinstalación cancelada: no se borró nada.";

// Names below a folder, files and folders alike, folders ending in "\".
std::vector<std::string> contenido(const std::string& carpeta) {
    std::vector<std::string> nombres;
    // Folders still to visit, as paths below `carpeta`. The empty one is `carpeta` itself and the
    // others end in "\", so adding "*" gives a valid pattern: "a\" becomes C:\t\a\*. No recursion
    // is needed.
    std::vector<std::string> pendientes = {""};
    while (!pendientes.empty()) {
        const std::string rel = pendientes.back();
        pendientes.pop_back();
        WIN32_FIND_DATAW d{};
        tendora::win::Busqueda b(FindFirstFileW(ancho(carpeta + "\\" + rel + "*").c_str(), &d));
        // A folder that is missing or cannot be listed contributes nothing, so an absent `carpeta`
        // gives an empty list.
        if (!b) continue;
        do {
            const std::string nombre = estrecho(d.cFileName);
            if (nombre == "." || nombre == "..") continue;
            const bool es_carpeta = (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            nombres.push_back(rel + nombre + (es_carpeta ? "\\" : ""));
            if (es_carpeta) pendientes.push_back(rel + nombre + "\\");
        } while (FindNextFileW(b.get(), &d));
    }
    // The order in which files are found depends on the file system; sorting lets tests compare
    // against fixed lists.
    std::sort(nombres.begin(), nombres.end());
    return nombres;
}

bool hay_clave() {
    tendora::win::ClaveRegistro clave;
    return RegOpenKeyExW(HKEY_CURRENT_USER, banco::CLAVE_DESINSTALACION.c_str(), 0, KEY_READ, clave.receptor()) ==
           ERROR_SUCCESS;
}

// Installs silently into `carpeta`. The folder goes last and without quotes after /D=. A failed
// ASSERT leaves only this function, which is why the tests wrap the call in
// ASSERT_NO_FATAL_FAILURE.
void instalar(const std::string& carpeta, const banco::Entorno& entorno) {
    auto e = banco::ejecutar(L"\"" + banco::ruta_setup() + L"\" /S /D=" + ancho(carpeta), entorno);
    ASSERT_EQ(e.codigo, 0u) << e.salida;
}

// The original ends with its copy's answer; the copy's file goes when the copy ends, so the
// run is over when the temporary folder holds nothing but the log.
banco::Ejecucion desinstalar(const std::wstring& linea, banco::Entorno entorno, const std::wstring& exe = L"") {
    auto proceso = banco::iniciar(linea, std::move(entorno), exe);
    banco::Ejecucion e = banco::esperar(proceso);
    // esperar knows only the process it started, not the copy, so the copy's end is seen through
    // the folder: up to 600 checks 50 ms apart, about 30 seconds.
    for (int i = 0; i < 600 && contenido(proceso.temporal) != std::vector<std::string>{"tendora-setup.log"}; ++i) {
        Sleep(50);
    }
    EXPECT_EQ(contenido(proceso.temporal), std::vector<std::string>{"tendora-setup.log"})
        << "la copia temporal del desinstalador quedó en la carpeta temporal";
    // The log is read again so that lines written after the started process ended are included.
    e.log = banco::leer_archivo(proceso.temporal + "\\tendora-setup.log");
    return e;
}

bool contiene(const std::string& texto, const std::string& parte) { return texto.find(parte) != std::string::npos; }

// A message box of that process, once shown, and the text of its static controls.
HWND caja_de(const banco::Proceso& proceso) {
    HWND caja = nullptr;
    // The window can exist before it is shown, so both are awaited, for up to 900 * 50 ms = 45
    // seconds. #32770 is the system's class for dialogs, message boxes among them.
    for (int i = 0; i < 900 && (caja == nullptr || !IsWindowVisible(caja)); ++i) {
        Sleep(50);
        caja = banco::ventana_de(proceso, L"#32770");
    }
    return caja;
}

std::string texto_de_caja(HWND caja) {
    std::wstring texto;
    EnumChildWindows(
        caja,
        [](HWND hijo, LPARAM contexto) -> BOOL {
            wchar_t clase[64] = {};
            GetClassNameW(hijo, clase, 64);
            wchar_t leido[1024] = {};
            // The static control that holds the box's icon has no text and is passed over; if
            // several had text, the last one would win.
            if (std::wstring_view(clase) == L"Static" && GetWindowTextW(hijo, leido, 1024) > 0) {
                *reinterpret_cast<std::wstring*>(contexto) = leido;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texto));
    return estrecho(texto);
}

// Shared setting of the uninstaller tests: own data, desktop and programs folders, and a clean
// uninstall key. The members' order matters, since `carpeta`, `datos` and `entorno` are built from
// the folders declared above them.
class Desinstalador : public ::testing::Test {
protected:
    banco::GuardiaClave desinstalacion{HKEY_CURRENT_USER, banco::CLAVE_DESINSTALACION};
    banco::ValorShell escritorio_shell{L"Desktop"};
    banco::ValorShell programas_shell{L"Programs"};
    const std::string local = banco::carpeta_nueva();
    const std::string appdata = banco::carpeta_nueva();
    const std::string escritorio = banco::carpeta_nueva();
    const std::string programas = banco::carpeta_nueva();
    const std::string carpeta = local + "\\Tendora";
    const std::string datos = appdata + "\\com.ostrek.pos";
    const banco::Entorno entorno = {{L"LOCALAPPDATA", ancho(local)}, {L"APPDATA", ancho(appdata)}};

    void SetUp() override {
        // The desktop and programs folders come from the registry and not from the environment, so
        // they are redirected here and `entorno` does not carry them.
        escritorio_shell.poner(REG_SZ, ancho(escritorio));
        programas_shell.poner(REG_SZ, ancho(programas));
        banco::terminar_tendoras();
        // CreateDirectoryW makes a single level, so the parent has to come first.
        CreateDirectoryW(ancho(datos).c_str(), nullptr);
        CreateDirectoryW(ancho(datos + "\\copias").c_str(), nullptr);
        banco::crear_archivo(datos + "\\negocio.db", "ventas");
        banco::crear_archivo(datos + "\\copias\\ayer.db", "ventas");
    }
    // TearDown runs before the members are destroyed, so no Tendora.exe is left running when the
    // registry is put back.
    void TearDown() override { banco::terminar_tendoras(); }
};

TEST_F(Desinstalador, LaDesinstalacionSilenciosaRegistradaQuitaSoloLoQuePusoElInstalador) {
    ASSERT_NO_FATAL_FAILURE(instalar(carpeta, entorno));
    ASSERT_FALSE(contenido(carpeta).empty());
    // A file the installer did not put there; it has to survive and keep its folder alive.
    banco::crear_archivo(carpeta + "\\mio.txt", "del usuario");
    ASSERT_TRUE(tendora::crear_acceso(carpeta + "\\Tendora.exe", escritorio + "\\Tendora.lnk"));
    // This shortcut has the product's name but points elsewhere, so it must be judged by its
    // target and not by its name.
    ASSERT_TRUE(tendora::crear_acceso("C:\\otra\\Tendora.exe", programas + "\\Tendora.lnk"));
    const std::string silenciosa = banco::valor_desinstalacion(L"QuietUninstallString");
    ASSERT_EQ(silenciosa, "\"" + carpeta + "\\uninstall.exe\" /S");

    // Exactly the text Windows would run: no program name given apart from the line.
    auto e = desinstalar(ancho(silenciosa), entorno);
    EXPECT_EQ(e.codigo, 0u) << e.log;
    // The uninstaller and the inventory go as well, though the program running is the uninstaller
    // itself.
    EXPECT_EQ(contenido(carpeta), std::vector<std::string>{"mio.txt"});
    EXPECT_EQ(banco::leer_archivo(carpeta + "\\mio.txt"), "del usuario");
    EXPECT_FALSE(hay_clave());
    EXPECT_FALSE(existe(escritorio + "\\Tendora.lnk"));
    EXPECT_TRUE(existe(programas + "\\Tendora.lnk"));  // it points at another folder
    EXPECT_EQ(contenido(datos), (std::vector<std::string>{"copias\\", "copias\\ayer.db", "negocio.db"}));
    // rfind with position 0 looks only at the start of the text, so this demands that the log
    // begins with the heading.
    EXPECT_EQ(e.log.rfind(std::string(47, '-') +
                              "\r\nTendora 1.0.0 -- desinstalador\r\nCarpeta de instalación: " + carpeta + "\r\n",
                          0),
              0u)
        << e.log;
    // Each text is looked for between line ends, so it has to be a whole line. The count of
    // deleted files is 1 although uninstall.exe is gone too: the uninstaller is not part of that
    // number.
    for (const std::string& linea : std::vector<std::string>{
             "Archivos borrados: 1", "La carpeta " + carpeta + " se conserva: tiene archivos que no son de Tendora.",
             "Acceso borrado: " + escritorio + "\\Tendora.lnk",
             "Aviso: se conserva el acceso " + programas + "\\Tendora.lnk: apunta a C:\\otra\\Tendora.exe",
             "Quitado de Agregar o quitar programas.", "Datos del negocio conservados en " + datos}) {
        EXPECT_TRUE(contiene(e.log, "\r\n" + linea + "\r\n")) << linea << "\n" << e.log;
    }
    EXPECT_TRUE(e.log.ends_with("\r\nTendora se desinstaló.\r\n")) << e.log;
}

TEST_F(Desinstalador, TrasReinstalarBorrarDatosNoDejaNadaYCierraLaCopiaEnMarcha) {
    ASSERT_NO_FATAL_FAILURE(instalar(carpeta, entorno));
    // The second install goes over the first, so the uninstall must also clear whatever a
    // reinstall leaves.
    ASSERT_NO_FATAL_FAILURE(instalar(carpeta, entorno));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    const std::wstring app = ancho(carpeta + "\\Tendora.exe");
    ASSERT_TRUE(CreateProcessW(app.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    tendora::win::ObjetoNucleo proceso(pi.hProcess), hilo(pi.hThread);
    // Waits until the program is ready for input, so the uninstaller meets a running instance and
    // not one still starting.
    WaitForInputIdle(proceso.get(), 5000);

    // The switches are given with a dash and in lower case here, while the other tests use /S and
    // BORRARDATOS; both spellings must work.
    auto e = desinstalar(ancho(banco::valor_desinstalacion(L"UninstallString")) + L" -s borrardatos", entorno);
    EXPECT_EQ(e.codigo, 0u) << e.log;
    // A wait of 0 ms only asks whether the process has already ended by the time the uninstaller
    // is done.
    EXPECT_EQ(WaitForSingleObject(proceso.get(), 0), WAIT_OBJECT_0);
    EXPECT_FALSE(existe(carpeta)) << ::testing::PrintToString(contenido(carpeta));
    EXPECT_FALSE(existe(datos));
    // Deleting the business data must stop at its own folder and leave the parent.
    EXPECT_TRUE(existe(appdata));
    EXPECT_FALSE(hay_clave());
    EXPECT_TRUE(contiene(e.log, "\r\nSe cerraron 1 instancia(s) de Tendora en ejecución.\r\n")) << e.log;
    EXPECT_TRUE(contiene(e.log, "\r\nDatos del negocio borrados: " + datos + "\r\n")) << e.log;
    EXPECT_FALSE(contiene(e.log, "se conserva")) << e.log;
}

TEST_F(Desinstalador, ResponderNoTerminaCon2YNoQuitaNada) {
    ASSERT_NO_FATAL_FAILURE(instalar(carpeta, entorno));
    const auto antes = contenido(carpeta);
    // An empty `exe` lets Windows take the program from the quoted path in the registered line.
    auto proceso = banco::iniciar(ancho(banco::valor_desinstalacion(L"UninstallString")), entorno, L"");
    HWND caja = caja_de(proceso);
    ASSERT_NE(caja, nullptr) << "no apareció la pregunta (¿hay DISPLAY?)";
    EXPECT_EQ(texto_de_caja(caja), "¿Desinstalar Tendora? Los datos del negocio se conservan.");
    // Posting the button's command has the same effect as a click and does not need the focus.
    PostMessageW(caja, WM_COMMAND, IDNO, 0);
    auto e = banco::esperar(proceso, 10000);
    EXPECT_EQ(e.codigo, 2u);
    EXPECT_TRUE(e.log.ends_with("\r\n" + CANCELADA + "\r\n")) << e.log;
    EXPECT_EQ(contenido(carpeta), antes);
    EXPECT_TRUE(hay_clave());
    // Checked at once, without the waiting loop of desinstalar: after a "No" there must be no copy
    // to wait for.
    EXPECT_EQ(contenido(proceso.temporal), std::vector<std::string>{"tendora-setup.log"});
}

TEST_F(Desinstalador, ResponderSiPreguntaOtraVezPorLosDatosYDicePorQueQuedaLaCarpeta) {
    ASSERT_NO_FATAL_FAILURE(instalar(carpeta, entorno));
    banco::crear_archivo(carpeta + "\\mio.txt");
    const std::wstring exe = ancho(carpeta + "\\uninstall.exe");
    auto original = banco::iniciar(L"\"" + exe + L"\" BORRARDATOS", entorno, exe);
    HWND caja = caja_de(original);
    ASSERT_NE(caja, nullptr);
    PostMessageW(caja, WM_COMMAND, IDYES, 0);
    // The second question is a box of its own, whose default answer is "No".
    HWND segunda = nullptr;
    // caja_de returns a visible box of the process, which for a moment can still be the first one,
    // so it is asked until the handle differs.
    for (int i = 0; i < 200 && (segunda == nullptr || segunda == caja); ++i) segunda = caja_de(original);
    ASSERT_NE(segunda, nullptr);
    EXPECT_EQ(texto_de_caja(segunda), "¿Borrar también los datos del negocio (" + datos + ")? No se podrán recuperar.");
    // The default button is the one Enter presses, so a hasty Enter keeps the data.
    EXPECT_EQ(GetWindowLongW(GetDlgItem(segunda, IDNO), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    PostMessageW(segunda, WM_COMMAND, IDNO, 0);
    // Nobody has answered the final box yet, so the first process has to end without waiting for
    // it.
    EXPECT_EQ(banco::esperar(original, 10000).codigo, 0u);

    // The copy, in the temporary folder, closes with the outcome.
    HWND final = nullptr;
    for (int i = 0; i < 900 && final == nullptr; ++i) {
        Sleep(50);
        // The box belongs to the copy, a process the test has no handle for, so it is searched by
        // class and title over the whole desktop.
        final = FindWindowW(L"#32770", L"Tendora");
    }
    ASSERT_NE(final, nullptr);
    EXPECT_EQ(texto_de_caja(final), "Tendora se desinstaló.\r\n\r\nLa carpeta " + carpeta +
                                        " se conserva porque tiene archivos que no son de Tendora.");
    PostMessageW(final, WM_COMMAND, IDOK, 0);
    // Only after OK can the copy end and its file go, so the folder is polled again for up to 30
    // seconds.
    for (int i = 0; i < 600 && contenido(original.temporal) != std::vector<std::string>{"tendora-setup.log"}; ++i) {
        Sleep(50);
    }
    EXPECT_EQ(contenido(carpeta), std::vector<std::string>{"mio.txt"});
    // BORRARDATOS was on the command line, but the "No" to the second question takes precedence.
    EXPECT_TRUE(existe(datos + "\\negocio.db"));
    EXPECT_FALSE(hay_clave());
}

// The uninstaller as Apps and Features starts it, with a file of the install held open
// without delete sharing for the whole run (as a stuck agent holds it): its exit code is its
// copy's failure, and the folder keeps a working uninstaller that the key still names.
TEST_F(Desinstalador, ElCodigoEsElDeLaCopiaYUnBorradoFallidoConservaElDesinstaladorYLaClave) {
    ASSERT_NO_FATAL_FAILURE(instalar(carpeta, entorno));
    const std::string registrada = banco::valor_desinstalacion(L"UninstallString");
    ASSERT_EQ(registrada, "\"" + carpeta + "\\uninstall.exe\"");
    {
        // Reading is shared but deleting is not, so an attempt to delete the file fails with error
        // 32, the sharing violation, for as long as the handle is open.
        tendora::win::ArchivoAbierto en_uso(CreateFileW(ancho(carpeta + "\\Tendora.exe").c_str(), GENERIC_READ,
                                                        FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(en_uso);
        auto e = desinstalar(ancho(registrada) + L" /S", entorno);
        EXPECT_EQ(e.codigo, 1u) << e.log;
        EXPECT_TRUE(contiene(e.log, "\r\nAviso: " + carpeta +
                                        "\\Tendora.exe estaba en uso por otro programa (error 32); no se pudo "
                                        "borrar tras esperar 10000 ms (error 32)\r\n"))
            << e.log;
        EXPECT_TRUE(contiene(e.log, "\r\nERROR: no se pudieron borrar 1 archivo(s) de Tendora; ")) << e.log;
        // The uninstaller and its inventory stay next to the file that could not be deleted; with
        // them and the key, the same registered line can be run again.
        EXPECT_EQ(contenido(carpeta),
                  (std::vector<std::string>{".tendora-inventario", "Tendora.exe", "uninstall.exe"}));
        EXPECT_EQ(banco::valor_desinstalacion(L"UninstallString"), registrada);
    }
    // The handle closed with the block above, so the same command now finishes the work.
    auto e = desinstalar(ancho(registrada) + L" /S", entorno);
    EXPECT_EQ(e.codigo, 0u) << e.log;
    EXPECT_FALSE(existe(carpeta)) << ::testing::PrintToString(contenido(carpeta));
    EXPECT_FALSE(hay_clave());
}

// A scanner or a backup agent opens a file a moment without delete sharing, right when the
// uninstaller removes it: the removal is retried (one line in the log) and the uninstall
// ends whole, with exit code 0. The hold outlasts the uninstaller's start, so that it meets
// the removal, and stays well inside the retry's budget.
TEST_F(Desinstalador, UnArchivoRetenidoUnMomentoSeBorraTrasReintentar) {
    struct Caso {
        const char* archivo;  // below the install folder, or the business data's
        bool de_datos;
    };
    // One file deleted with the program, the uninstaller itself, and one of the business data, so
    // the retry is checked in each of the three places.
    const Caso casos[] = {{"Tendora.exe", false}, {"uninstall.exe", false}, {"negocio.db", true}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.archivo);
        // The previous round removed everything, so each case starts with its own install.
        ASSERT_NO_FATAL_FAILURE(instalar(carpeta, entorno));
        if (c.de_datos) banco::crear_archivo(datos + "\\negocio.db", "ventas");
        const std::string retenido = (c.de_datos ? datos : carpeta) + "\\" + c.archivo;
        tendora::win::ArchivoAbierto en_uso(
            CreateFileW(ancho(retenido).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(en_uso);
        // The handle is released after 1500 ms, well below the 10000 ms that the uninstaller waits
        // before it gives up. The thread uses en_uso by reference, so it must be joined before
        // that leaves scope.
        std::thread soltar([&en_uso] {
            Sleep(1500);
            en_uso.reponer();
        });
        auto e = desinstalar(
            ancho(banco::valor_desinstalacion(L"QuietUninstallString")) + (c.de_datos ? L" BORRARDATOS" : L""),
            entorno);
        // Nothing between starting the thread and this line may leave the test early: destroying a
        // std::thread that was not joined ends the whole test program.
        soltar.join();
        EXPECT_EQ(e.codigo, 0u) << e.log;
        // The text stops before the number of milliseconds, which changes from run to run.
        EXPECT_TRUE(contiene(e.log, "\r\nAviso: " + retenido +
                                        " estaba en uso por otro programa (error 32); se pudo "
                                        "borrar tras esperar "))
            << e.log;
        EXPECT_FALSE(existe(carpeta)) << ::testing::PrintToString(contenido(carpeta));
        EXPECT_FALSE(existe(retenido));
        EXPECT_FALSE(hay_clave());
    }
}

// What each file of a folder holds, by name.
using Version = std::vector<std::pair<std::string, std::string>>;

Version version_de(const std::string& carpeta) {
    Version version;
    for (const std::string& nombre : contenido(carpeta)) {
        // Folder names end in a backslash and are left out. contenido returns sorted names, so two
        // versions can be compared directly with ==.
        if (!nombre.ends_with("\\")) version.emplace_back(nombre, banco::leer_archivo(carpeta + "\\" + nombre));
    }
    return version;
}

// The names alone, for a message: the contents are whole executables.
std::string nombres_de(const Version& version) {
    std::string nombres;
    for (const auto& [nombre, contenido] : version) nombres += nombre + " ";
    return nombres;
}

// An installer stopped between writing its journal and its first rename holds the turn: the
// uninstaller Apps and Features starts waits, then ends with 1618 and has touched nothing, and
// the next install finishes the update.
TEST_F(Desinstalador, DuranteUnaActualizacionElDesinstaladorEsperaYTerminaCon1618SinTocarNada) {
    ASSERT_NO_FATAL_FAILURE(instalar(carpeta, entorno));
    const auto nueva = version_de(carpeta);
    // The program is replaced by a short text, so the update has something to change and its
    // completion can be told from the state before it.
    banco::crear_archivo(carpeta + "\\Tendora.exe", "viejo");
    const std::string senal = banco::carpeta_nueva() + "\\llegó";
    banco::Entorno pausado = entorno;
    // The value is the step's name and the signal file joined by "|". The installer creates the
    // file on reaching that step and then stays there, holding the turn.
    ASSERT_TRUE(banco::pausar(pausado, "diario|" + senal));
    auto instalador = banco::iniciar(L"\"" + banco::ruta_setup() + L"\" /S /D=" + ancho(carpeta), pausado);
    // Up to 1500 * 20 ms = 30 seconds, cut short if the installer ends. Unlike in
    // cortar_en_el_paso, it is left alive, because the uninstaller has to meet it running.
    for (int i = 0; i < 1500 && !existe(senal); ++i) {
        if (WaitForSingleObject(instalador.manejador.get(), 20) != WAIT_TIMEOUT) break;
    }
    ASSERT_TRUE(existe(senal)) << banco::leer_archivo(instalador.ruta_salida);
    // Taken while the installer is stopped, so any difference found later is the uninstaller's
    // doing.
    const auto a_medias = version_de(carpeta);

    auto e = desinstalar(ancho(banco::valor_desinstalacion(L"QuietUninstallString")), entorno);
    // 1618 is the Windows code for another installation already in progress.
    EXPECT_EQ(e.codigo, 1618u) << e.log;
    EXPECT_TRUE(
        e.log.ends_with("\r\nERROR: hay un instalador o desinstalador de Tendora en marcha; espera a que "
                        "termine y vuelve a intentarlo\r\n"))
        << e.log;
    // EXPECT_TRUE with == is used in place of EXPECT_EQ, which would print both sets of contents
    // on failure.
    EXPECT_TRUE(version_de(carpeta) == a_medias) << nombres_de(version_de(carpeta));
    EXPECT_TRUE(hay_clave());

    // The system gives up a dead process's mutex, so killing the installer frees the turn for the
    // install below.
    TerminateProcess(instalador.manejador.get(), 9);
    WaitForSingleObject(instalador.manejador.get(), 10000);
    ASSERT_NO_FATAL_FAILURE(instalar(carpeta, entorno));
    // The folder must end as it was after the first install, with the short text gone from
    // Tendora.exe.
    EXPECT_TRUE(version_de(carpeta) == nueva) << nombres_de(version_de(carpeta));
}

// The other way round: an uninstaller showing its last box still holds the turn, and an
// installer started meanwhile waits, then ends with 1618 and writes nothing.
TEST_F(Desinstalador, MientrasDesinstalaUnInstaladorEsperaYTerminaCon1618SinEscribirNada) {
    ASSERT_NO_FATAL_FAILURE(instalar(carpeta, entorno));
    auto original = banco::iniciar(ancho(banco::valor_desinstalacion(L"UninstallString")), entorno, L"");
    HWND pregunta = caja_de(original);
    ASSERT_NE(pregunta, nullptr) << "no apareció la pregunta (¿hay DISPLAY?)";
    PostMessageW(pregunta, WM_COMMAND, IDYES, 0);
    // The first process is over here, so the turn that blocks the installer below is held by the
    // copy showing the final box.
    EXPECT_EQ(banco::esperar(original, 30000).codigo, 0u);
    HWND final = nullptr;
    for (int i = 0; i < 900 && final == nullptr; ++i) {
        Sleep(50);
        final = FindWindowW(L"#32770", L"Tendora");
    }
    ASSERT_NE(final, nullptr);

    // The folder does not exist yet, so its absence afterwards shows that the refused installer
    // did not even create it.
    const std::string otra = banco::carpeta_nueva() + "\\t";
    auto e = banco::ejecutar(L"\"" + banco::ruta_setup() + L"\" /S /D=" + ancho(otra), entorno);
    EXPECT_EQ(e.codigo, 1618u) << e.salida;
    EXPECT_FALSE(existe(otra));

    PostMessageW(final, WM_COMMAND, IDOK, 0);
    // The next install can only succeed once the copy has ended and released the turn, hence the
    // wait.
    for (int i = 0; i < 600 && contenido(original.temporal) != std::vector<std::string>{"tendora-setup.log"}; ++i) {
        Sleep(50);
    }
    EXPECT_FALSE(existe(carpeta));
    // The same command that was refused works now, which shows that the box was what stood in its
    // way.
    EXPECT_EQ(banco::ejecutar(L"\"" + banco::ruta_setup() + L"\" /S /D=" + ancho(otra), entorno).codigo, 0u);
}

std::wstring desinstalador_prueba() { return banco::ruta_windows(TENDORA_DESINSTALADOR_PRUEBA_EXE); }

// The test twin lists Tendora.exe, bin/a.dll and bin/sub/b.dll; run with FROMTEMP= it is
// the copy itself and works at once.
TEST_F(Desinstalador, LasCarpetasMasHondasVanPrimeroYUnArchivoDelUsuarioConservaLaSuya) {
    const std::string t = banco::carpeta_nueva();
    CreateDirectoryW(ancho(t + "\\bin").c_str(), nullptr);
    CreateDirectoryW(ancho(t + "\\bin\\sub").c_str(), nullptr);
    // The first three are files the twin knows; mio.txt is not, and it lies in a middle folder, so
    // "bin" has to stay while "bin\sub" goes.
    for (const char* f : {"\\Tendora.exe", "\\bin\\a.dll", "\\bin\\sub\\b.dll", "\\bin\\mio.txt"}) {
        banco::crear_archivo(t + f);
    }
    // Windows refuses to delete a read-only file, so the uninstaller has to deal with the
    // attribute for the count to reach 3.
    SetFileAttributesW(ancho(t + "\\bin\\a.dll").c_str(), FILE_ATTRIBUTE_READONLY);
    // The "x" stands where a command line has the program's name; the real program is passed apart
    // in `exe`.
    auto e = desinstalar(L"x /S FROMTEMP=" + ancho(t), entorno, desinstalador_prueba());
    EXPECT_EQ(e.codigo, 0u) << e.log;
    EXPECT_EQ(contenido(t), (std::vector<std::string>{"bin\\", "bin\\mio.txt"}));
    EXPECT_TRUE(contiene(e.log, "\r\nArchivos borrados: 3\r\n")) << e.log;
}

TEST_F(Desinstalador, UnArchivoEnUsoHaceFallarConservaAccesoYClaveYUnReintentoTermina) {
    const std::string t = banco::carpeta_nueva();
    CreateDirectoryW(ancho(t + "\\bin").c_str(), nullptr);
    CreateDirectoryW(ancho(t + "\\bin\\sub").c_str(), nullptr);
    for (const char* f : {"\\Tendora.exe", "\\bin\\a.dll", "\\bin\\sub\\b.dll"}) banco::crear_archivo(t + f);
    // The twin was never installed, so the key is written by hand, with the folder in quotes as
    // the real registration writes it. Because it names `t`, the successful run below has to
    // remove it.
    desinstalacion.escribir_texto(L"InstallLocation", L"\"" + ancho(t) + L"\"");
    ASSERT_TRUE(tendora::crear_acceso(t + "\\Tendora.exe", escritorio + "\\Tendora.lnk"));
    {
        // Held without delete sharing, as a running program holds its libraries.
        tendora::win::ArchivoAbierto en_uso(CreateFileW(ancho(t + "\\bin\\a.dll").c_str(), GENERIC_READ,
                                                        FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(en_uso);
        auto e = desinstalar(L"x /S FROMTEMP=" + ancho(t), entorno, desinstalador_prueba());
        EXPECT_EQ(e.codigo, 1u);
        EXPECT_TRUE(contiene(e.log, "\r\nAviso: no se pudo borrar bin\\a.dll: ")) << e.log;
        EXPECT_TRUE(contiene(e.log,
                             "\r\nArchivos borrados: 2\r\nERROR: no se pudieron borrar 1 archivo(s) de "
                             "Tendora; los accesos, la clave de desinstalación y el desinstalador se conservan "
                             "para volver a intentarlo: no se pudo borrar bin\\a.dll: "))
            << e.log;
        // The other two files are gone, and "bin\sub" with them once it was empty; a file in use
        // does not stop the rest.
        EXPECT_EQ(contenido(t), (std::vector<std::string>{"bin\\", "bin\\a.dll"}));
        EXPECT_TRUE(existe(escritorio + "\\Tendora.lnk"));
        EXPECT_TRUE(hay_clave());
    }
    // Tendora.exe was deleted by the first run, so the folder has to be recognised by the one
    // listed file left, bin\a.dll.
    auto e = desinstalar(L"x /S FROMTEMP=" + ancho(t), entorno, desinstalador_prueba());
    EXPECT_EQ(e.codigo, 0u) << e.log;
    EXPECT_FALSE(existe(t));
    EXPECT_FALSE(existe(escritorio + "\\Tendora.lnk"));
    EXPECT_FALSE(hay_clave());
}

// C:\pruebas-enlaces\instalada holds "bin" -> ..\fuera-bin and "Tendora.exe" ->
// ..\fuera-bin\a.dll, made from the Linux side by the test bench (Wine cannot make links).
TEST_F(Desinstalador, NoSigueUnEnlaceDeLaCarpetaQueLlevaFuera) {
    const std::string t = "C:\\pruebas-enlaces\\instalada";
    if (!existe(t + "\\bin")) GTEST_SKIP() << "sin los enlaces del banco de pruebas";
    auto e = desinstalar(L"x /S FROMTEMP=" + ancho(t), entorno, desinstalador_prueba());
    EXPECT_EQ(e.codigo, 0u) << e.log;
    // The listed names bin\a.dll and bin\sub\b.dll lead through the link to these files, so
    // deleting by name alone would destroy them.
    EXPECT_TRUE(existe("C:\\pruebas-enlaces\\fuera-bin\\a.dll"));
    EXPECT_TRUE(existe("C:\\pruebas-enlaces\\fuera-bin\\sub\\b.dll"));
    // The links themselves stay as well: neither is taken for a file or folder of the install.
    EXPECT_TRUE(existe(t + "\\Tendora.exe"));
    EXPECT_TRUE(existe(t + "\\bin"));
    // The first name is a link itself and the other two pass through one; each gets its own
    // warning, and none counts as a failure, so the exit code is still 0.
    for (const char* nombre : {"Tendora.exe", "bin\\a.dll", "bin\\sub\\b.dll"}) {
        EXPECT_TRUE(contiene(
            e.log, "\r\nAviso: se conserva " + std::string(nombre) + ": no es un archivo o pasa por un enlace\r\n"))
            << e.log;
    }
    EXPECT_TRUE(contiene(e.log, "\r\nArchivos borrados: 0\r\n")) << e.log;
}

// C:\pruebas-enlaces\datos-con-enlace\com.ostrek.pos holds negocio.db, "afuera" -> a folder
// beside it and "enlace.db" -> a file in that folder, made by the test bench.
TEST_F(Desinstalador, LosDatosDelNegocioConUnEnlaceQuedanEnteros) {
    const std::string otro_appdata = "C:\\pruebas-enlaces\\datos-con-enlace";
    const std::string con_enlace = otro_appdata + "\\com.ostrek.pos";
    if (!existe(con_enlace + "\\afuera")) GTEST_SKIP() << "sin los enlaces del banco de pruebas";
    const std::string t = banco::carpeta_nueva();
    banco::crear_archivo(t + "\\Tendora.exe");
    banco::Entorno otro = entorno;
    // The data folder is derived from APPDATA, so changing this variable for the child is enough
    // to point it at the prepared one.
    otro[L"APPDATA"] = ancho(otro_appdata);
    auto e = desinstalar(L"x /S BORRARDATOS FROMTEMP=" + ancho(t), otro, desinstalador_prueba());
    // The program's files are removed, yet the code is 1 because the data the user asked to delete
    // are still there.
    EXPECT_EQ(e.codigo, 1u);
    // Whichever link the listing shows first is named.
    EXPECT_TRUE(contiene(e.log, "\r\nERROR: no se pudieron borrar los datos del negocio: " + con_enlace + "\\"))
        << e.log;
    EXPECT_TRUE(e.log.ends_with(" es un enlace; no se borró nada\r\n")) << e.log;
    // negocio.db is an ordinary file and could have been deleted; it stays because one link
    // anywhere in the folder stops the deletion before it begins.
    EXPECT_TRUE(existe(con_enlace + "\\negocio.db"));
    EXPECT_TRUE(existe("C:\\pruebas-enlaces\\fuera-datos\\x.db"));
    EXPECT_FALSE(existe(t));  // the rest of the uninstall went through
}

TEST_F(Desinstalador, RechazaCarpetasQueNoTienenUnaInstalacion) {
    const std::string ajena = banco::carpeta_nueva();
    banco::crear_archivo(ajena + "\\mio.txt", "mio");
    // A file called uninstall.exe does not make a folder an installation, as the first case below
    // expects.
    banco::crear_archivo(ajena + "\\uninstall.exe", "no es Tendora");
    struct Caso {
        std::string carpeta;
        std::string motivo;
    };
    // Each folder is paired with the reason it must be refused for. The two from the fixture
    // depend on `entorno`: the child knows them as special through the APPDATA it receives.
    const std::vector<Caso> casos = {
        {ajena, "no tiene Tendora.exe ni ningún otro archivo de Tendora"},
        {"C:\\", "es la raíz de un disco"},
        {"C:\\windows", "es una carpeta del sistema"},
        {"Tendora", "no es una ruta completa"},
        {appdata, "es una carpeta del usuario"},
        {datos, "ahí viven los datos del negocio"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.carpeta);
        auto e = desinstalar(L"x /S FROMTEMP=" + ancho(c.carpeta), entorno, desinstalador_prueba());
        EXPECT_EQ(e.codigo, 1u);
        // The message has to close the log, so nothing may be done or reported after the refusal.
        EXPECT_TRUE(e.log.ends_with("ERROR: no se desinstala nada de " + c.carpeta + ": " + c.motivo + "\r\n"))
            << e.log;
    }
    EXPECT_EQ(banco::leer_archivo(ajena + "\\mio.txt"), "mio");
    EXPECT_TRUE(existe(ajena + "\\uninstall.exe"));
    EXPECT_EQ(contenido(datos), (std::vector<std::string>{"copias\\", "copias\\ayer.db", "negocio.db"}));

    // Under another name, through a link the test bench made from the Linux side.
    if (existe("C:\\pruebas-enlaces\\al-sistema")) {
        // The link's own path looks harmless, so the refusal has to come from the folder it leads
        // to.
        auto e = desinstalar(L"x /S FROMTEMP=C:\\pruebas-enlaces\\al-sistema", entorno, desinstalador_prueba());
        EXPECT_EQ(e.codigo, 1u);
        EXPECT_TRUE(contiene(e.log, ": es una carpeta del sistema\r\n")) << e.log;
    }

    // Started from where it was built, the uninstaller finds only itself there.
    auto e = desinstalar(L"x /S", entorno, desinstalador_prueba());
    // Without FROMTEMP= the folder to judge is the uninstaller's own, and its own file there is
    // not enough to accept it.
    EXPECT_EQ(e.codigo, 1u);
    EXPECT_TRUE(contiene(e.log, ": no tiene Tendora.exe ni ningún otro archivo de Tendora\r\n")) << e.log;
}

// What the build packs: a payload's own uninstaller, whatever the case of its name, as it
// is; otherwise ours, byte for byte.
TEST(Empaquetado, SeConservaElDesinstaladorDelPayloadOSeAnadeElNuestro) {
    // Unpacks a package into a new folder and returns its path. The block passed on only points
    // into `bytes`, which therefore has to live through the extraction.
    const auto desempacar = [](const char* zip) {
        const std::string bytes = banco::leer_archivo(estrecho(banco::ruta_windows(zip)));
        const std::string t = banco::carpeta_nueva();
        auto hecho = tendora::extraer_bloque({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, t);
        EXPECT_TRUE(hecho) << hecho.fallo().texto_completo();
        return t;
    };
    const std::string propio = desempacar(TENDORA_PAQUETE_PROPIO_ZIP);
    // The capital U is kept and there is no second uninstall.exe: on a file system that ignores
    // case, adding ours would overwrite the one supplied.
    EXPECT_EQ(contenido(propio), (std::vector<std::string>{".tendora-inventario", "Tendora.exe", "Uninstall.exe"}));
    EXPECT_EQ(banco::leer_archivo(propio + "\\Uninstall.exe"), "desinstalador del fabricante");

    const std::string nuestro = desempacar(TENDORA_PAQUETE_ZIP);
    const std::string desinstalador = banco::leer_archivo(estrecho(banco::ruta_windows(TENDORA_DESINSTALADOR_EXE)));
    // leer_archivo gives an empty text for a file it cannot open, and two empty texts would
    // compare equal below.
    ASSERT_FALSE(desinstalador.empty());
    EXPECT_EQ(banco::leer_archivo(nuestro + "\\uninstall.exe"), desinstalador);
}

}  // namespace

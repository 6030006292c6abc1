// Whole silent installs of the real installer with its real payload: files, key, running
// copies, restart.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <vector>

#include <sddl.h>

#include "banco.hpp"
#include "cuenta/cuenta.hpp"
#include "turno/nombres.hpp"
#include "rutas/sistema.hpp"
#include "win/recurso.hpp"
#include "win/texto_win.hpp"

using tendora::win::ancho;
using tendora::win::estrecho;

namespace {

std::wstring linea(const std::wstring& argumentos) { return L"\"" + banco::ruta_setup() + L"\" " + argumentos; }

// The payload folder the installer was built from, as Windows sees it.
std::string carpeta_payload() { return estrecho(banco::ruta_windows(TENDORA_PAYLOAD_DIR)); }

// Relative names of every file below a folder.
std::vector<std::string> archivos_de(const std::string& carpeta) {
    std::vector<std::string> nombres;
    WIN32_FIND_DATAW d{};
    std::vector<std::string> pendientes = {""};
    while (!pendientes.empty()) {
        const std::string rel = pendientes.back();
        pendientes.pop_back();
        tendora::win::Busqueda b(FindFirstFileW(ancho(carpeta + "\\" + rel + "*").c_str(), &d));
        if (!b) continue;
        do {
            const std::string nombre = estrecho(d.cFileName);
            if (nombre == "." || nombre == "..") continue;
            if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                pendientes.push_back(rel + nombre + "\\");
            } else {
                nombres.push_back(rel + nombre);
            }
        } while (FindNextFileW(b.get(), &d));
    }
    std::sort(nombres.begin(), nombres.end());
    return nombres;
}

// What an install leaves: the payload's files and the record of what it installed.
std::vector<std::string> con_registro(std::vector<std::string> archivos) {
    archivos.push_back(".tendora-inventario");
    std::sort(archivos.begin(), archivos.end());
    return archivos;
}

class Silencio : public ::testing::Test {
protected:
    banco::GuardiaClave desinstalacion{HKEY_CURRENT_USER, banco::CLAVE_DESINSTALACION};
    void SetUp() override { banco::terminar_tendoras(); }
    void TearDown() override { banco::terminar_tendoras(); }
};

TEST_F(Silencio, DosInstalacionesSeguidasQuedanEnLaMismaCarpeta) {
    const std::string local = banco::carpeta_nueva();
    const std::string t = local + "\\Tendora";
    const auto payload = archivos_de(carpeta_payload());
    ASSERT_FALSE(payload.empty());
    const std::string n = std::to_string(payload.size());
    auto e = banco::ejecutar(linea(L"/S"), {{L"LOCALAPPDATA", ancho(local)}});
    EXPECT_EQ(e.codigo, 0u) << e.salida;
    EXPECT_EQ(e.salida, std::string(47, '-') + "\nTendora 1.0.0 -- instalador\nCarpeta de instalación: " + t +
                            "\nWebView2: AUSENTE (el POS no abrirá hasta instalarlo)\nArchivos copiados: " + n +
                            "\nRegistrado en Agregar o quitar programas.\nListo.\nCarpeta  : " + t + "\nArchivos : " +
                            n + "\nQuitados : 0\nAVISO: falta WebView2. Tendora no abrira hasta instalarlo.\n");
    EXPECT_EQ(archivos_de(t), con_registro(payload));
    for (const auto& nombre : payload) {
        EXPECT_EQ(banco::leer_archivo(t + "\\" + nombre), banco::leer_archivo(carpeta_payload() + "\\" + nombre))
            << nombre;
    }
    EXPECT_EQ(banco::valor_desinstalacion(L"InstallLocation"), "\"" + t + "\"");

    // The second run finds the first through its key, even with another default folder.
    banco::crear_archivo(t + "\\del-usuario.txt", "mio");
    e = banco::ejecutar(linea(L"/S"), {{L"LOCALAPPDATA", ancho(banco::carpeta_nueva())}});
    EXPECT_EQ(e.codigo, 0u) << e.salida;
    EXPECT_NE(e.salida.find("Carpeta de instalación: " + t + "\n"), std::string::npos) << e.salida;
    EXPECT_EQ(banco::leer_archivo(t + "\\del-usuario.txt"), "mio");
    EXPECT_EQ(banco::valor_desinstalacion(L"InstallLocation"), "\"" + t + "\"");
}

// A program started from `exe`, waited for until it is idle; killed by the fixture's end.
tendora::win::ObjetoNucleo arrancar(const std::string& exe) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(ancho(exe).c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        ADD_FAILURE() << "CreateProcessW " << exe << ": " << GetLastError();
        return {};
    }
    tendora::win::ObjetoNucleo proceso(pi.hProcess), hilo(pi.hThread);
    WaitForInputIdle(proceso.get(), 5000);
    return proceso;
}

bool en_marcha(const tendora::win::ObjetoNucleo& proceso) {
    return proceso && WaitForSingleObject(proceso.get(), 0) == WAIT_TIMEOUT;
}

// Only a copy running from the install folder is closed, and only when a file is to be
// replaced: a copy of another install survives, and a reinstall of the same version leaves
// the running one alone.
TEST_F(Silencio, SoloSeCierraLaCopiaDeLaCarpetaYSoloSiAlgoCambia) {
    const std::string t = banco::carpeta_nueva() + "\\t";
    const std::string otra = banco::carpeta_nueva() + "\\otra";
    ASSERT_EQ(banco::ejecutar(linea(L"/S /D=" + ancho(otra))).codigo, 0u);
    ASSERT_EQ(banco::ejecutar(linea(L"/S /D=" + ancho(t))).codigo, 0u);
    auto de_otra = arrancar(otra + "\\Tendora.exe");
    auto propia = arrancar(t + "\\Tendora.exe");
    ASSERT_TRUE(en_marcha(de_otra) && en_marcha(propia));

    auto e = banco::ejecutar(linea(L"/S /D=" + ancho(t)));
    EXPECT_EQ(e.codigo, 0u) << e.salida;
    EXPECT_NE(e.salida.find("\nArchivos copiados: "), std::string::npos) << e.salida;
    EXPECT_EQ(e.salida.find("Se cerraron"), std::string::npos) << e.salida;
    EXPECT_TRUE(en_marcha(propia)) << "nada que reemplazar: la copia sigue";

    banco::crear_archivo(t + "\\uninstall.exe", "viejo");
    e = banco::ejecutar(linea(L"/S /D=" + ancho(t)));
    EXPECT_EQ(e.codigo, 0u) << e.salida;
    EXPECT_NE(e.salida.find("\nSe cerraron 1 instancia(s) de Tendora en ejecución.\nArchivos copiados: "),
              std::string::npos)
        << e.salida;
    EXPECT_EQ(WaitForSingleObject(propia.get(), 0), WAIT_OBJECT_0);
    EXPECT_TRUE(en_marcha(de_otra)) << "la copia de otra carpeta no retiene nada de esta";
    EXPECT_EQ(banco::leer_archivo(t + "\\uninstall.exe"), banco::leer_archivo(carpeta_payload() + "\\uninstall.exe"));
}

// The demo application shows the arguments it got in its window.
std::wstring texto_de_la_app() {
    for (int i = 0; i < 200; ++i) {
        if (HWND v = FindWindowW(L"TendoraDemo", nullptr)) {
            if (HWND s = FindWindowExW(v, nullptr, L"Static", nullptr)) {
                wchar_t texto[2048] = {};
                GetWindowTextW(s, texto, 2048);
                return texto;
            }
        }
        Sleep(50);
    }
    return {};
}

TEST_F(Silencio, AlReiniciarPasaExactamenteLosArgumentosNoReconocidos) {
    const std::string t = banco::carpeta_nueva() + "\\con espacio";
    auto e = banco::ejecutar(linea(L"/S -x \"dos palabras\" /R /D=" + ancho(t)));
    EXPECT_EQ(e.codigo, 0u);
    EXPECT_TRUE(e.salida.ends_with("Reiniciando Tendora...\n")) << e.salida;
    const std::wstring texto = texto_de_la_app();
    EXPECT_NE(texto.find(L"Carpeta: " + ancho(t) + L"\r\n"), std::wstring::npos) << estrecho(texto);
    EXPECT_TRUE(texto.ends_with(L"Argumentos:\r\n  [-x]\r\n  [dos palabras]")) << estrecho(texto);
}

TEST_F(Silencio, UnInstaladorHechoDeUnaCarpetaVaciaSeNiegaAInstalar) {
    const std::string t = banco::carpeta_nueva() + "\\t";
    const std::wstring exe = banco::ruta_windows(TENDORA_SETUP_VACIO_EXE);
    auto e = banco::ejecutar(L"\"" + exe + L"\" /S /D=" + ancho(t), {}, exe);
    EXPECT_EQ(e.codigo, 1u);
    EXPECT_NE(e.salida.find("\nERROR: el paquete interno está vacío. Falta llenar payload/ — "), std::string::npos)
        << e.salida;
    EXPECT_NE(e.salida.find("scripts/empaquetar"), std::string::npos);
    EXPECT_TRUE(archivos_de(t).empty());
    EXPECT_NE(GetFileAttributesW(ancho(t).c_str()), INVALID_FILE_ATTRIBUTES);
}

// A trailing separator and a missing parent: the folder is made and registered in its
// plain form.
TEST_F(Silencio, CualquierFormaDeEscribirUnaCarpetaQueAunNoExiste) {
    const std::string t = banco::carpeta_nueva() + "\\falta\\Tendora";
    auto e = banco::ejecutar(linea(L"/S /D=" + ancho(t) + L"\\"));
    EXPECT_EQ(e.codigo, 0u) << e.salida;
    EXPECT_NE(e.salida.find("Carpeta de instalación: " + t + "\n"), std::string::npos) << e.salida;
    EXPECT_EQ(archivos_de(t), con_registro(archivos_de(carpeta_payload())));
    EXPECT_EQ(banco::valor_desinstalacion(L"InstallLocation"), "\"" + t + "\"");
}

// What a first install that failed midway leaves (a file of the payload, no Tendora.exe)
// does not stop the next one.
TEST_F(Silencio, UnaCarpetaQueDejoUnaPrimeraInstalacionFallidaAdmiteElReintento) {
    const std::string t = banco::carpeta_nueva() + "\\t";
    CreateDirectoryW(ancho(t).c_str(), nullptr);
    banco::crear_archivo(t + "\\uninstall.exe", "a medias");
    auto e = banco::ejecutar(linea(L"/S /D=" + ancho(t)));
    EXPECT_EQ(e.codigo, 0u) << e.salida;
    EXPECT_EQ(banco::leer_archivo(t + "\\uninstall.exe"), banco::leer_archivo(carpeta_payload() + "\\uninstall.exe"));
}

// The caller reads the installer's output through a pipe: it must end when the installer
// does, though the restarted application goes on running.
TEST_F(Silencio, ReiniciarConLaSalidaEnUnaTuberiaNoRetieneAlQueLlama) {
    const std::string t = banco::carpeta_nueva() + "\\t";
    SECURITY_ATTRIBUTES heredable{sizeof heredable, nullptr, TRUE};
    HANDLE lectura_cruda = nullptr;
    HANDLE escritura_cruda = nullptr;
    ASSERT_TRUE(CreatePipe(&lectura_cruda, &escritura_cruda, &heredable, 0));
    tendora::win::ObjetoNucleo lectura(lectura_cruda);
    tendora::win::ObjetoNucleo escritura(escritura_cruda);
    SetHandleInformation(lectura.get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    inicio.dwFlags = STARTF_USESTDHANDLES;
    inicio.hStdOutput = inicio.hStdError = escritura.get();
    std::wstring orden = linea(L"/S /R /D=" + ancho(t));
    PROCESS_INFORMATION creado{};
    ASSERT_TRUE(CreateProcessW(nullptr, orden.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &inicio, &creado));
    tendora::win::ObjetoNucleo proceso(creado.hProcess);
    tendora::win::ObjetoNucleo hilo(creado.hThread);
    escritura = {};  // only the installer (and whatever it passed the pipe on to) holds it now

    auto leido = std::async(std::launch::async, [&] {
        std::string salida;
        char bloque[4096];
        DWORD n = 0;
        while (ReadFile(lectura.get(), bloque, sizeof bloque, &n, nullptr) && n > 0) salida.append(bloque, n);
        return salida;
    });
    ASSERT_EQ(WaitForSingleObject(proceso.get(), 60000), WAIT_OBJECT_0);
    const bool a_tiempo = leido.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_FALSE(banco::procesos_tendora().empty()) << "la aplicación ya no estaba en marcha";
    banco::terminar_tendoras();  // lets the reader end if the application held the pipe
    EXPECT_TRUE(a_tiempo) << "la salida del instalador siguió abierta en la aplicación";
    EXPECT_TRUE(leido.get().ends_with("Reiniciando Tendora...\n"));
}

// Another installer or uninstaller of this account holds the turn for its whole run; the code is the one
// fleet tools retry by themselves (ERROR_INSTALL_ALREADY_RUNNING).
TEST_F(Silencio, UnSegundoInstaladorEsperaYLuegoSeNiegaSinEscribirNada) {
    tendora::win::ObjetoNucleo primero = banco::tomar_turno();
    ASSERT_TRUE(primero);
    const std::string t = banco::carpeta_nueva() + "\\t";
    auto e = banco::ejecutar(linea(L"/S /D=" + ancho(t)));
    EXPECT_EQ(e.codigo, 1618u);
    EXPECT_EQ(e.salida,
              std::string(47, '-') +
                  "\nTendora 1.0.0 -- instalador\nERROR: ya hay otro instalador de Tendora en marcha; espera a "
                  "que termine y vuelve a intentarlo\n");
    EXPECT_EQ(GetFileAttributesW(ancho(t).c_str()), INVALID_FILE_ATTRIBUTES);

    ReleaseMutex(primero.get());
    primero = {};
    EXPECT_EQ(banco::ejecutar(linea(L"/S /D=" + ancho(t))).codigo, 0u);
}

// Anyone may create the account's global name first: a mutex another account owns, one
// whose security shuts the account out, or another kind of object. Such a name is logged and
// passed over (the session's own name is taken instead); waiting for it would let the squatter
// refuse every install of the account.
TEST_F(Silencio, UnTurnoGlobalDeOtraCuentaNoDetieneLaInstalacion) {
    const auto sid = tendora::sid_del_proceso();
    ASSERT_TRUE(sid);
    const std::string global = tendora::nombres_turno(sid).front();
    struct Caso {
        const char* que;
        const wchar_t* descriptor;  // SDDL; none for an event under the name
    };
    const Caso casos[] = {
        {"de otro dueño, abierto a todos", L"O:SYD:(A;;GA;;;WD)"},
        {"de otro dueño, cerrado a la cuenta", L"O:SYD:P(A;;GA;;;SY)"},
        {"un evento con el mismo nombre", nullptr},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        tendora::win::MemoriaLocal<void> descriptor;
        if (c.descriptor) {
            ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(c.descriptor, SDDL_REVISION_1,
                                                                             descriptor.receptor(), nullptr));
        }
        SECURITY_ATTRIBUTES seguridad{sizeof seguridad, descriptor.get(), FALSE};
        const std::wstring nombre = ancho(global);
        tendora::win::ObjetoNucleo ajeno(c.descriptor ? CreateMutexW(&seguridad, TRUE, nombre.c_str())
                                                      : CreateEventW(nullptr, TRUE, FALSE, nombre.c_str()));
        ASSERT_TRUE(ajeno);
        const std::string t = banco::carpeta_nueva() + "\\t";
        auto e = banco::ejecutar(linea(L"/S /D=" + ancho(t)));
        EXPECT_EQ(e.codigo, 0u) << e.salida;
        EXPECT_TRUE(e.salida.find("\nAviso: " + global + " lo tiene otra cuenta; no se espera por él\n") !=
                    std::string::npos)
            << e.salida;
        if (c.descriptor) ReleaseMutex(ajeno.get());
    }
}

// Another program (not Tendora.exe, so nothing closes it) holds the second file of the
// install without sharing: the swap fails half-way, the first file comes back, and the folder
// and the key are the old version's, byte for byte.
TEST_F(Silencio, UnArchivoRetenidoPorOtroProgramaDejaEnteraLaVersionAnterior) {
    const std::string t = banco::carpeta_nueva() + "\\t";
    ASSERT_EQ(banco::ejecutar(linea(L"/S /D=" + ancho(t))).codigo, 0u);
    const auto payload = archivos_de(carpeta_payload());
    ASSERT_GE(payload.size(), 2u);
    for (const auto& nombre : payload) banco::crear_archivo(t + "\\" + nombre, "viejo " + nombre);
    desinstalacion.escribir_texto(L"DisplayVersion", L"0.9.0");
    desinstalacion.escribir_texto(L"Propio", L"de antes");

    const std::string aparte = banco::carpeta_nueva();
    const std::string retenedor = aparte + "\\retenedor.exe";
    ASSERT_TRUE(CopyFileW(banco::ruta_windows(TENDORA_APP_FALSA).c_str(), ancho(retenedor).c_str(), FALSE));
    tendora::win::ObjetoNucleo retiene;
    {
        banco::GuardiaVariable quedarse(L"TENDORA_APP_FALSA_QUEDARSE", L"1");
        banco::GuardiaVariable retener(L"TENDORA_APP_FALSA_RETENER", ancho(t + "\\" + payload.back()));
        retiene = arrancar(retenedor);
    }
    for (int i = 0; i < 250 && !tendora::existe(aparte + "\\arranque.txt"); ++i) Sleep(20);

    auto e = banco::ejecutar(linea(L"/S /D=" + ancho(t)));
    EXPECT_TRUE(en_marcha(retiene));
    TerminateProcess(retiene.get(), 0);
    WaitForSingleObject(retiene.get(), 5000);
    EXPECT_EQ(e.codigo, 1u);
    EXPECT_NE(e.salida.find("\nSe conservó la versión anterior.\nERROR: no se pudieron copiar los archivos a " + t +
                            ": no se pudo reemplazar " + payload.back() + ": "),
              std::string::npos)
        << e.salida;
    EXPECT_EQ(e.salida.find("Listo."), std::string::npos);
    EXPECT_EQ(archivos_de(t), con_registro(payload));
    for (const auto& nombre : payload) EXPECT_EQ(banco::leer_archivo(t + "\\" + nombre), "viejo " + nombre) << nombre;
    EXPECT_EQ(banco::valor_desinstalacion(L"DisplayVersion"), "0.9.0");
    EXPECT_EQ(banco::valor_desinstalacion(L"Propio"), "de antes");
}

// Fills a disk up to `libres` bytes left, with a file that goes when the test ends.
class Relleno {
public:
    Relleno(const std::string& ruta, std::uint64_t libres) : ruta_(ancho(ruta)) {
        ULARGE_INTEGER disponibles{};
        const std::wstring raiz = ruta_.substr(0, 3);
        EXPECT_TRUE(GetDiskFreeSpaceExW(raiz.c_str(), &disponibles, nullptr, nullptr));
        tendora::win::ArchivoAbierto h(
            CreateFileW(ruta_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        EXPECT_TRUE(h);
        const std::string bloque(65536, 'r');
        for (std::uint64_t falta = disponibles.QuadPart > libres ? disponibles.QuadPart - libres : 0; falta > 0;) {
            const auto n = static_cast<DWORD>(std::min<std::uint64_t>(falta, bloque.size()));
            DWORD escritos = 0;
            if (!WriteFile(h.get(), bloque.data(), n, &escritos, nullptr) || escritos == 0) break;
            falta -= escritos;
        }
    }
    ~Relleno() { DeleteFileW(ruta_.c_str()); }
    Relleno(const Relleno&) = delete;
    Relleno& operator=(const Relleno&) = delete;

private:
    std::wstring ruta_;
};

// The bench mounts a small disk as L: where the machine allows it. With 64 KiB left, an
// update that must write the uninstaller again is refused before the running copy is
// closed or a byte is written.
TEST_F(Silencio, UnDiscoSinEspacioSeNiegaAntesDeCerrarNada) {
    if (GetDriveTypeW(L"L:\\") == DRIVE_NO_ROOT_DIR)
        GTEST_SKIP() << "sin el disco pequeño del banco (no se pudo montar)";
    const std::string t = "L:\\Tendora";
    auto e = banco::ejecutar(linea(L"/S /D=" + ancho(t)));
    ASSERT_EQ(e.codigo, 0u) << e.salida;
    auto copia = arrancar(t + "\\Tendora.exe");
    ASSERT_TRUE(en_marcha(copia));
    banco::crear_archivo(t + "\\uninstall.exe", "viejo");
    const Relleno relleno("L:\\relleno", 65536);
    e = banco::ejecutar(linea(L"/S /D=" + ancho(t)));
    EXPECT_EQ(e.codigo, 1u);
    const auto error =
        e.salida.find("\nERROR: no hay espacio suficiente en el disco para instalar en " + t + ": hacen falta ");
    EXPECT_NE(error, std::string::npos) << e.salida;
    EXPECT_NE(e.salida.find(" bytes y quedan ", error), std::string::npos) << e.salida;
    EXPECT_EQ(e.salida.find("Se cerraron"), std::string::npos) << e.salida;
    EXPECT_TRUE(en_marcha(copia)) << "se cerró la copia antes de saber que no cabía";
    EXPECT_EQ(banco::leer_archivo(t + "\\uninstall.exe"), "viejo");
    EXPECT_EQ(archivos_de(t), con_registro(archivos_de(carpeta_payload()))) << "a temporary file was left";
}

// The bench mounts a read-only disk as M: holding M:\\Tendora\\Tendora.exe ("viejo").
TEST_F(Silencio, UnaCarpetaInescribibleFallaSinDarloPorBueno) {
    if (GetDriveTypeW(L"M:\\") == DRIVE_NO_ROOT_DIR) GTEST_SKIP() << "sin el disco de solo lectura del banco";
    const std::string t = "M:\\Tendora";
    auto e = banco::ejecutar(linea(L"/S /D=" + ancho(t)));
    EXPECT_EQ(e.codigo, 1u);
    // Refused for want of room or of leave to write, whichever the disk reports first.
    EXPECT_NE(e.salida.find("\nERROR: no "), std::string::npos) << e.salida;
    EXPECT_NE(e.salida.find(t), std::string::npos) << e.salida;
    EXPECT_EQ(e.salida.find("Registrado"), std::string::npos) << e.salida;
    EXPECT_EQ(banco::leer_archivo(t + "\\Tendora.exe"), "viejo");
    EXPECT_EQ(banco::valor_desinstalacion(L"InstallLocation"), "");
}

}  // namespace

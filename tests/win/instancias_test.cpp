// Closing running copies: stand-ins started under the application's name (and near
// misses) are found and terminated through the real process list.
#include <gtest/gtest.h>

#include <cctype>

#include "banco.hpp"
#include "instancias/instancias.hpp"
#include "win/recurso.hpp"
#include "win/texto_win.hpp"

using namespace std::chrono_literals;
using tendora::win::ancho;
using tendora::win::ObjetoNucleo;

namespace {

std::wstring app_falsa() { return banco::ruta_windows(TENDORA_APP_FALSA); }

std::wstring carpeta_de(const std::wstring& programa) { return programa.substr(0, programa.find_last_of(L'\\')); }

// True once `ruta` exists; false when `proceso` ends first or after 30 s.
bool esperar_archivo(const std::wstring& ruta, HANDLE proceso) {
    for (int i = 0; i < 1500; ++i) {
        if (GetFileAttributesW(ruta.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
        if (WaitForSingleObject(proceso, 20) != WAIT_TIMEOUT) return false;
    }
    return false;
}

struct Copia {
    DWORD id = 0;
    std::wstring programa;
};

// The process `copia` started, if it still runs: the image is checked, ids are reused.
ObjetoNucleo abrir_copia(const Copia& copia, DWORD acceso) {
    ObjetoNucleo proceso(OpenProcess(acceso | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, copia.id));
    wchar_t imagen[MAX_PATH * 2];
    DWORD largo = MAX_PATH * 2;
    if (!proceso || !QueryFullProcessImageNameW(proceso.get(), 0, imagen, &largo) ||
        CompareStringOrdinal(imagen, static_cast<int>(largo), copia.programa.c_str(), -1, TRUE) != CSTR_EQUAL) {
        return {};
    }
    return proceso;
}

// A process object outlives its process while handles to it live (under Wine a moment
// more): only its signalled state says whether it still runs.
bool sigue_en_marcha(const Copia& copia) {
    const ObjetoNucleo proceso = abrir_copia(copia, SYNCHRONIZE);
    return proceso && WaitForSingleObject(proceso.get(), 0) == WAIT_TIMEOUT;
}

// Starts the stand-in copied as `ruta` (its folder made), staying up until killed, and
// returns once it runs. No handle to it is kept: it would go on answering the presence test
// after the copy has ended.
Copia arrancar_copia(const std::string& ruta) {
    const std::wstring programa = ancho(ruta);
    CreateDirectoryW(carpeta_de(programa).c_str(), nullptr);
    // Copies may share a folder: each waits for its own start.
    DeleteFileW((carpeta_de(programa) + L"\\arranque.txt").c_str());
    EXPECT_TRUE(CopyFileW(app_falsa().c_str(), programa.c_str(), TRUE)) << ruta;
    banco::GuardiaVariable quedarse(L"TENDORA_APP_FALSA_QUEDARSE", L"1");
    std::wstring linea = L"\"" + programa + L"\"";
    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    PROCESS_INFORMATION creado{};
    if (!CreateProcessW(programa.c_str(), linea.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &inicio,
                        &creado)) {
        ADD_FAILURE() << "CreateProcessW " << ruta << ": " << GetLastError();
        return {};
    }
    ObjetoNucleo proceso(creado.hProcess);
    ObjetoNucleo hilo(creado.hThread);
    EXPECT_TRUE(esperar_archivo(carpeta_de(programa) + L"\\arranque.txt", proceso.get())) << ruta;
    return {creado.dwProcessId, programa};
}

// Kills, when the test ends, whatever copy is still running.
class Copias {
public:
    Copias() = default;
    Copias(const Copias&) = delete;
    Copias& operator=(const Copias&) = delete;
    ~Copias() {
        for (const Copia& c : copias_) {
            if (ObjetoNucleo p = abrir_copia(c, PROCESS_TERMINATE | SYNCHRONIZE)) {
                TerminateProcess(p.get(), 1);
                WaitForSingleObject(p.get(), 5000);
            }
        }
    }
    Copia arrancar(const std::string& ruta) { return copias_.emplace_back(arrancar_copia(ruta)); }

private:
    std::vector<Copia> copias_;
};

// Only copies whose image lies in the install folder hold its files: those are closed, however
// the folder is spelled; a copy that runs from another folder is left alone and not counted.
TEST(Instancias, CierraLasCopiasDeLaAppEnLaCarpetaYSoloEsas) {
    const std::string base = banco::carpeta_nueva();
    const std::string t = base + "\\Tendora";
    struct Caso {
        std::string ruta;
        bool se_cierra;
    };
    const Caso casos[] = {
        {t + "\\Tendora.exe", true},
        {t + "\\bin\\TENDORA.EXE", true},
        {t + "\\intl\\tendora.exe", true},
        {t + "\\Tendora.exe.bak", false},
        {t + "\\Tendora", false},
        {base + "\\Tendora2\\Tendora.exe", false},
        {base + "\\otra\\Tendora.exe", false},
    };
    Copias copias;
    std::vector<Copia> arrancadas;
    for (const Caso& c : casos) arrancadas.push_back(copias.arrancar(c.ruta));

    std::string otra_forma = t + "\\";
    for (char& c : otra_forma) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(tendora::cerrar_instancias(otra_forma), 3u);
    for (std::size_t i = 0; i < std::size(casos); ++i) {
        EXPECT_EQ(sigue_en_marcha(arrancadas[i]), !casos[i].se_cierra) << casos[i].ruta;
    }
}

TEST(Instancias, SinCopiasNoHayPausa) {
    tendora::SistemaProcesos sistema = tendora::sistema_procesos_real();
    std::vector<std::chrono::milliseconds> pausas;
    sistema.dormir = [&](std::chrono::milliseconds pausa) { pausas.push_back(pausa); };
    EXPECT_EQ(tendora::cerrar_instancias(sistema, [](std::string_view) { return true; }), 0u)
        << "¿quedó una copia de otra prueba en marcha?";
    EXPECT_TRUE(pausas.empty());
}

TEST(Instancias, LaCopiaSeTerminaConCodigoCeroYDejaDeEstarPresente) {
    Copias copias;
    const Copia copia = copias.arrancar(banco::carpeta_nueva() + "\\Tendora.exe");
    const tendora::SistemaProcesos sistema = tendora::sistema_procesos_real();
    ObjetoNucleo observador(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, copia.id));
    ASSERT_TRUE(observador);
    EXPECT_TRUE(sistema.presente(copia.id));

    EXPECT_TRUE(sistema.terminar(copia.id));
    ASSERT_EQ(WaitForSingleObject(observador.get(), 10000), WAIT_OBJECT_0);
    DWORD codigo = 99;
    EXPECT_TRUE(GetExitCodeProcess(observador.get(), &codigo));
    EXPECT_EQ(codigo, 0u);

    // Gone, though a handle to it still lives here: the process object outlives the
    // process, and only its signalled state tells.
    EXPECT_FALSE(sistema.presente(copia.id));
    EXPECT_TRUE(observador);
    observador = {};
    // Under Wine the object lingers a moment once nobody holds it; terminating it then
    // must not count.
    for (int i = 0; i < 500 && ObjetoNucleo(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, copia.id)); ++i) {
        Sleep(20);
    }
    EXPECT_FALSE(sistema.terminar(copia.id)) << "una copia que ya no está no cuenta";
}

// A copy of another user's cannot be opened for termination; Wine runs every process as
// one user, so the refusal is played through the system, with ten virtual seconds.
TEST(Instancias, UnaCopiaQueNoSePuedeAbrirHaceEsperarElPlazoEntero) {
    Copias copias;
    const Copia copia = copias.arrancar(banco::carpeta_nueva() + "\\Tendora.exe");
    tendora::SistemaProcesos sistema = tendora::sistema_procesos_real();
    std::chrono::milliseconds reloj{0};
    sistema.terminar = [](std::uint32_t) { return false; };
    sistema.dormir = [&](std::chrono::milliseconds pausa) { reloj += pausa; };
    sistema.ahora = [&] { return std::chrono::steady_clock::time_point(reloj); };

    EXPECT_EQ(tendora::cerrar_instancias(sistema, [](std::string_view) { return true; }), 0u);
    EXPECT_EQ(reloj, 10'000ms);
    EXPECT_TRUE(sigue_en_marcha(copia));
}

TEST(Instancias, UnInstaladorLlamadoTendoraExeNoSeTerminaASiMismo) {
    Copias copias;
    const std::string carpeta = banco::carpeta_nueva();
    const Copia otra = copias.arrancar(carpeta + "\\sub\\Tendora.exe");
    const std::wstring programa = ancho(carpeta + "\\Tendora.exe");
    ASSERT_TRUE(CopyFileW(banco::ruta_windows(TENDORA_CIERRA_COPIAS).c_str(), programa.c_str(), TRUE));

    SECURITY_ATTRIBUTES heredable{sizeof heredable, nullptr, TRUE};
    tendora::win::ArchivoAbierto salida(CreateFileW(ancho(carpeta + "\\salida.txt").c_str(), GENERIC_WRITE,
                                                    FILE_SHARE_READ, &heredable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                                    nullptr));
    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    inicio.dwFlags = STARTF_USESTDHANDLES;
    inicio.hStdOutput = inicio.hStdError = salida.get();
    std::wstring linea = L"\"" + programa + L"\"";
    PROCESS_INFORMATION creado{};
    ASSERT_TRUE(
        CreateProcessW(programa.c_str(), linea.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &inicio, &creado))
        << GetLastError();
    ObjetoNucleo proceso(creado.hProcess);
    ObjetoNucleo hilo(creado.hThread);
    if (WaitForSingleObject(proceso.get(), 60000) != WAIT_OBJECT_0) {
        TerminateProcess(proceso.get(), 1);
        FAIL() << "la copia no terminó";
    }
    salida = {};

    // A copy that had terminated itself would have left no count behind.
    EXPECT_EQ(banco::leer_archivo(carpeta + "\\cerradas.txt"), "1") << banco::leer_archivo(carpeta + "\\salida.txt");
    EXPECT_FALSE(sigue_en_marcha(otra));
}

}  // namespace

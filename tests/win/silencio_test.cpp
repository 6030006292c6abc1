// Whole silent installs of the real installer with its real payload: files, key, running
// copies, restart.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <vector>

#include "banco.hpp"
#include "win/recurso.hpp"
#include "win/texto_win.hpp"

using tendora::win::ancho;
using tendora::win::estrecho;

namespace {

const std::wstring CLAVE_DESINSTALACION = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tendora";

std::wstring linea(const std::wstring& argumentos) { return L"\"" + banco::ruta_setup() + L"\" " + argumentos; }

// The payload folder the installer was built from, as Windows sees it.
std::string carpeta_payload() {
    std::string ruta = "Z:" + std::string(TENDORA_PAYLOAD_DIR);
    for (char& c : ruta) c = c == '/' ? '\\' : c;
    return ruta;
}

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

std::vector<DWORD> procesos_tendora() {
    std::vector<DWORD> pids;
    tendora::win::ManejadorArchivo foto(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    for (BOOL hay = Process32FirstW(foto.get(), &e); hay; hay = Process32NextW(foto.get(), &e)) {
        if (_wcsicmp(e.szExeFile, L"Tendora.exe") == 0) pids.push_back(e.th32ProcessID);
    }
    return pids;
}

void terminar_tendoras() {
    for (DWORD pid : procesos_tendora()) {
        tendora::win::Manejador p(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
        if (p) {
            TerminateProcess(p.get(), 0);
            WaitForSingleObject(p.get(), 5000);
        }
    }
}

std::string valor_registrado(const wchar_t* nombre) {
    wchar_t datos[2048] = {};
    DWORD tamano = sizeof datos;
    RegGetValueW(HKEY_CURRENT_USER, CLAVE_DESINSTALACION.c_str(), nombre, RRF_RT_REG_SZ, nullptr, datos, &tamano);
    return estrecho(datos);
}

class Silencio : public ::testing::Test {
protected:
    banco::GuardiaClave desinstalacion{HKEY_CURRENT_USER, CLAVE_DESINSTALACION};
    void SetUp() override { terminar_tendoras(); }
    void TearDown() override { terminar_tendoras(); }
};

TEST_F(Silencio, TwoInstallsInARowLandInTheSameFolder) {
    const std::string local = banco::carpeta_nueva();
    const std::string t = local + "\\Tendora";
    const auto payload = archivos_de(carpeta_payload());
    ASSERT_FALSE(payload.empty());
    const std::string n = std::to_string(payload.size());
    auto e = banco::ejecutar(linea(L"/S"), {{L"LOCALAPPDATA", ancho(local)}});
    EXPECT_EQ(e.codigo, 0u) << e.salida;
    EXPECT_EQ(e.salida, std::string(47, '-') + "\nTendora 1.0.0 -- instalador\nCarpeta de instalación: " + t +
                            "\nWebView2: AUSENTE (el POS no abrirá hasta instalarlo)\nArchivos copiados: " + n +
                            "\nRegistrado en Agregar o quitar programas.\nListo.\nCarpeta  : " + t +
                            "\nArchivos : " + n + "\nAVISO: falta WebView2. Tendora no abrira hasta instalarlo.\n");
    EXPECT_EQ(archivos_de(t), payload);
    for (const auto& nombre : payload) {
        EXPECT_EQ(banco::leer_archivo(t + "\\" + nombre), banco::leer_archivo(carpeta_payload() + "\\" + nombre))
            << nombre;
    }
    EXPECT_EQ(valor_registrado(L"InstallLocation"), "\"" + t + "\"");

    // The second run finds the first through its key, even with another default folder.
    banco::crear_archivo(t + "\\del-usuario.txt", "mio");
    e = banco::ejecutar(linea(L"/S"), {{L"LOCALAPPDATA", ancho(banco::carpeta_nueva())}});
    EXPECT_EQ(e.codigo, 0u) << e.salida;
    EXPECT_NE(e.salida.find("Carpeta de instalación: " + t + "\n"), std::string::npos) << e.salida;
    EXPECT_EQ(banco::leer_archivo(t + "\\del-usuario.txt"), "mio");
    EXPECT_EQ(valor_registrado(L"InstallLocation"), "\"" + t + "\"");
}

TEST_F(Silencio, InstallOverARunningCopyClosesItFirst) {
    const std::string t = banco::carpeta_nueva() + "\\t";
    ASSERT_EQ(banco::ejecutar(linea(L"/S /D=" + ancho(t))).codigo, 0u);
    STARTUPINFOW si{sizeof si};
    PROCESS_INFORMATION pi{};
    const std::wstring exe = ancho(t + "\\Tendora.exe");
    ASSERT_TRUE(CreateProcessW(exe.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    tendora::win::Manejador proceso(pi.hProcess), hilo(pi.hThread);
    WaitForInputIdle(proceso.get(), 5000);

    auto e = banco::ejecutar(linea(L"/S /D=" + ancho(t)));
    EXPECT_EQ(e.codigo, 0u) << e.salida;
    EXPECT_NE(e.salida.find("\nSe cerraron 1 instancia(s) de Tendora en ejecución.\nArchivos copiados: "),
              std::string::npos)
        << e.salida;
    EXPECT_EQ(WaitForSingleObject(proceso.get(), 0), WAIT_OBJECT_0);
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

TEST_F(Silencio, RestartPassesOnExactlyTheUnrecognisedArguments) {
    const std::string t = banco::carpeta_nueva() + "\\con espacio";
    auto e = banco::ejecutar(linea(L"/S -x \"dos palabras\" /R /D=" + ancho(t)));
    EXPECT_EQ(e.codigo, 0u);
    EXPECT_TRUE(e.salida.ends_with("Reiniciando Tendora...\n")) << e.salida;
    const std::wstring texto = texto_de_la_app();
    EXPECT_NE(texto.find(L"Carpeta: " + ancho(t) + L"\r\n"), std::wstring::npos) << estrecho(texto);
    EXPECT_TRUE(texto.ends_with(L"Argumentos:\r\n  [-x]\r\n  [dos palabras]")) << estrecho(texto);
}

TEST_F(Silencio, AnInstallerBuiltFromAnEmptyFolderRefusesToInstall) {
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

}  // namespace

// Finding and loading the web runtime, against registry values and files in the test
// prefix; and what a runtime that fails or never answers does to the run.
#include "marcha.hpp"

#include <gtest/gtest.h>

#include "lugares.hpp"
#include "marco/cargador.hpp"
#include "win/recurso.hpp"
#include "win/texto_win.hpp"

namespace {

using tendora::win::ancho;
using tendora::win::estrecho;
namespace marco = tendora::marco;

const wchar_t* const CLAVE_ESTADO = banco::CLAVE_ESTADO_WEBVIEW2.c_str();

// The runtime's version folder as its updater registers it for the current user; with
// `con_biblioteca`, the stand-in library placed where the runtime's own would be.
class RuntimeRegistrado : public ::testing::Test {
protected:
    void SetUp() override {
        SetEnvironmentVariableW(L"TENDORA_SETUP_DIRECCION", nullptr);
        SetEnvironmentVariableW(L"RUNTIME_FALSO", nullptr);
        RegDeleteTreeW(HKEY_CURRENT_USER, CLAVE_ESTADO);
    }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, CLAVE_ESTADO); }

    std::string registrar(bool con_biblioteca) {
        const std::string version = prueba::carpeta_nueva() + "\\120.0.2210.91";
        const std::string x64 = version + "\\EBWebView\\x64";
        CreateDirectoryW(ancho(version).c_str(), nullptr);
        CreateDirectoryW(ancho(version + "\\EBWebView").c_str(), nullptr);
        CreateDirectoryW(ancho(x64).c_str(), nullptr);
        if (con_biblioteca) {
            EXPECT_TRUE(CopyFileW(banco::ruta_windows(MARCO_RUNTIME_FALSO).c_str(),
                                  ancho(x64 + "\\EmbeddedBrowserWebView.dll").c_str(), FALSE));
        }
        tendora::win::ClaveRegistro clave;
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, CLAVE_ESTADO, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                  clave.receptor(), nullptr),
                  ERROR_SUCCESS);
        const std::wstring valor = ancho(version);
        EXPECT_EQ(RegSetValueExW(clave.get(), L"EBWebView", 0, REG_SZ, reinterpret_cast<const BYTE*>(valor.c_str()),
                                 static_cast<DWORD>((valor.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
        return version;
    }

    // The run with this configuration, its window shown by the hook; and the data folder the
    // runtime was handed, if it was.
    tendora::Resultado<int> ejecutar(marco::Configuracion c, std::string& carpeta_datos) {
        const std::string registro = prueba::carpeta_nueva() + "\\datos.txt";
        SetEnvironmentVariableW(L"RUNTIME_FALSO_REGISTRO", ancho(registro).c_str());
        auto r = marco::ejecutar(c, prueba::manejador_de_prueba(),
                                 [](const marco::Aplicacion& app) { app.ventana("principal")->mostrar(); });
        HANDLE h =
            CreateFileW(ancho(registro).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            wchar_t texto[MAX_PATH] = {};
            DWORD leidos = 0;
            ReadFile(h, texto, sizeof texto - sizeof(wchar_t), &leidos, nullptr);
            CloseHandle(h);
            carpeta_datos = estrecho(texto);
        }
        return r;
    }
};

TEST_F(RuntimeRegistrado, SuCarpetaSaleDelRegistroDelUsuario) {
    EXPECT_FALSE(marco::carpeta_runtime());
    const std::string version = registrar(false);
    EXPECT_EQ(marco::carpeta_runtime(), version);
}

TEST_F(RuntimeRegistrado, SinCarpetaOSinBibliotecaLaVentanaNoArranca) {
    std::string datos;
    auto sin_registro = ejecutar(prueba::configuracion(), datos);
    ASSERT_FALSE(sin_registro);
    EXPECT_EQ(sin_registro.fallo().texto_completo(), "WebView2 está registrado, pero no se encontró su carpeta");

    const std::string version = registrar(false);
    auto sin_biblioteca = ejecutar(prueba::configuracion(), datos);
    ASSERT_FALSE(sin_biblioteca);
    EXPECT_EQ(sin_biblioteca.fallo().texto_corto(),
              "no se pudo cargar WebView2 (" + version + "\\EBWebView\\x64\\EmbeddedBrowserWebView.dll)");
    EXPECT_NE(sin_biblioteca.fallo().texto_completo().find("(os error 126)"), std::string::npos)
        << sin_biblioteca.fallo().texto_completo();
    EXPECT_TRUE(datos.empty()) << "el runtime no debió llamarse";
}

// The view gets a data folder of its own under the temporary folder, and it is gone when
// the run has ended, however it ended.
void espera_carpeta_propia_y_borrada(const std::string& datos) {
    wchar_t temporal[MAX_PATH + 1];
    const std::string raiz = estrecho({temporal, GetTempPathW(MAX_PATH + 1, temporal)});
    EXPECT_EQ(datos.rfind(raiz + std::string(prueba::IDENTIFICADOR) + ".", 0), 0u) << datos;
    EXPECT_EQ(datos.size(), raiz.size() + prueba::IDENTIFICADOR.size() + 1 + 16) << datos;
    EXPECT_EQ(GetFileAttributesW(ancho(datos).c_str()), INVALID_FILE_ATTRIBUTES) << datos;
}

TEST_F(RuntimeRegistrado, UnRuntimeQueRechazaLaCreacionEsUnFallo) {
    registrar(true);
    std::string datos;
    auto r = ejecutar(prueba::configuracion(), datos);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.fallo().texto_corto(), "no se pudo iniciar WebView2");
    EXPECT_NE(r.fallo().texto_completo().find("(0x80004005)"), std::string::npos) << r.fallo().texto_completo();
    espera_carpeta_propia_y_borrada(datos);
}

TEST_F(RuntimeRegistrado, UnaPaginaQueNoCargaATiempoEsUnFallo) {
    registrar(true);
    SetEnvironmentVariableW(L"RUNTIME_FALSO", L"callar");
    auto c = prueba::configuracion();
    c.ventana.plazo_carga = std::chrono::seconds(1);
    std::string datos;
    auto r = ejecutar(c, datos);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.fallo().texto_completo(), "la página del instalador no cargó en 1 s");
    espera_carpeta_propia_y_borrada(datos);
}

}  // namespace

// The engine up to its dry run: folder choice, rules, runtime, report lines, no progress.
#include <gtest/gtest.h>

#include <vector>

#include "banco.hpp"
#include "instalar/instalar.hpp"
#include "win/texto_win.hpp"

using tendora::win::ancho;

namespace {

const std::wstring CLAVE_WEBVIEW2 = L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

class Instalar : public ::testing::Test {
protected:
    std::string temporal = banco::carpeta_nueva();
    banco::GuardiaVariable tmp{L"TMP", ancho(temporal)};
    banco::GuardiaVariable pf{L"ProgramFiles", L"C:\\Program Files"};
    banco::GuardiaClave webview2{HKEY_CURRENT_USER, CLAVE_WEBVIEW2};
    std::vector<std::string> anunciados;
    tendora::Progreso progreso = [this](std::string_view t) { anunciados.emplace_back(t); };

    std::string log() const { return banco::leer_archivo(temporal + "\\tendora-setup.log"); }
};

TEST_F(Instalar, DryRunReportsAndAnnouncesNothing) {
    webview2.escribir_texto(L"pv", L"1.2.3.4");
    tendora::Argumentos a;
    a.carpeta = banco::carpeta_nueva() + "\\t\\";
    a.simulacion = true;
    a.crear_escritorio = true;
    a.crear_menu = true;
    auto r = tendora::instalar(a, progreso);
    ASSERT_TRUE(r) << r.fallo().texto_completo();
    const tendora::Informe& i = r.valor();
    EXPECT_EQ(i.carpeta, *a.carpeta);
    EXPECT_EQ(i.archivos, 0u);
    EXPECT_EQ(i.instancias_cerradas, 0u);
    EXPECT_FALSE(i.acceso_escritorio);
    EXPECT_FALSE(i.acceso_menu);
    EXPECT_TRUE(i.webview2);
    EXPECT_TRUE(anunciados.empty());
    EXPECT_EQ(log(), "Carpeta de instalación: " + *a.carpeta +
                         "\r\nWebView2: presente\r\nSIMULACIÓN: no se escribió nada.\r\n");
}

TEST_F(Instalar, RefusalStopsAfterTheFolderLine) {
    tendora::Argumentos a;
    a.carpeta = "C:\\Program Files\\Tendora";
    a.simulacion = true;
    auto r = tendora::instalar(a, progreso);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.fallo().texto_completo().rfind("no se puede instalar dentro de \"Archivos de programa\"", 0), 0u);
    EXPECT_EQ(log(), "Carpeta de instalación: C:\\Program Files\\Tendora\r\n");
    EXPECT_TRUE(anunciados.empty());
}

TEST_F(Instalar, NoFolderAtAllReportsNothing) {
    banco::GuardiaVariable sin_local(L"LOCALAPPDATA", std::nullopt);
    banco::GuardiaClave sin_previa(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tendora");
    auto r = tendora::instalar(tendora::Argumentos{}, progreso);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.fallo().texto_completo(), "la variable de entorno %LOCALAPPDATA% no está definida");
    EXPECT_EQ(log(), "");
}

TEST(FalloSistema, CarriesTheSystemTextAndCode) {
    const tendora::Fallo f("no se pudo crear C:\\x", tendora::fallo_sistema(ERROR_ACCESS_DENIED));
    const std::string texto = f.texto_completo();
    EXPECT_EQ(texto.rfind("no se pudo crear C:\\x: ", 0), 0u);
    EXPECT_NE(texto.find(" (os error 5)"), std::string::npos) << texto;
    EXPECT_EQ(texto.find('\r'), std::string::npos);
    EXPECT_EQ(f.texto_corto(), "no se pudo crear C:\\x");
    EXPECT_EQ(f.causa()->codigo(), 5);
}

}  // namespace

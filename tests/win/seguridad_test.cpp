// The installer and the uninstaller refuse the same folders, however they are spelled:
// judged on real folders of the prefix, by what they are.
#include <gtest/gtest.h>

#include <windows.h>

#include <list>

#include "banco.hpp"
#include "desinstalar/desinstalar.hpp"
#include "instalar/carpeta.hpp"
#include "rutas/sistema.hpp"
#include "seguridad/lugar.hpp"
#include "win/texto_win.hpp"

using tendora::win::ancho;
using tendora::win::estrecho;

using banco::corto;

namespace {

const tendora::ListaDesinstalar LISTA{{"Tendora.exe", "uninstall.exe"}, {}};

std::string variable(const char* nombre) { return tendora::leer_variable(nombre).value_or(""); }

TEST(Seguridad, InstaladorYDesinstaladorRechazanLasMismasCarpetas) {
    const std::string archivos = variable("ProgramFiles");
    ASSERT_FALSE(archivos.empty());
    std::vector<std::string> carpetas = {
        corto(archivos) + "\\Tendora",
        "c:\\users\\..\\program files\\Tendora",
        archivos,
        variable("ProgramFiles(x86)") + "\\Tendora",
        variable("WINDIR") + "\\system32",
        variable("ProgramData") + "\\Tendora",
        "C:\\",
        variable("USERPROFILE"),
        variable("APPDATA"),
        variable("LOCALAPPDATA"),
        tendora::carpeta_escritorio().valor(),
        tendora::carpeta_datos_negocio().valor(),
    };
    // Under another name: a link the test bench made from the Linux side into C:\windows.
    if (tendora::existe("C:\\pruebas-enlaces\\al-sistema")) {
        carpetas.push_back("C:\\pruebas-enlaces\\al-sistema");
        carpetas.push_back("C:\\pruebas-enlaces\\al-sistema\\Tendora");
    }
    for (const std::string& c : carpetas) {
        SCOPED_TRACE(c);
        auto instalar = tendora::validar_carpeta(c, {"Tendora.exe"});
        ASSERT_FALSE(instalar);
        EXPECT_EQ(instalar.fallo().texto_completo().find("ya tiene archivos"), std::string::npos)
            << instalar.fallo().texto_completo();
        auto desinstalar = tendora::validar_carpeta_desinstalar(c, LISTA);
        ASSERT_FALSE(desinstalar);
        EXPECT_EQ(desinstalar.fallo().texto_completo().find("no tiene Tendora.exe"), std::string::npos)
            << desinstalar.fallo().texto_completo();
    }

    // A folder of the user's that holds an install is accepted by both.
    const std::string propia = banco::carpeta_nueva();
    banco::crear_archivo(propia + "\\Tendora.exe");
    EXPECT_TRUE(tendora::validar_carpeta(propia, {"Tendora.exe"}));
    EXPECT_TRUE(tendora::validar_carpeta_desinstalar(propia, LISTA));
}

// The judge's own list, each folder read from where the system keeps it: the folder is refused
// for its reason, and what lies below it too unless it is a folder of the user's (a subfolder of
// one is the usual choice). Each gets a folder of its own: Wine links Desktop, Documents,
// Downloads, Music, Pictures and Videos to one Unix folder, which would hide a forgotten one.
TEST(Seguridad, CadaCarpetaProtegidaSeRechaza) {
    using Tipo = tendora::Fuente::Tipo;
    const auto fuentes = tendora::fuentes_protegidas();
    std::vector<std::string> carpetas;
    for (std::size_t i = 0; i < fuentes.size(); ++i) carpetas.push_back(banco::carpeta_nueva());
    std::list<banco::GuardiaVariable> variables;
    std::list<banco::ValorShell> valores;
    for (std::size_t i = 0; i < fuentes.size(); ++i) {
        const std::wstring nombre = ancho(fuentes[i].nombre), carpeta = ancho(carpetas[i]);
        switch (fuentes[i].tipo) {
            case Tipo::Variable: variables.emplace_back(nombre, carpeta); break;
            case Tipo::CarpetaShell: valores.emplace_back(nombre).poner(REG_SZ, carpeta); break;
            case Tipo::DatosDelNegocio: carpetas[i] = tendora::carpeta_datos_negocio().valor(); break;
        }
    }
    for (std::size_t i = 0; i < fuentes.size(); ++i) {
        const tendora::Motivo motivo = fuentes[i].motivo;
        SCOPED_TRACE(std::string(fuentes[i].nombre) + " = " + carpetas[i]);
        const auto misma = tendora::carpeta_prohibida(carpetas[i]);
        ASSERT_TRUE(misma);
        EXPECT_EQ(misma->motivo, motivo);
        const auto debajo = tendora::carpeta_prohibida(carpetas[i] + "\\Tendora");
        EXPECT_EQ(debajo ? std::optional(debajo->motivo) : std::nullopt,
                  tendora::protege_lo_de_dentro(motivo) ? std::optional(motivo) : std::nullopt);
    }
}

TEST(Seguridad, DentroDeCarpetaPorIdentidad) {
    const std::string archivos = variable("ProgramFiles");
    const std::string base = banco::carpeta_nueva();
    banco::crear_archivo(base + "\\Tendora.exe");
    struct Caso {
        std::string ruta;
        std::string carpeta;
        bool dentro;
    };
    std::vector<Caso> casos = {
        {base + "\\Tendora.exe", base, true},
        {base, base, true},
        {corto(base) + "\\TENDORA.EXE", base, true},
        {base + "\\no-existe\\x.exe", corto(base), true},
        {base + "2\\Tendora.exe", base, false},
        {archivos + "\\x.exe", base, false},
        {"c:\\users\\..\\program files\\x.exe", corto(archivos), true},
    };
    if (tendora::existe("C:\\pruebas-enlaces\\al-sistema")) {
        casos.push_back({"C:\\pruebas-enlaces\\al-sistema\\system32", variable("WINDIR"), true});
        casos.push_back({variable("WINDIR") + "\\system32", "C:\\pruebas-enlaces\\al-sistema", true});
    }
    for (const Caso& c : casos) {
        EXPECT_EQ(tendora::dentro_de_carpeta(c.ruta, c.carpeta), c.dentro) << c.ruta << " en " << c.carpeta;
    }
}

}  // namespace

// An install over another version of the real installer, built around a payload that adds
// a file to the older version and drops two (one in a folder of its own): what an update
// removes, cut off at each step or not; a newer version refused, or replaced on purpose; a
// folder from before the record; and the uninstaller after an update.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>

#include "banco.hpp"
#include "inventario/inventario.hpp"
#include "cambio/cambio.hpp"
#include "rutas/sistema.hpp"
#include "win/archivo.hpp"
#include "win/recurso.hpp"
#include "win/texto_win.hpp"
#include "zip/zip.hpp"

using tendora::win::ancho;
using tendora::win::estrecho;

namespace {

// Files by their name below a folder (or, for the fixtures, what each holds).
using Contenido = std::map<std::string, std::string>;

std::uint32_t crc_de(const std::string& texto) {
    return tendora::zip::crc32(0, std::span(reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()));
}

// What a file holds, short enough for a failure to show: its size and CRC-32.
std::string firma(const std::string& texto) {
    return std::to_string(texto.size()) + ":" + std::to_string(crc_de(texto));
}

Contenido firmas(const Contenido& archivos) {
    Contenido firmado;
    for (const auto& [nombre, texto] : archivos) firmado[nombre] = firma(texto);
    return firmado;
}

// Every file below a folder, names of ours included, and its signature.
Contenido contenido_de(const std::string& carpeta) { return firmas(banco::archivos_de(carpeta)); }

const std::string REGISTRO(tendora::NOMBRE_INVENTARIO);

const std::wstring& setup_versiones() {
    static const std::wstring ruta = banco::ruta_windows(TENDORA_SETUP_VERSIONES_EXE);
    return ruta;
}

std::wstring linea(const std::string& carpeta, const std::wstring& mas = L"") {
    return L"\"" + setup_versiones() + L"\" /S" + mas + L" /D=" + ancho(carpeta);
}

banco::Ejecucion instalar(const std::string& carpeta, const std::wstring& mas = L"") {
    return banco::ejecutar(linea(carpeta, mas), {}, setup_versiones());
}

bool contiene(const std::string& texto, const std::string& parte) { return texto.find(parte) != std::string::npos; }

// Another version as its install leaves it: its files, and its record naming them.
void poner_version(const std::string& t, const std::string& version, const Contenido& archivos) {
    tendora::Inventario inventario{version, {}};
    for (const auto& [nombre, contenido] : archivos) {
        for (std::size_t barra = nombre.find('\\'); barra != std::string::npos; barra = nombre.find('\\', barra + 1)) {
            CreateDirectoryW(ancho(t + "\\" + nombre.substr(0, barra)).c_str(), nullptr);
        }
        banco::crear_archivo(t + "\\" + nombre, contenido);
        inventario.entradas.push_back({nombre, false, contenido.size(), crc_de(contenido)});
    }
    banco::crear_archivo(t + "\\" + REGISTRO, tendora::escribir_inventario(inventario));
}

// The older version: this payload's files as they were, without lib\nueva.dll, and two it
// no longer has.
const Contenido V1 = {
    {"Tendora.exe", "Tendora 1"},
    {"config.ini", "[tienda]\nversion=1\n"},
    {"lib\\comun.dll", "comun 1"},
    {"quitado.dll", "solo en la 1"},
    {"plugins\\viejo.dll", "plugin de la 1"},
    {"uninstall.exe", "desinstalador de la 1"},
};

// What the application wrote beside its files: no version recorded it.
const Contenido DE_LA_APLICACION = {{"datos.db", "ventas"}, {"lib\\cache.bin", "de la aplicación"}};

Contenido con(Contenido a, const Contenido& b) {
    a.insert(b.begin(), b.end());
    return a;
}

// This version as its install leaves a folder of its own: the payload and its record.
const std::string& v2_carpeta() {
    static const std::string t = [] {
        const std::string aqui = banco::carpeta_nueva() + "\\v2";
        const auto e = instalar(aqui);
        EXPECT_EQ(e.codigo, 0u) << e.salida;
        return aqui;
    }();
    return t;
}
const Contenido& v2() {
    static const Contenido nueva = contenido_de(v2_carpeta());
    return nueva;
}

// The older version installed with the application's files beside it; what it holds.
Contenido instalar_v1(const std::string& t) {
    CreateDirectoryW(ancho(t).c_str(), nullptr);
    poner_version(t, "0.9.0", V1);
    for (const auto& [nombre, texto] : DE_LA_APLICACION) banco::crear_archivo(t + "\\" + nombre, texto);
    return contenido_de(t);
}

class Versiones : public ::testing::Test {
protected:
    banco::GuardiaClave desinstalacion{HKEY_CURRENT_USER, banco::CLAVE_DESINSTALACION};
    const std::string t = banco::carpeta_nueva() + "\\t";
    void SetUp() override { banco::terminar_tendoras(); }
    void TearDown() override { banco::terminar_tendoras(); }
};

TEST_F(Versiones, LaActualizacionQuitaLoQueLaAnteriorInstaloYEstaYaNoTrae) {
    const Contenido& nueva = v2();
    ASSERT_EQ(nueva.count("lib\\nueva.dll"), 1u);
    const std::string texto = banco::leer_archivo(v2_carpeta() + "\\" + REGISTRO);
    const auto registro = tendora::leer_inventario(texto);
    ASSERT_TRUE(registro.has_value()) << texto;
    EXPECT_EQ(registro->version, "1.0.0");
    EXPECT_EQ(registro->entradas.size(), nueva.size() - 1);
    instalar_v1(t);

    const auto e = instalar(t);
    EXPECT_EQ(e.codigo, 0u) << e.salida;
    EXPECT_EQ(contenido_de(t), con(nueva, firmas(DE_LA_APLICACION)));
    EXPECT_FALSE(tendora::existe(t + "\\plugins")) << "la carpeta que solo tenía la anterior queda vacía y se va";
    for (const std::string linea :
         {"Versión instalada: 0.9.0; se actualiza a 1.0.0.", "Quitado de la versión anterior: quitado.dll",
          "Quitado de la versión anterior: plugins\\viejo.dll", "Quitados : 2"}) {
        EXPECT_TRUE(contiene(e.salida, "\n" + linea + "\n")) << linea << "\n" << e.salida;
    }

    // The same version again: a repair, which removes nothing.
    const auto otra = instalar(t);
    EXPECT_EQ(otra.codigo, 0u) << otra.salida;
    EXPECT_TRUE(contiene(otra.salida, "\nLa versión 1.0.0 ya está instalada: se repara")) << otra.salida;
    EXPECT_TRUE(contiene(otra.salida, "\nQuitados : 0\n")) << otra.salida;
    EXPECT_EQ(contenido_de(t), con(nueva, firmas(DE_LA_APLICACION)));
}

// A file the older version installed and the application then changed is no longer what
// was recorded: it stays, and the log says so.
TEST_F(Versiones, UnArchivoQueLaAplicacionCambioSeConserva) {
    instalar_v1(t);
    banco::crear_archivo(t + "\\quitado.dll", "cambiado por la aplicación");
    const auto e = instalar(t);
    EXPECT_EQ(e.codigo, 0u) << e.salida;
    EXPECT_EQ(banco::leer_archivo(t + "\\quitado.dll"), "cambiado por la aplicación");
    EXPECT_FALSE(tendora::existe(t + "\\plugins\\viejo.dll"));
    EXPECT_TRUE(contiene(e.salida, "\nQuitados : 1\n")) << e.salida;
    EXPECT_TRUE(contiene(e.salida, "quitado.dll no es como lo instaló la versión anterior")) << e.salida;
}

// A folder from before the record, or with a damaged one: the update works, removes
// nothing it cannot prove ours, and leaves a record of its own.
TEST_F(Versiones, SinRegistroODanadoNoSeQuitaNada) {
    for (const bool danado : {false, true}) {
        const std::string aqui = banco::carpeta_nueva() + "\\t";
        instalar_v1(aqui);
        if (danado) {
            std::string texto = banco::leer_archivo(aqui + "\\" + REGISTRO);
            texto[texto.size() / 2] ^= 1;
            banco::crear_archivo(aqui + "\\" + REGISTRO, texto);
        } else {
            DeleteFileW(ancho(aqui + "\\" + REGISTRO).c_str());
        }
        const auto e = instalar(aqui);
        EXPECT_EQ(e.codigo, 0u) << e.salida;
        Contenido esperado = con(v2(), firmas(DE_LA_APLICACION));
        esperado["quitado.dll"] = firma(V1.at("quitado.dll"));
        esperado["plugins\\viejo.dll"] = firma(V1.at("plugins\\viejo.dll"));
        EXPECT_EQ(contenido_de(aqui), esperado) << (danado ? "dañado" : "sin registro");
        EXPECT_TRUE(contiene(e.salida, danado ? "está dañado o no se pudo leer" : "No hay registro de lo instalado"))
            << e.salida;
        EXPECT_TRUE(contiene(e.salida, "no se quitará ningún archivo de la versión anterior")) << e.salida;
        EXPECT_TRUE(contiene(e.salida, "\nQuitados : 0\n")) << e.salida;
    }
}

// A newer version installed, as its record or (before records) its key says: refused
// before anything is closed or written, with its own exit code; with the option, this one
// goes in and the newer one's additions go.
TEST_F(Versiones, UnaVersionMasNuevaSeRechazaSalvoQueSePidaAProposito) {
    // Its Tendora.exe is the tests' stand-in, kept running: a refusal closes nothing.
    const std::string app = banco::leer_archivo(estrecho(banco::ruta_windows(TENDORA_APP_FALSA)));
    banco::GuardiaVariable quedarse(L"TENDORA_APP_FALSA_QUEDARSE", L"1");
    const Contenido v3 = {{"Tendora.exe", app},
                          {"config.ini", "v3"},
                          {"lib\\comun.dll", "comun 3"},
                          {"lib\\nueva.dll", "nueva 3"},
                          {"lib\\de_la_3.dll", "solo en la 3"},
                          {"uninstall.exe", "desinstalador 3"}};
    struct Caso {
        const char* que;
        bool por_la_clave;
        const wchar_t* opciones;
    };
    for (const Caso& c : {Caso{"por el registro", false, L""}, Caso{"por la clave", true, L""},
                          Caso{"en una simulación", false, L" /SIMULACION"}}) {
        const std::string aqui = banco::carpeta_nueva() + "\\t";
        CreateDirectoryW(ancho(aqui).c_str(), nullptr);
        poner_version(aqui, "2.0", v3);
        banco::crear_archivo(aqui + "\\datos.db", "ventas");
        desinstalacion.escribir_texto(L"DisplayVersion", L"2.0");
        desinstalacion.escribir_texto(L"InstallLocation", L"\"" + ancho(aqui) + L"\"");
        if (c.por_la_clave) DeleteFileW(ancho(aqui + "\\" + REGISTRO).c_str());
        const std::wstring exe = ancho(aqui + "\\Tendora.exe");
        auto copia = banco::iniciar(L"\"" + exe + L"\"", {}, exe);
        for (int i = 0; i < 500 && !tendora::existe(aqui + "\\arranque.txt"); ++i) Sleep(10);
        const Contenido antes = contenido_de(aqui);
        ASSERT_EQ(antes.count("arranque.txt"), 1u) << c.que << ": la copia no arrancó";
        const auto e = banco::ejecutar(linea(aqui, c.opciones), {}, setup_versiones());
        EXPECT_EQ(e.codigo, 1638u) << c.que << "\n" << e.salida;
        EXPECT_TRUE(contiene(e.salida, "ERROR: en " + aqui +
                                           " ya está instalada la versión 2.0 de Tendora, más nueva que la de este "
                                           "instalador (1.0.0); no se cerró ni se cambió nada. Para instalar la "
                                           "anterior a propósito, usa la opción /PERMITIR-ANTERIOR\n"))
            << c.que << "\n"
            << e.salida;
        EXPECT_EQ(contenido_de(aqui), antes) << c.que;
        EXPECT_EQ(banco::valor_desinstalacion(L"DisplayVersion"), "2.0") << c.que;
        EXPECT_EQ(WaitForSingleObject(copia.manejador.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
            << c.que << ": la copia en marcha sigue";
        TerminateProcess(copia.manejador.get(), 0);
        WaitForSingleObject(copia.manejador.get(), 5000);
    }

    CreateDirectoryW(ancho(t).c_str(), nullptr);
    poner_version(t, "2.0", v3);
    banco::crear_archivo(t + "\\datos.db", "ventas");
    const auto e = instalar(t, L" /ALLOW-DOWNGRADE");
    EXPECT_EQ(e.codigo, 0u) << e.salida;
    EXPECT_TRUE(contiene(e.salida,
                         "\nAviso: se instala la versión 1.0.0 sobre la 2.0, más nueva, porque se pidió con "
                         "/PERMITIR-ANTERIOR.\n"))
        << e.salida;
    EXPECT_EQ(contenido_de(t), con(v2(), firmas({{"datos.db", "ventas"}})));
    EXPECT_TRUE(contiene(e.salida, "\nQuitados : 1\n")) << e.salida;
    EXPECT_EQ(banco::valor_desinstalacion(L"DisplayVersion"), "1.0.0");
}

// The uninstaller of the updated folder removes, by its record, every file of this version
// (its own list names none of this payload's but the executable and itself), the folders
// they leave empty and the record; what the application wrote, and its folder, stay.
TEST_F(Versiones, ElDesinstaladorTrasUnaActualizacionQuitaLoDeAmbasYNadaMas) {
    instalar_v1(t);
    ASSERT_EQ(instalar(t).codigo, 0u);
    const std::string aparte = banco::carpeta_nueva();
    const std::wstring copia = ancho(aparte + "\\uninstall.exe");
    ASSERT_TRUE(CopyFileW(banco::ruta_windows(TENDORA_DESINSTALADOR_EXE).c_str(), copia.c_str(), FALSE));
    auto proceso = banco::iniciar(L"x /S FROMTEMP=" + ancho(t), {}, copia);
    const auto e = banco::esperar(proceso);
    EXPECT_EQ(e.codigo, 0u) << e.log;
    EXPECT_EQ(contenido_de(t), firmas(DE_LA_APLICACION));
    EXPECT_FALSE(tendora::existe(t + "\\plugins"));
    EXPECT_TRUE(contiene(e.log, "\r\nSe quita lo que registró la instalación de la versión 1.0.0.\r\n")) << e.log;
}

struct Corte {
    const char* paso;
    bool danar_un_nuevo;  // the disk lost a new file not yet in place: the update is undone
};

void PrintTo(const Corte& c, std::ostream* os) { *os << c.paso << (c.danar_un_nuevo ? "+dañado" : ""); }

class VersionesCortadas : public ::testing::TestWithParam<Corte> {
protected:
    banco::GuardiaClave desinstalacion{HKEY_CURRENT_USER, banco::CLAVE_DESINSTALACION};
};

// Cut off at each step of the update and repaired: the older version whole, with the
// files this one drops and its own record, or this one whole with its record; what the
// application wrote stays either way.
TEST_P(VersionesCortadas, LaReparacionDejaUnaVersionEnteraConSuRegistro) {
    const Corte& c = GetParam();
    const Contenido& nueva = v2();
    const std::string t = banco::carpeta_nueva() + "\\t";
    const Contenido vieja = instalar_v1(t);
    ASSERT_TRUE(banco::cortar_en_el_paso(c.paso, linea(t), setup_versiones()));
    if (c.danar_un_nuevo) {
        bool danado = false;
        for (const auto& [nombre, contenido] : contenido_de(t)) {
            if (!danado && nombre.ends_with(".nuevo") && contenido == nueva.at("lib\\nueva.dll")) {
                banco::crear_archivo(t + "\\" + nombre, "dañado");
                danado = true;
            }
        }
        ASSERT_TRUE(danado) << "lib\\nueva.dll no seguía aparte";
    }
    auto r = tendora::reparar_carpeta(t);
    ASSERT_TRUE(r) << r.fallo().texto_completo();
    EXPECT_EQ(contenido_de(t), c.danar_un_nuevo ? vieja : con(nueva, firmas(DE_LA_APLICACION)));
}

INSTANTIATE_TEST_SUITE_P(CadaPaso, VersionesCortadas,
                         ::testing::Values(Corte{"diario", false}, Corte{"apartado", false}, Corte{"apartados", false},
                                           Corte{"colocado", false}, Corte{"colocados", false},
                                           Corte{"confirmar", false}, Corte{"borrado", false}, Corte{"diario", true},
                                           Corte{"apartado", true}, Corte{"apartados", true}, Corte{"colocado", true}),
                         [](const ::testing::TestParamInfo<Corte>& info) {
                             return std::string(info.param.paso) + (info.param.danar_un_nuevo ? "_danado" : "");
                         });

}  // namespace

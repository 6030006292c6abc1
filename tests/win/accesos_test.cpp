// Shortcuts written through the real shell-link object and loaded back through it, as
// the shell would open them.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <shlguid.h>
#include <shobjidl.h>

#include <optional>
#include <ostream>
#include <thread>

#include "accesos/accesos.hpp"
#include "banco.hpp"
#include "win/recurso.hpp"
#include "win/texto_win.hpp"

using tendora::Lugar;
using tendora::win::ancho;
using tendora::win::estrecho;

namespace {

struct Enlace {
    std::string destino;
    std::string trabajo;
    std::string descripcion;
    std::string icono;
    int indice = -1;
    bool operator==(const Enlace&) const = default;
};

void PrintTo(const Enlace& e, std::ostream* os) {
    *os << "{destino " << e.destino << ", trabajo " << e.trabajo << ", descripción " << e.descripcion << ", icono "
        << e.icono << "," << e.indice << "}";
}

Enlace esperado(const std::string& instalacion) {
    const std::string exe = instalacion + "\\Tendora.exe";
    return {exe, instalacion, "El Punto de Venta que trabaja contigo", exe, 0};
}

// Loads a .lnk the way the shell does: through the shell-link object.
Enlace leer_enlace(const std::string& ruta) {
    tendora::win::ApartamentoCom apartamento;
    tendora::win::PunteroCom<IShellLinkW> enlace;
    tendora::win::PunteroCom<IPersistFile> archivo;
    Enlace e;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                enlace.receptor_sin_tipo())) ||
        FAILED(enlace->QueryInterface(IID_IPersistFile, archivo.receptor_sin_tipo())) ||
        FAILED(archivo->Load(ancho(ruta).c_str(), STGM_READ))) {
        ADD_FAILURE() << "no se pudo cargar " << ruta;
        return e;
    }
    wchar_t texto[1024] = {};
    EXPECT_HRESULT_SUCCEEDED(enlace->GetPath(texto, 1024, nullptr, SLGP_RAWPATH));
    e.destino = estrecho(texto);
    EXPECT_HRESULT_SUCCEEDED(enlace->GetWorkingDirectory(texto, 1024));
    e.trabajo = estrecho(texto);
    EXPECT_HRESULT_SUCCEEDED(enlace->GetDescription(texto, 1024));
    e.descripcion = estrecho(texto);
    EXPECT_HRESULT_SUCCEEDED(enlace->GetIconLocation(texto, 1024, &e.indice));
    e.icono = estrecho(texto);
    return e;
}

void crear_carpeta(const std::string& ruta) { ASSERT_TRUE(CreateDirectoryW(ancho(ruta).c_str(), nullptr)) << ruta; }

// An install folder holding the application, as the unpacking leaves it.
std::string instalacion_en(const std::string& base, const std::string& nombre) {
    const std::string carpeta = base + "\\" + nombre;
    crear_carpeta(carpeta);
    banco::crear_archivo(carpeta + "\\Tendora.exe", "MZ");
    return carpeta;
}

TEST(Accesos, SeEscribeYSeLeeDeVueltaConSusPropiedades) {
    // Spaces and letters beyond ASCII must survive the UTF-16 copies and the file.
    for (const char* nombre : {"Tendora", "Punto de Venta", "Año Ñandú"}) {
        const std::string base = banco::carpeta_nueva();
        const std::string instalacion = instalacion_en(base, nombre);
        const std::string acceso = base + "\\Accesos\\nuevos\\Tendora.lnk";  // two folders missing

        auto hecho = tendora::crear_acceso(instalacion + "\\Tendora.exe", acceso);

        ASSERT_TRUE(hecho) << hecho.fallo().texto_completo();
        EXPECT_EQ(leer_enlace(acceso), esperado(instalacion)) << nombre;
    }
}

TEST(Accesos, ReemplazaUnAccesoDelMismoNombre) {
    const std::string base = banco::carpeta_nueva();
    const std::string anterior = instalacion_en(base, "Una instalación anterior bastante más larga");
    const std::string nueva = instalacion_en(base, "Nueva");
    const std::string acceso = base + "\\Tendora.lnk";
    ASSERT_TRUE(tendora::crear_acceso(anterior + "\\Tendora.exe", acceso));

    auto hecho = tendora::crear_acceso(nueva + "\\Tendora.exe", acceso);

    ASSERT_TRUE(hecho) << hecho.fallo().texto_completo();
    EXPECT_EQ(leer_enlace(acceso), esperado(nueva));
}

struct CasoFallo {
    const char* nombre;
    const char* ocupado;  // what stands in the way, below the test's folder
    bool es_carpeta;      // a folder there, else a file
    const char* acceso;   // below the test's folder
    const char* mensaje;  // followed by the path of `ocupado`
    tendora::Origen causa;
};

TEST(Accesos, LosFallosNombranElPasoYConservanSuCausa) {
    const CasoFallo casos[] = {
        {"un archivo en lugar de la carpeta", "ocupado", false, "ocupado\\Tendora.lnk", "no se pudo crear ",
         tendora::Origen::Sistema},
        {"una carpeta en lugar del acceso", "Tendora.lnk", true, "Tendora.lnk", "no se pudo guardar ",
         tendora::Origen::Com},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        const std::string base = banco::carpeta_nueva();
        const std::string ocupado = base + "\\" + c.ocupado;
        if (c.es_carpeta) {
            crear_carpeta(ocupado);
        } else {
            banco::crear_archivo(ocupado);
        }

        auto hecho = tendora::crear_acceso(instalacion_en(base, "Tendora") + "\\Tendora.exe", base + "\\" + c.acceso);

        ASSERT_FALSE(hecho);
        EXPECT_EQ(hecho.fallo().texto_corto(), c.mensaje + ocupado);
        ASSERT_NE(hecho.fallo().causa(), nullptr);
        EXPECT_EQ(hecho.fallo().causa()->origen(), c.causa);
    }
}

// What CoInitializeEx(MTA) answers on a thread after it wrote one shortcut and failed
// another, having been in `previo` before (or in no apartment).
HRESULT apartamento_despues(std::optional<COINIT> previo, const std::string& base) {
    HRESULT despues = E_FAIL;
    std::thread hilo([&] {
        const HRESULT antes = previo ? CoInitializeEx(nullptr, *previo) : E_FAIL;
        EXPECT_TRUE(tendora::crear_acceso(base + "\\Tendora\\Tendora.exe", base + "\\bien\\Tendora.lnk"));
        EXPECT_FALSE(tendora::crear_acceso(base + "\\Tendora\\Tendora.exe", base + "\\ocupado.lnk"));
        despues = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (SUCCEEDED(despues)) CoUninitialize();
        if (SUCCEEDED(antes)) CoUninitialize();
    });
    hilo.join();
    return despues;
}

TEST(Accesos, DejaElHiloEnElApartamentoQueEncontro) {
    const std::string base = banco::carpeta_nueva();
    instalacion_en(base, "Tendora");
    crear_carpeta(base + "\\ocupado.lnk");  // a save that fails after COM is up

    EXPECT_EQ(apartamento_despues(std::nullopt, base), S_OK);                            // none left behind
    EXPECT_EQ(apartamento_despues(COINIT_APARTMENTTHREADED, base), RPC_E_CHANGED_MODE);  // still the STA
    EXPECT_EQ(apartamento_despues(COINIT_MULTITHREADED, base), S_FALSE);                 // still the MTA
}

// The User Shell Folders values are REG_EXPAND_SZ values naming folders that do not exist
// yet below the test's folder, through the variable TENDORA_BASE; the expected log names
// that folder the same way.
constexpr std::string_view MARCA = "%TENDORA_BASE%";

std::string con_base(std::string texto, const std::string& base) {
    for (auto i = texto.find(MARCA); i != std::string::npos; i = texto.find(MARCA, i + base.size())) {
        texto.replace(i, MARCA.size(), base);
    }
    return texto;
}

struct CasoLugar {
    const char* nombre;
    std::optional<std::wstring> escritorio;  // nothing: no value, and no USERPROFILE either
    std::optional<std::wstring> programas;   // nothing: no value, and no APPDATA either
    bool en_escritorio;
    bool en_menu;
    const char* aviso;  // the whole log
};

TEST(Accesos, VanAlEscritorioYAlMenuInicioOSeAvisa) {
    const CasoLugar casos[] = {
        {"carpetas nuevas", L"%TENDORA_BASE%\\Escritorio", L"%TENDORA_BASE%\\Menú\\Programas", true, true, ""},
        {"escritorio en una unidad que no existe", L"Q:\\Escritorio", L"%TENDORA_BASE%\\Programas", false, true,
         "Aviso: no se creó el acceso del escritorio (no se pudo crear Q:\\Escritorio)\r\n"},
        {"escritorio indeterminable", std::nullopt, L"%TENDORA_BASE%\\Programas", false, true,
         "Aviso: no se creó el acceso del escritorio (no se pudo determinar la carpeta del escritorio)\r\n"},
        {"escritorio donde no se puede guardar", L"%TENDORA_BASE%\\Ocupado", L"%TENDORA_BASE%\\Programas", false, true,
         "Aviso: no se creó el acceso del escritorio (no se pudo guardar %TENDORA_BASE%\\Ocupado\\Tendora.lnk)\r\n"},
        {"menú indeterminable", L"%TENDORA_BASE%\\Escritorio", std::nullopt, true, false,
         "Aviso: no se creó el acceso del menú inicio (no se pudo determinar la carpeta del menú inicio)\r\n"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        const std::string base = banco::carpeta_nueva();
        const std::string temporal = banco::carpeta_nueva();
        const std::string instalacion = instalacion_en(base, "Tendora");
        crear_carpeta(base + "\\Ocupado");
        crear_carpeta(base + "\\Ocupado\\Tendora.lnk");  // no shortcut can be saved there
        banco::GuardiaVariable variable_base(L"TENDORA_BASE", ancho(base));
        banco::GuardiaVariable tmp(L"TMP", ancho(temporal));
        banco::GuardiaVariable perfil(L"USERPROFILE", std::nullopt);
        banco::GuardiaVariable appdata(L"APPDATA", std::nullopt);
        banco::ValorShell escritorio(L"Desktop");
        banco::ValorShell programas(L"Programs");
        if (c.escritorio) escritorio.poner(REG_EXPAND_SZ, *c.escritorio);
        if (c.programas) programas.poner(REG_EXPAND_SZ, *c.programas);

        EXPECT_EQ(tendora::colocar_acceso(instalacion, Lugar::Escritorio), c.en_escritorio);
        EXPECT_EQ(tendora::colocar_acceso(instalacion, Lugar::MenuInicio), c.en_menu);

        EXPECT_EQ(banco::leer_archivo(temporal + "\\tendora-setup.log"), con_base(c.aviso, base));
        if (c.en_escritorio) {
            EXPECT_EQ(leer_enlace(con_base(estrecho(*c.escritorio), base) + "\\Tendora.lnk"), esperado(instalacion));
        }
        if (c.en_menu) {
            EXPECT_EQ(leer_enlace(con_base(estrecho(*c.programas), base) + "\\Tendora.lnk"), esperado(instalacion));
        }
    }
}

// Run by lnkinfo.sh, which names a folder in TENDORA_LECTOR and then reads the desktop
// shortcut with an independent reader from the Linux side.
TEST(Accesos, EscritoParaElLectorExterno) {
    wchar_t carpeta[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"TENDORA_LECTOR", carpeta, MAX_PATH) == 0) GTEST_SKIP() << "sin TENDORA_LECTOR";
    const std::string base = estrecho(carpeta);
    banco::ValorShell escritorio(L"Desktop");
    escritorio.poner(REG_SZ, ancho(base + "\\Escritorio"));

    EXPECT_TRUE(tendora::colocar_acceso(instalacion_en(base, "Año Ñandú"), Lugar::Escritorio));
}

}  // namespace

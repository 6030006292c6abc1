// An update of the real installer ended with TerminateProcess at each step of its swap, then
// repaired by the repair alone, by the next install and by the uninstaller: each leaves one
// whole version.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>

#include "banco.hpp"
#include "cambio/cambio.hpp"
#include "cambio/diario.hpp"
#include "rutas/sistema.hpp"
#include "win/archivo.hpp"
#include "win/recurso.hpp"
#include "win/texto_win.hpp"

using tendora::win::ancho;
using tendora::win::estrecho;

namespace {

// Every file below a folder, names of ours included, and what it holds.
using Version = std::map<std::string, std::string>;

Version version_de(const std::string& carpeta) { return banco::archivos_de(carpeta); }

std::wstring linea(const std::string& carpeta) { return L"\"" + banco::ruta_setup() + L"\" /S /D=" + ancho(carpeta); }

bool contiene(const std::string& texto, const std::string& parte) { return texto.find(parte) != std::string::npos; }

// The payload as an install into a folder of its own leaves it: with its record.
const Version& version_nueva() {
    static const Version nueva = [] {
        const std::string t = banco::carpeta_nueva() + "\\nueva";
        const auto e = banco::ejecutar(linea(t));
        EXPECT_EQ(e.codigo, 0u) << e.salida;
        return version_de(t);
    }();
    return nueva;
}

// An install of the payload whose every file is then an older version's.
Version instalar_vieja(const std::string& t) {
    const auto e = banco::ejecutar(linea(t));
    EXPECT_EQ(e.codigo, 0u) << e.salida;
    Version vieja;
    for (const auto& [nombre, contenido] : version_de(t)) {
        vieja[nombre] = "viejo " + nombre;
        banco::crear_archivo(t + "\\" + nombre, vieja[nombre]);
    }
    return vieja;
}

// An update over the old version, ended at `paso`.
Version cortar_en(const std::string& t, const char* paso) {
    const Version vieja = instalar_vieja(t);
    EXPECT_TRUE(banco::cortar_en_el_paso(paso, linea(t)));
    return vieja;
}

// What the repair does: the swap completed, undone, or (every new file in) only what it
// set aside removed.
enum class Reparacion { Completa, Deshecha, Restos };

struct Caso {
    const char* paso;
    bool danar_un_nuevo;  // the disk lost a new file that was not yet in place
    Reparacion reparacion;
    bool queda_la_nueva() const { return reparacion != Reparacion::Deshecha; }
};

void PrintTo(const Caso& c, std::ostream* os) { *os << c.paso << (c.danar_un_nuevo ? "+dañado" : ""); }

class Interrumpida : public ::testing::TestWithParam<Caso> {
protected:
    banco::GuardiaClave desinstalacion{HKEY_CURRENT_USER, banco::CLAVE_DESINSTALACION};
    const Version& nueva = version_nueva();

    // An update over the old version, ended at the step under test; a new file still
    // under its temporary name is then damaged when the case asks for it.
    Version cortar(const std::string& t) {
        const Version vieja = cortar_en(t, GetParam().paso);
        if (GetParam().danar_un_nuevo) {
            bool danado = false;
            for (const auto& [nombre, contenido] : version_de(t)) {
                if (!danado && nombre.ends_with(".nuevo")) {
                    banco::crear_archivo(t + "\\" + nombre, "dañado");
                    danado = true;
                }
            }
            EXPECT_TRUE(danado) << "ningún archivo nuevo seguía aparte";
        }
        return vieja;
    }

    std::string linea_de_reparacion() const {
        switch (GetParam().reparacion) {
            case Reparacion::Completa: return "Se completó la actualización interrumpida en ";
            case Reparacion::Deshecha: return "Se deshizo la actualización interrumpida en ";
            case Reparacion::Restos: return "Se quitaron los archivos apartados que dejó la actualización anterior en ";
        }
        return "";
    }
};

TEST_P(Interrumpida, LaReparacionDejaUnaVersionEnteraByteAByte) {
    const std::string t = banco::carpeta_nueva() + "\\t";
    const Version vieja = cortar(t);
    ASSERT_TRUE(tendora::tiene_diario(t));
    auto r = tendora::reparar_carpeta(t);
    ASSERT_TRUE(r) << r.fallo().texto_completo();
    EXPECT_EQ(version_de(t), GetParam().queda_la_nueva() ? nueva : vieja);
}

TEST_P(Interrumpida, LaSiguienteInstalacionReparaYTerminaEnLaNueva) {
    const std::string t = banco::carpeta_nueva() + "\\t";
    cortar(t);
    const auto e = banco::ejecutar(linea(t));
    EXPECT_EQ(e.codigo, 0u) << e.salida;
    EXPECT_TRUE(contiene(e.salida, "\n" + linea_de_reparacion() + t)) << e.salida;
    EXPECT_EQ(version_de(t), nueva);
}

// The application writes its own files beside its executable. A cut-off update there, with
// Tendora.exe perhaps set aside, is still Tendora's folder: the next install, told the
// folder or finding it through the key, repairs it in place and keeps the key on it.
TEST_P(Interrumpida, ConArchivosDeLaAplicacionLaSiguienteInstalacionReparaEnSuSitio) {
    for (const bool con_carpeta : {true, false}) {
        const std::string t = banco::carpeta_nueva() + "\\t";
        cortar(t);
        banco::crear_archivo(t + "\\registro.log", "de la aplicación");
        const auto e = banco::ejecutar(con_carpeta ? linea(t) : L"\"" + banco::ruta_setup() + L"\" /S");
        EXPECT_EQ(e.codigo, 0u) << e.salida;
        EXPECT_TRUE(contiene(e.salida, "\n" + linea_de_reparacion() + t)) << e.salida;
        Version esperada = nueva;
        esperada["registro.log"] = "de la aplicación";
        EXPECT_EQ(version_de(t), esperada) << (con_carpeta ? "/D=" : "sin /D=");
        EXPECT_EQ(banco::valor_desinstalacion(L"InstallLocation"), "\"" + t + "\"");
    }
}

// The uninstaller's list is the payload's: what it removes is one whole version, and
// nothing of ours stays behind to keep the folder.
TEST_P(Interrumpida, ElDesinstaladorReparaYLoQuitaTodo) {
    const std::string t = banco::carpeta_nueva() + "\\t";
    cortar(t);
    const std::string aparte = banco::carpeta_nueva();
    const std::wstring copia = ancho(aparte + "\\uninstall.exe");
    ASSERT_TRUE(CopyFileW(banco::ruta_windows(TENDORA_DESINSTALADOR_EXE).c_str(), copia.c_str(), FALSE));
    auto proceso = banco::iniciar(L"x /S FROMTEMP=" + ancho(t), {}, copia);
    const auto e = banco::esperar(proceso);
    EXPECT_EQ(e.codigo, 0u) << e.log;
    EXPECT_TRUE(contiene(e.log, "\r\n" + linea_de_reparacion() + t)) << e.log;
    EXPECT_FALSE(tendora::existe(t)) << ::testing::PrintToString(version_de(t));
}

// Registered between the swap and its commit, the size is still what stays: the new
// version and the application's own files, neither the old copies nor the journal.
TEST(Actualizacion, ElTamanoRegistradoEsElDeLaCarpetaEnKiB) {
    banco::GuardiaClave desinstalacion{HKEY_CURRENT_USER, banco::CLAVE_DESINSTALACION};
    const std::string t = banco::carpeta_nueva() + "\\t";
    for (const char* vez : {"primera instalación", "actualización", "reinstalación"}) {
        if (std::string_view(vez) == "actualización") {
            for (const auto& [nombre, contenido] : version_de(t)) {
                banco::crear_archivo(t + "\\" + nombre, std::string(300000, 'v'));
            }
            banco::crear_archivo(t + "\\registro.log", std::string(5000, 'a'));
        }
        const auto e = banco::ejecutar(linea(t));
        ASSERT_EQ(e.codigo, 0u) << vez << ": " << e.salida;
        std::uint64_t bytes = 0;
        for (const auto& [nombre, contenido] : version_de(t)) bytes += contenido.size();
        DWORD registrado = 0;
        DWORD largo = sizeof registrado;
        ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, banco::CLAVE_DESINSTALACION.c_str(), L"EstimatedSize",
                               RRF_RT_REG_DWORD, nullptr, &registrado, &largo),
                  ERROR_SUCCESS);
        EXPECT_EQ(registrado, bytes / 1024) << vez;
    }
}

// The journal as the next run finds it: damaged in place (its length whole), or written
// by a build before it carried its own check. A damaged one stops the run with nothing
// touched; one of the first form still completes the update.
TEST(DiarioEnLaCarpeta, UnoDanadoDetieneSinTocarYUnoDeLaPrimeraFormaSeCompleta) {
    banco::GuardiaClave desinstalacion{HKEY_CURRENT_USER, banco::CLAVE_DESINSTALACION};
    for (const bool danado : {true, false}) {
        const std::string t = banco::carpeta_nueva() + "\\t";
        cortar_en(t, "apartados");
        const std::string diario = t + "\\.tendora-diario";
        std::string texto = banco::leer_archivo(diario);
        const tendora::LecturaDiario lectura = tendora::leer_diario(texto);
        ASSERT_EQ(lectura.estado, tendora::EstadoDiario::Entero);
        if (danado) {
            texto[texto.size() - 2] ^= 1;
        } else {
            texto = "tendora-diario 1\n" + texto.substr(texto.find('\n') + 1) + "fin\n";
        }
        banco::crear_archivo(diario, texto);
        const Version antes = version_de(t);
        const auto e = banco::ejecutar(linea(t));
        if (danado) {
            EXPECT_EQ(e.codigo, 1u) << e.salida;
            EXPECT_TRUE(contiene(
                e.salida,
                "el diario " + diario + " de una actualización interrumpida está dañado; la carpeta queda como está"))
                << e.salida;
            EXPECT_EQ(version_de(t), antes);
        } else {
            EXPECT_EQ(e.codigo, 0u) << e.salida;
            EXPECT_TRUE(contiene(e.salida, "\nSe completó la actualización interrumpida en " + t)) << e.salida;
            EXPECT_EQ(version_de(t), version_nueva());
        }
    }
}

// An install folder inside another one keeps its own cut-off update: the outer folder's
// repair neither takes its journal nor sweeps what it set aside, and its own repair then
// finishes it.
TEST(Anidada, LaReparacionDeLaCarpetaDeFueraNoTocaLaDeDentro) {
    banco::GuardiaClave desinstalacion{HKEY_CURRENT_USER, banco::CLAVE_DESINSTALACION};
    const std::string t = banco::carpeta_nueva() + "\\t";
    ASSERT_EQ(banco::ejecutar(linea(t)).codigo, 0u);
    const std::string dentro = t + "\\dentro";
    cortar_en(dentro, "apartados");
    banco::crear_archivo(t + "\\.tendora-1-0.nuevo", "suelto");
    const Version antes = version_de(dentro);
    ASSERT_TRUE(tendora::tiene_diario(dentro));
    auto r = tendora::reparar_carpeta(t);
    ASSERT_TRUE(r) << r.fallo().texto_completo();
    EXPECT_FALSE(tendora::existe(t + "\\.tendora-1-0.nuevo"));
    EXPECT_EQ(version_de(dentro), antes);
    r = tendora::reparar_carpeta(dentro);
    ASSERT_TRUE(r) << r.fallo().texto_completo();
    EXPECT_EQ(version_de(dentro), version_nueva());
}

// An update whose entries change kind: the installed version has a file where this one has
// the folder plugins, and an empty folder where it has the file datos.
const std::wstring& setup_clase() {
    static const std::wstring ruta = banco::ruta_windows(TENDORA_SETUP_CLASE_EXE);
    return ruta;
}

std::wstring linea_clase(const std::string& carpeta) { return L"\"" + setup_clase() + L"\" /S /D=" + ancho(carpeta); }

void quitar_arbol(const std::string& ruta) {
    for (const auto& [nombre, contenido] : version_de(ruta)) DeleteFileW(ancho(ruta + "\\" + nombre).c_str());
    for (const char* c : {"\\sub", ""}) RemoveDirectoryW(ancho(ruta + c).c_str());
}

Version instalar_vieja_de_otra_clase(const std::string& t) {
    const auto e = banco::ejecutar(linea_clase(t), {}, setup_clase());
    EXPECT_EQ(e.codigo, 0u) << e.salida;
    quitar_arbol(t + "\\plugins");
    banco::crear_archivo(t + "\\plugins", "viejo plugins");
    DeleteFileW(ancho(t + "\\datos").c_str());
    CreateDirectoryW(ancho(t + "\\datos").c_str(), nullptr);
    CreateDirectoryW(ancho(t + "\\datos\\vacia").c_str(), nullptr);
    banco::crear_archivo(t + "\\Tendora.exe", "viejo");
    return version_de(t);
}

struct CasoDeClase {
    const char* paso;
    bool danar_la_carpeta_nueva;  // the disk lost a file of the new folder, not yet in place
    bool queda_la_nueva;
};

void PrintTo(const CasoDeClase& c, std::ostream* os) { *os << c.paso << (c.danar_la_carpeta_nueva ? "+dañado" : ""); }

class InterrumpidaDeOtraClase : public ::testing::TestWithParam<CasoDeClase> {
protected:
    banco::GuardiaClave desinstalacion{HKEY_CURRENT_USER, banco::CLAVE_DESINSTALACION};
};

// Cut off at each step, repaired alone: one whole version, the old one with its empty
// folder; then the next install ends in the new one.
TEST_P(InterrumpidaDeOtraClase, LaReparacionDejaUnaVersionEnteraYLaSiguienteInstalacionLaNueva) {
    const CasoDeClase& c = GetParam();
    const std::string t = banco::carpeta_nueva() + "\\t";
    const Version vieja = instalar_vieja_de_otra_clase(t);
    ASSERT_TRUE(banco::cortar_en_el_paso(c.paso, linea_clase(t), setup_clase()));
    if (c.danar_la_carpeta_nueva) {
        bool danado = false;
        for (const auto& [nombre, contenido] : version_de(t)) {
            if (!danado && contiene(nombre, ".nuevo\\")) {
                banco::crear_archivo(t + "\\" + nombre, "dañado");
                danado = true;
            }
        }
        ASSERT_TRUE(danado) << "la carpeta nueva no seguía aparte";
    }
    ASSERT_TRUE(tendora::tiene_diario(t));
    auto r = tendora::reparar_carpeta(t);
    ASSERT_TRUE(r) << r.fallo().texto_completo();
    static const Version nueva = [] {
        const std::string aqui = banco::carpeta_nueva() + "\\nueva";
        const auto e = banco::ejecutar(linea_clase(aqui), {}, setup_clase());
        EXPECT_EQ(e.codigo, 0u) << e.salida;
        return version_de(aqui);
    }();
    EXPECT_EQ(version_de(t), c.queda_la_nueva ? nueva : vieja);
    EXPECT_EQ(tendora::win::es_carpeta(ancho(t + "\\datos\\vacia")), !c.queda_la_nueva);
    const auto e = banco::ejecutar(linea_clase(t), {}, setup_clase());
    EXPECT_EQ(e.codigo, 0u) << e.salida;
    EXPECT_EQ(version_de(t), nueva);
}

// A new folder of ours left by a run cut off before its journal: kept while a journal that
// cannot be judged is there, removed whole once no journal names anything.
TEST(Barrido, UnaCarpetaNuevaSueltaSeQuitaSoloSinDiario) {
    const std::string t = banco::carpeta_nueva() + "\\t";
    const std::string suelta = t + "\\.tendora-1-0.nuevo";
    CreateDirectoryW(ancho(t).c_str(), nullptr);
    CreateDirectoryW(ancho(suelta).c_str(), nullptr);
    CreateDirectoryW(ancho(suelta + "\\sub").c_str(), nullptr);
    banco::crear_archivo(suelta + "\\sub\\a.dll", "a medias");
    banco::crear_archivo(t + "\\.tendora-diario", "tendora-diario 3 5 0\nhola\n");
    EXPECT_FALSE(tendora::reparar_carpeta(t));
    EXPECT_EQ(banco::leer_archivo(suelta + "\\sub\\a.dll"), "a medias");
    DeleteFileW(ancho(t + "\\.tendora-diario").c_str());
    auto r = tendora::reparar_carpeta(t);
    ASSERT_TRUE(r) << r.fallo().texto_completo();
    EXPECT_FALSE(tendora::existe(suelta));
}

INSTANTIATE_TEST_SUITE_P(CadaPaso, InterrumpidaDeOtraClase,
                         ::testing::Values(CasoDeClase{"diario", false, true}, CasoDeClase{"apartado", false, true},
                                           CasoDeClase{"apartados", false, true}, CasoDeClase{"colocado", false, true},
                                           CasoDeClase{"colocados", false, true}, CasoDeClase{"confirmar", false, true},
                                           CasoDeClase{"borrado", false, true}, CasoDeClase{"diario", true, false},
                                           CasoDeClase{"apartados", true, false}),
                         [](const ::testing::TestParamInfo<CasoDeClase>& info) {
                             return std::string(info.param.paso) + (info.param.danar_la_carpeta_nueva ? "_danado" : "");
                         });

INSTANTIATE_TEST_SUITE_P(
    CadaPaso, Interrumpida,
    ::testing::Values(Caso{"diario", false, Reparacion::Completa}, Caso{"apartado", false, Reparacion::Completa},
                      Caso{"apartados", false, Reparacion::Completa}, Caso{"colocado", false, Reparacion::Completa},
                      Caso{"colocados", false, Reparacion::Restos}, Caso{"confirmar", false, Reparacion::Restos},
                      Caso{"borrado", false, Reparacion::Restos}, Caso{"diario", true, Reparacion::Deshecha},
                      Caso{"apartados", true, Reparacion::Deshecha}, Caso{"colocado", true, Reparacion::Deshecha}),
    [](const ::testing::TestParamInfo<Caso>& info) {
        return std::string(info.param.paso) + (info.param.danar_un_nuevo ? "_danado" : "");
    });

}  // namespace

namespace {

// A scanner's hold (fixture/retiene.cpp) on the first file `patron` matches below the
// folder, taken when the installer pauses at `paso`, or before the run when there is none.
struct Retencion {
    const char* paso;
    const char* patron;
    DWORD ms;
};

// What follows the run: nothing, or a run with nothing held that ends in the new version,
// after a failure that touched nothing or one that left its journal.
enum class Despues { Nada, Intacta, Repara };

struct Fila {
    const char* nombre;
    bool cortada_antes;  // an update cut off once all was set aside: the run repairs it first
    std::vector<Retencion> retenciones;
    DWORD codigo;
    bool queda_la_nueva;
    std::vector<std::string> en_la_salida;  // "%t" stands for the folder
    Despues despues;
};

void PrintTo(const Fila& f, std::ostream* os) { *os << f.nombre; }

constexpr DWORD BREVE = 300;    // a scanner's usual hold
constexpr DWORD LARGA = 13000;  // past the retries' 10 s, with room for a loaded machine
const std::string EN_USO = " estaba en uso por otro programa (error 32); ";

class Retenida : public ::testing::TestWithParam<Fila> {
protected:
    banco::GuardiaClave desinstalacion{HKEY_CURRENT_USER, banco::CLAVE_DESINSTALACION};

    banco::Proceso retener(const std::string& t, const Retencion& r, const std::string& senal,
                           const std::string& listo) {
        const std::wstring linea = L"retiene \"" + ancho(t + "\\" + r.patron) + L"\" " + std::to_wstring(r.ms) +
                                   L" \"" + ancho(r.paso ? senal : "-") + L"\" \"" + ancho(listo) + L"\"";
        return banco::iniciar(linea, {}, banco::ruta_windows(TENDORA_RETIENE));
    }
};

bool espera_archivo(const std::string& ruta, banco::Proceso* instalador) {
    for (int i = 0; i < 3000; ++i) {
        if (tendora::existe(ruta)) return true;
        if (instalador && WaitForSingleObject(instalador->manejador.get(), 0) != WAIT_TIMEOUT) {
            return tendora::existe(ruta);
        }
        Sleep(10);
    }
    return false;
}

// Each row ends with one whole version: the new one when every hold ends within the
// retries, the old one (exit 1) when one outlasts them, and a retry line in the log.
TEST_P(Retenida, CadaOperacionEsperaAUnEscanerYSeRindeSinPerderUnaVersion) {
    const Fila& f = GetParam();
    const std::string t = banco::carpeta_nueva() + "\\t";
    const Version vieja = f.cortada_antes ? cortar_en(t, "apartados") : instalar_vieja(t);
    const Version antes = version_de(t);
    const std::string aqui = banco::carpeta_nueva();
    const std::string senal = aqui + "\\pausa";
    std::string pasos;
    std::vector<banco::Proceso> retenedores;
    for (std::size_t i = 0; i < f.retenciones.size(); ++i) {
        if (f.retenciones[i].paso != nullptr) {
            pasos += (pasos.empty() ? "" : ",") + std::string(f.retenciones[i].paso);
            continue;
        }
        const std::string listo = aqui + "\\listo" + std::to_string(i);
        retenedores.push_back(retener(t, f.retenciones[i], senal, listo));
        ASSERT_TRUE(espera_archivo(listo, nullptr)) << "no se pudo retener " << f.retenciones[i].patron;
    }
    banco::Entorno entorno;
    if (!pasos.empty()) {
        ASSERT_TRUE(banco::pausar(entorno, pasos + "|" + senal + "|sigue"));
    }
    auto instalador = banco::iniciar(linea(t), entorno);
    // One hold after the other: the next waits for the pause after the one before.
    for (std::size_t i = 0; i < f.retenciones.size(); ++i) {
        if (f.retenciones[i].paso == nullptr) continue;
        const std::string listo = aqui + "\\listo" + std::to_string(i);
        retenedores.push_back(retener(t, f.retenciones[i], senal, listo));
        EXPECT_TRUE(espera_archivo(listo, &instalador))
            << "no se retuvo " << f.retenciones[i].patron << " en " << f.retenciones[i].paso;
    }
    const auto e = banco::esperar(instalador);
    for (banco::Proceso& r : retenedores) WaitForSingleObject(r.manejador.get(), 30000);
    EXPECT_EQ(e.codigo, f.codigo) << e.salida;
    for (const std::string& parte : f.en_la_salida) {
        std::string esperada = parte;
        if (const std::size_t donde = esperada.find("%t"); donde != std::string::npos) esperada.replace(donde, 2, t);
        EXPECT_TRUE(contiene(e.salida, esperada)) << esperada << "\n" << e.salida;
    }
    if (f.despues != Despues::Nada) {
        if (f.despues == Despues::Intacta) {
            EXPECT_EQ(version_de(t), antes) << "se tocó la carpeta";
        }
        const auto otra = banco::ejecutar(linea(t));
        EXPECT_EQ(otra.codigo, 0u) << otra.salida;
    }
    EXPECT_EQ(version_de(t), f.queda_la_nueva ? version_nueva() : vieja);
}

INSTANTIATE_TEST_SUITE_P(
    CadaOperacion, Retenida,
    ::testing::Values(
        Fila{"apartar",
             false,
             {{"diario", "Tendora.exe", BREVE}},
             0,
             true,
             {"Tendora.exe" + EN_USO + "se pudo mover"},
             Despues::Nada},
        Fila{"apartar_siempre",
             false,
             {{"diario", "Tendora.exe", LARGA}},
             1,
             false,
             {"Tendora.exe" + EN_USO + "no se pudo mover tras esperar 10000 ms"},
             Despues::Nada},
        Fila{"colocar",
             false,
             {{"apartados", "*.nuevo", BREVE}},
             0,
             true,
             {".nuevo" + EN_USO + "se pudo mover"},
             Despues::Nada},
        // Held past the retries, the new file rolls the update back, and the rollback itself
        // meets a held set-aside file.
        Fila{"colocar_siempre_y_devolver",
             false,
             {{"apartados", "*.nuevo", LARGA}, {"deshacer", "*.viejo", BREVE}},
             1,
             false,
             {".nuevo" + EN_USO + "no se pudo mover tras esperar 10000 ms", ".viejo" + EN_USO + "se pudo mover"},
             Despues::Nada},
        // Held past the retries in the rollback too: the old version cannot all come back, the
        // journal stays, and the next run, with nothing held, completes the update.
        Fila{"colocar_y_devolver_siempre",
             false,
             {{"apartados", "*.nuevo", LARGA}, {"deshacer", "*.viejo", LARGA}},
             1,
             true,
             {".nuevo" + EN_USO + "no se pudo mover tras esperar 10000 ms",
              ".viejo" + EN_USO + "no se pudo mover tras esperar 10000 ms",
              "La versión anterior no se pudo devolver entera; la próxima instalación o desinstalación la completará o "
              "la deshará."},
             Despues::Repara},
        Fila{"borrar_apartado",
             false,
             {{"confirmar", "*.viejo", BREVE}},
             0,
             true,
             {".viejo" + EN_USO + "se pudo borrar"},
             Despues::Nada},
        // The update stands (its files are in, its key written): what it set aside stays
        // named in its journal, and the next run removes it without calling it interrupted.
        Fila{"borrar_apartado_siempre",
             false,
             {{"confirmar", "*.viejo", LARGA}},
             0,
             true,
             {".viejo" + EN_USO + "no se pudo borrar tras esperar 10000 ms"},
             Despues::Repara},
        Fila{"leer_diario",
             true,
             {{nullptr, ".tendora-diario", BREVE}},
             0,
             true,
             {".tendora-diario" + EN_USO + "se pudo abrir", "Se completó la actualización interrumpida en "},
             Despues::Nada},
        // A journal that cannot be read is no torn one: nothing is touched, the run fails
        // naming it, and the run after it, with the scanner gone, repairs.
        Fila{"leer_diario_siempre",
             true,
             {{nullptr, ".tendora-diario", LARGA}},
             1,
             true,
             {".tendora-diario" + EN_USO + "no se pudo abrir tras esperar 10000 ms",
              "no se pudo leer el diario %t\\.tendora-diario de una actualización interrumpida; la carpeta queda como "
              "está"},
             Despues::Intacta},
        Fila{"reparar",
             true,
             {{nullptr, "*.nuevo", BREVE}},
             0,
             true,
             {".nuevo" + EN_USO + "se pudo abrir", "Se completó la actualización interrumpida en "},
             Despues::Nada}),
    [](const ::testing::TestParamInfo<Fila>& info) { return std::string(info.param.nombre); });

}  // namespace

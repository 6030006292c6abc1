// The engine up to its dry run: folder choice, rules, runtime, report lines, no progress.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "banco.hpp"
#include "constructor.hpp"
#include "desempaque/desempaque.hpp"
#include "huella/huella.hpp"
#include "instalar/instalar.hpp"
#include "inventario/inventario.hpp"
#include "paquete/paquete.hpp"
#include "rutas/ruta.hpp"
#include "rutas/sistema.hpp"
#include "win/recurso.hpp"
#include "win/texto_win.hpp"
#include "zip/zip.hpp"

using tendora::win::ancho;

namespace {

// Each test gets a new folder as its TMP, and the installer's log is read back from there, so one
// test's log lines never mix with another's. The guards live as members, so the environment and
// registry set up here hold for the whole test body.
class Instalar : public ::testing::Test {
protected:
    // Must stay above the TMP guard: members are initialized in declaration order, and that
    // guard's initializer reads this string.
    std::string temporal = banco::carpeta_nueva();
    banco::GuardiaVariable tmp{L"TMP", ancho(temporal)};
    // Pins the variable to the folder that the refusal test asks for, so its outcome does not
    // depend on how the machine is set up.
    banco::GuardiaVariable pf{L"ProgramFiles", L"C:\\Program Files"};
    // A test that writes nothing under this key expects the log to say WebView2 is AUSENTE; the
    // dry-run test writes `pv` itself and expects it present.
    banco::GuardiaClave webview2{HKEY_CURRENT_USER, banco::CLAVE_WEBVIEW2};
    std::vector<std::string> anunciados;
    // Copies the text into an owned string, because the view need not outlive the call. It
    // captures `this`, so the callback must not be used after the fixture is gone.
    tendora::Progreso progreso = [this](std::string_view t) { anunciados.emplace_back(t); };

    std::string log() const { return banco::leer_archivo(temporal + "\\tendora-setup.log"); }
};

TEST_F(Instalar, LaSimulacionInformaYNoAnunciaNada) {
    webview2.escribir_texto(L"pv", L"1.2.3.4");
    tendora::Argumentos a;
    // The subfolder is named but not created. It is requested with a trailing backslash and
    // expected back without it.
    const std::string t = banco::carpeta_nueva() + "\\t";
    a.carpeta = t + "\\";
    a.simulacion = true;
    // Both shortcuts are requested on purpose: the false results below then show that the dry run
    // overrides the request, not that nobody asked.
    a.crear_escritorio = true;
    a.crear_menu = true;
    auto r = tendora::instalar(a, progreso);
    ASSERT_TRUE(r) << r.fallo().texto_completo();
    const tendora::Informe& i = r.valor();
    EXPECT_EQ(i.carpeta, t);
    EXPECT_EQ(i.archivos, 0u);
    EXPECT_EQ(i.instancias_cerradas, 0u);
    EXPECT_FALSE(i.acceso_escritorio);
    EXPECT_FALSE(i.acceso_menu);
    EXPECT_TRUE(i.webview2);
    EXPECT_TRUE(anunciados.empty());
    // Compares the whole log, so one extra line, or a line ending other than CRLF, fails the test.
    EXPECT_EQ(log(), "Carpeta de instalación: " + t + "\r\nWebView2: presente\r\nSIMULACIÓN: no se escribió nada.\r\n");
}

// Relative folders become full ones before the rules, and the report, the result and
// the registration see that form; forms that cannot be made full are refused.
TEST_F(Instalar, LaCarpetaEsUnaRutaCompletaDesdeElPrincipio) {
    // The expected path for the relative case is built from the process's own current directory,
    // since the answer depends on where the tests are started.
    wchar_t actual[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, actual);
    const std::string cwd = tendora::win::estrecho(actual);
    struct Caso {
        std::string pedida;
        std::string completa;  // empty: refused with `rechazo`
        std::string rechazo = "";
    };
    const std::string base = banco::carpeta_nueva();
    // In the second case `a\..` cancels out, the forward slash becomes a backslash and the
    // trailing backslashes go, leaving `base\b\Tendora`. `C:Tendora` is refused because without a
    // backslash Windows takes it as relative to the current folder of that drive.
    const std::vector<Caso> casos = {
        {"relativo\\Tendora", tendora::unir(cwd, "relativo\\Tendora")},
        {base + "\\a\\..\\b/Tendora\\\\", base + "\\b\\Tendora"},
        {"C:Tendora", "", "la carpeta C:Tendora no es una ruta completa: falta \\ tras la unidad (ej. C:\\Tendora)"},
        {"%LOCALAPPDATA%\\Tendora", "",
         "la carpeta %LOCALAPPDATA%\\Tendora tiene una variable de entorno sin expandir (%LOCALAPPDATA%)"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.pedida);
        tendora::Argumentos a;
        a.carpeta = caso.pedida;
        a.simulacion = true;
        auto r = tendora::instalar(a, progreso);
        // The fatal assertions leave the whole test at the first wrong case, so the trace above is
        // what tells which input it was.
        if (caso.completa.empty()) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.fallo().texto_completo(), caso.rechazo);
        } else {
            ASSERT_TRUE(r) << r.fallo().texto_completo();
            EXPECT_EQ(r.valor().carpeta, caso.completa);
        }
    }
    // The relative case ran first and another accepted case followed it, so finding its line here
    // also shows that later runs add to the log and do not start it again.
    EXPECT_NE(log().find("Carpeta de instalación: " + tendora::unir(cwd, "relativo\\Tendora") + "\r\n"),
              std::string::npos)
        << log();
}

// The folder line is written before the rules are applied, so a refused folder still shows up in
// the log, as its last line.
TEST_F(Instalar, UnRechazoSeDetieneTrasLaLineaDeLaCarpeta) {
    tendora::Argumentos a;
    a.carpeta = "C:\\Program Files\\Tendora";
    a.simulacion = true;
    auto r = tendora::instalar(a, progreso);
    ASSERT_FALSE(r);
    // `rfind` with position 0 can match only at the start, so this is a prefix test; the rest of
    // the message is left open.
    EXPECT_EQ(r.fallo().texto_completo().rfind("no se puede instalar dentro de \"Archivos de programa\"", 0), 0u);
    EXPECT_EQ(log(), "Carpeta de instalación: C:\\Program Files\\Tendora\r\n");
    EXPECT_TRUE(anunciados.empty());
}

TEST_F(Instalar, SinNingunaCarpetaNoInformaNada) {
    // `std::nullopt` leaves the variable undefined, unlike an empty value. With no folder in the
    // arguments either, there is nothing to build the default from.
    banco::GuardiaVariable sin_local(L"LOCALAPPDATA", std::nullopt);
    banco::GuardiaClave sin_previa(HKEY_CURRENT_USER, banco::CLAVE_DESINSTALACION);
    auto r = tendora::instalar(tendora::Argumentos{}, progreso);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.fallo().texto_completo(), "la variable de entorno %LOCALAPPDATA% no está definida");
    // Here the failure comes before a folder is known, so not even the folder line is written, in
    // contrast to a folder refused by the rules.
    EXPECT_EQ(log(), "");
}

// The real stages, but unpacking a small archive of the test's own: the test program
// carries no payload.
tendora::Etapas con_archivo_de_prueba() {
    // Static so that the lambdas below can use it without a capture and its bytes outlive each
    // stage that reads them.
    static const auto archivo =
        tendora::zip::prueba::construir({{"Tendora.exe", tendora::zip::prueba::octetos("app")},
                                         {"intl/fbintl.conf", tendora::zip::prueba::octetos("conf")}});
    // Starts from the real stages and replaces two of them. Registration stays real, so a test
    // that gets that far has to guard the uninstall key or replace that stage too.
    auto etapas = tendora::etapas_reales();
    etapas.abrir_paquete = [] { return tendora::abrir_bloque(archivo.bytes); };
    etapas.preparar_paquete = [](const tendora::Paquete& paquete, std::string_view carpeta,
                                 const tendora::InventarioHallado& anterior, const tendora::Cuenta&) {
        // The digest is computed from the same bytes that `abrir_paquete` opens, so the two agree
        // even if the test archive is edited. The `Cuenta` argument is not passed on.
        return tendora::preparar_paquete(paquete, carpeta, anterior, tendora::calcular_sha256(archivo.bytes).valor());
    };
    return etapas;
}

TEST_F(Instalar, EjecucionCompletaSinAccesos) {
    // The real registration stage runs in this test and writes to the current user's uninstall
    // key.
    banco::GuardiaClave clave(HKEY_CURRENT_USER, banco::CLAVE_DESINSTALACION);
    tendora::Argumentos a;
    a.carpeta = banco::carpeta_nueva() + "\\t";
    a.sin_accesos = true;
    // One opening of the archive serves the folder rules, the check and the unpacking.
    int aperturas = 0;
    auto etapas = con_archivo_de_prueba();
    // The init-capture copies the earlier stage before the assignment replaces it. Calling
    // `etapas.abrir_paquete` from inside the lambda would make it call itself without end.
    etapas.abrir_paquete = [abrir = etapas.abrir_paquete, &aperturas] {
        ++aperturas;
        return abrir();
    };
    auto r = tendora::instalar(a, progreso, etapas);
    ASSERT_TRUE(r) << r.fallo().texto_completo();
    EXPECT_EQ(aperturas, 1);
    EXPECT_EQ(r.valor().archivos, 2u);
    EXPECT_EQ(r.valor().instancias_cerradas, 0u);
    EXPECT_FALSE(r.valor().acceso_escritorio);
    EXPECT_FALSE(r.valor().acceso_menu);
    // The list must match in full and in order; with `sin_accesos` set, the step that announces
    // shortcuts does not appear between the registration and the end.
    EXPECT_EQ(anunciados, (std::vector<std::string>{"Cerrando Tendora…", "Copiando archivos…",
                                                    "Registrando en Windows…", "Casi listo…"}));
    EXPECT_EQ(log(), "Carpeta de instalación: " + *a.carpeta +
                         "\r\nWebView2: AUSENTE (el POS no abrirá hasta instalarlo)\r\nArchivos copiados: 2\r\n"
                         "Registrado en Agregar o quitar programas.\r\n");
    // The archive names this entry with a forward slash; on disk it must be inside a real `intl`
    // subfolder.
    EXPECT_EQ(banco::leer_archivo(*a.carpeta + "\\intl\\fbintl.conf"), "conf");
}

// An earlier install of the test archive's two files, each holding "viejo".
std::string instalacion_vieja() {
    // No inventory is written here, so a test that needs a recorded version has to add one itself.
    const std::string t = banco::carpeta_nueva();
    CreateDirectoryW(ancho(t + "\\intl").c_str(), nullptr);
    banco::crear_archivo(t + "\\Tendora.exe", "viejo");
    banco::crear_archivo(t + "\\intl\\fbintl.conf", "viejo");
    return t;
}

// The folder's record is read once: the version decision and what the update removes come
// from that one reading, whatever the file says by the time the files are prepared.
TEST_F(Instalar, ElRegistroDeLoInstaladoSeLeeUnaVez) {
    banco::GuardiaClave clave(HKEY_CURRENT_USER, banco::CLAVE_DESINSTALACION);
    const std::string t = instalacion_vieja();
    // Listed in the old inventory but not in the test archive, which makes it the one file the
    // update has to remove.
    banco::crear_archivo(t + "\\quitado.dll", "solo en la 0.9");
    // Builds an entry from the file's text, with its size and CRC-32, so the record agrees with
    // what is on disk: "viejo" gives size 5 and the checksum of those five bytes.
    const auto firma = [](const std::string& relativa, const std::string& texto) {
        const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size());
        return tendora::EntradaInventario{relativa, false, texto.size(), tendora::zip::crc32(0, bytes)};
    };
    const std::string registro = t + "\\" + std::string(tendora::NOMBRE_INVENTARIO);
    banco::crear_archivo(
        registro, tendora::escribir_inventario({"0.9.0",
                                                {firma("Tendora.exe", "viejo"), firma("intl\\fbintl.conf", "viejo"),
                                                 firma("quitado.dll", "solo en la 0.9")}}));
    auto etapas = con_archivo_de_prueba();
    etapas.preparar_paquete = [preparar = etapas.preparar_paquete, &registro](
                                  const tendora::Paquete& paquete, std::string_view carpeta,
                                  const tendora::InventarioHallado& anterior, const tendora::Cuenta& cuenta) {
        // Spoils the record after the version decision and just before preparation. If preparation
        // read the file again, it would find no entry for `quitado.dll`, and the count of one
        // removed file below would fail.
        banco::crear_archivo(registro, "cambiado tras la decisión");
        return preparar(paquete, carpeta, anterior, cuenta);
    };
    tendora::Argumentos a;
    a.carpeta = t;
    a.sin_accesos = true;
    auto r = tendora::instalar(a, progreso, etapas);
    ASSERT_TRUE(r) << r.fallo().texto_completo();
    EXPECT_EQ(r.valor().quitados, 1u);
    EXPECT_FALSE(tendora::existe(t + "\\quitado.dll"));
    EXPECT_NE(log().find("Versión instalada: 0.9.0; se actualiza a "), std::string::npos) << log();
    // An unreadable record falls back to an empty inventory with 0 entries. Getting 2 therefore
    // proves that the spoiled text was replaced by a valid record of the two archive files.
    EXPECT_EQ(tendora::leer_inventario(banco::leer_archivo(registro)).value_or(tendora::Inventario{}).entradas.size(),
              2u);
}

// The registration follows the files: a key that cannot be written puts the old version back.
TEST_F(Instalar, UnFalloAlRegistrarDevuelveLaVersionAnterior) {
    auto etapas = con_archivo_de_prueba();
    // Claims that one copy was closed, which the closing log line about copies that stay closed
    // relies on.
    etapas.cerrar_instancias = [](std::string_view) -> std::uint64_t { return 1; };
    // Fails at the registration step, when the new files are already in place, so the installer
    // has to undo a finished copy. Being a stub, it also leaves the real uninstall key alone.
    etapas.registrar_desinstalacion = [](std::string_view) -> tendora::Resultado<> {
        return tendora::Fallo("no se pudo crear la clave de desinstalación en el registro",
                              tendora::fallo_sistema(ERROR_ACCESS_DENIED));
    };
    tendora::Argumentos a;
    a.carpeta = instalacion_vieja();
    // Shortcuts are requested so that the announcements below, which end at the registration, show
    // that none was attempted after the failure.
    a.crear_escritorio = true;
    a.crear_menu = true;
    auto r = tendora::instalar(a, progreso, etapas);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.fallo().texto_corto(), "no se pudo crear la clave de desinstalación en el registro");
    EXPECT_EQ(anunciados,
              (std::vector<std::string>{"Cerrando Tendora…", "Copiando archivos…", "Registrando en Windows…"}));
    EXPECT_EQ(banco::leer_archivo(*a.carpeta + "\\Tendora.exe"), "viejo");
    EXPECT_EQ(banco::leer_archivo(*a.carpeta + "\\intl\\fbintl.conf"), "viejo");
    // The log keeps the line about the two copied files even though they were put back; the line
    // after it tells the final state.
    EXPECT_TRUE(
        log().ends_with("Archivos copiados: 2\r\nSe conservó la versión anterior; las copias de Tendora que "
                        "se cerraron siguen cerradas.\r\n"))
        << log();
}

// An update writes only what changed; running copies are closed only when something is
// replaced, or when /R asks for a restart. The count is every entry of the payload.
TEST_F(Instalar, SoloSeReemplazaLoQueCambio) {
    banco::GuardiaClave clave(HKEY_CURRENT_USER, banco::CLAVE_DESINSTALACION);
    const std::string t = instalacion_vieja();
    banco::crear_archivo(t + "\\Tendora.exe", "app");  // as the archive has it
    struct Caso {
        const char* que;
        bool reiniciar;
        bool cambia_conf;
        int cierres;
    };
    // The order matters: the first run leaves `fbintl.conf` as the archive has it, and the next
    // two rely on that to find nothing changed. The expected closings are 1 for the changed file,
    // 0 for no change, and 1 when only the restart flag asks for it.
    const Caso casos[] = {
        {"un archivo cambió", false, true, 1},
        {"nada cambió", false, false, 0},
        {"nada cambió, con /R", true, false, 1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        if (c.cambia_conf) banco::crear_archivo(t + "\\intl\\fbintl.conf", "viejo");
        // Held without sharing: replacing it would fail.
        tendora::win::ArchivoAbierto retenido(CreateFileW(ancho(t + "\\Tendora.exe").c_str(), GENERIC_READ,
                                                          FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        // The handle shares reading but not writing or deleting, so the installer can compare
        // `Tendora.exe` but cannot replace it. A successful run thus shows that the unchanged file
        // was left alone.
        ASSERT_TRUE(retenido);
        auto etapas = con_archivo_de_prueba();
        int cierres = 0;
        etapas.cerrar_instancias = [&](std::string_view) -> std::uint64_t { return ++cierres; };
        tendora::Argumentos a;
        a.carpeta = t;
        a.sin_accesos = true;
        a.reiniciar = c.reiniciar;
        auto r = tendora::instalar(a, progreso, etapas);
        ASSERT_TRUE(r) << r.fallo().texto_completo();
        EXPECT_EQ(r.valor().archivos, 2u);
        EXPECT_EQ(cierres, c.cierres);
        EXPECT_EQ(banco::leer_archivo(t + "\\intl\\fbintl.conf"), "conf");
    }
}

TEST_F(Instalar, UnAccesoFallidoDejaElOtro) {
    banco::GuardiaClave clave(HKEY_CURRENT_USER, banco::CLAVE_DESINSTALACION);
    banco::ValorShell escritorio(L"Desktop");
    banco::ValorShell programas(L"Programs");
    // The shortcut's target folder cannot be created on this drive, which forces the desktop step
    // to fail while the menu step can still work.
    escritorio.poner(REG_EXPAND_SZ, L"Q:\\Escritorio");  // a drive that does not exist
    // This folder does not exist yet, so the menu shortcut also depends on the installer creating
    // it.
    const std::string menu = banco::carpeta_nueva() + "\\Programas";
    programas.poner(REG_SZ, ancho(menu));
    tendora::Argumentos a;
    a.carpeta = banco::carpeta_nueva();
    a.crear_escritorio = true;
    a.crear_menu = true;
    auto r = tendora::instalar(a, progreso, con_archivo_de_prueba());
    // A failed shortcut is not a failed install: the result is still a success, and the problem
    // appears as a false flag and a warning in the log.
    ASSERT_TRUE(r) << r.fallo().texto_completo();
    EXPECT_FALSE(r.valor().acceso_escritorio);
    EXPECT_TRUE(r.valor().acceso_menu);
    EXPECT_EQ(anunciados,
              (std::vector<std::string>{"Cerrando Tendora…", "Copiando archivos…", "Registrando en Windows…",
                                        "Creando accesos directos…", "Casi listo…"}));
    EXPECT_NE(log().find("\r\nAviso: no se creó el acceso del escritorio (no se pudo crear Q:\\Escritorio)\r\n"),
              std::string::npos)
        << log();
    EXPECT_NE(GetFileAttributesW(ancho(menu + "\\Tendora.lnk").c_str()), INVALID_FILE_ATTRIBUTES);
}

// The payload is judged before any copy is closed: a damaged one closes and writes nothing.
TEST_F(Instalar, UnPaqueteDanadoNoCierraNada) {
    auto etapas = con_archivo_de_prueba();
    int cierres = 0;
    etapas.cerrar_instancias = [&](std::string_view) { return static_cast<std::uint64_t>(++cierres); };
    // Ignores the package that was opened and checks bytes that are not a zip, so opening succeeds
    // and the failure comes from the check alone.
    etapas.comprobar_paquete = [](const tendora::Resultado<tendora::Paquete>&, std::string_view carpeta) {
        return tendora::comprobar_bloque(tendora::zip::prueba::octetos("no es un zip"), carpeta);
    };
    tendora::Argumentos a;
    a.carpeta = banco::carpeta_nueva() + "\\t";
    auto r = tendora::instalar(a, progreso, etapas);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.fallo().texto_corto(), "el paquete interno del instalador está corrupto");
    EXPECT_EQ(cierres, 0);
    EXPECT_TRUE(anunciados.empty());
    // The target folder must not even have been created, which places the check before the first
    // write as well as before the closing.
    EXPECT_EQ(GetFileAttributesW(ancho(*a.carpeta).c_str()), INVALID_FILE_ATTRIBUTES);
}

// A copy that will not die cannot be made on demand: the stages say so. The file it would
// hold is held here without sharing.
TEST_F(Instalar, UnaCopiaQueNoSePudoCerrarSeNombraEnElError) {
    auto etapas = con_archivo_de_prueba();
    etapas.cerrar_instancias = [](std::string_view) -> std::uint64_t { return 1; };
    // Reports a made-up process id that is still running after the closing step; the error text
    // must name this same number.
    etapas.copias_en_marcha = [](std::string_view) { return std::vector<std::uint32_t>{4242}; };
    tendora::Argumentos a;
    a.carpeta = instalacion_vieja();
    // A share mode of 0 refuses even readers, so other attempts to open the file fail with error
    // 32, `ERROR_SHARING_VIOLATION`, the code expected in the log.
    tendora::win::ArchivoAbierto retenido(CreateFileW(ancho(*a.carpeta + "\\intl\\fbintl.conf").c_str(), GENERIC_READ,
                                                      0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(retenido);
    auto r = tendora::instalar(a, progreso, etapas);
    ASSERT_FALSE(r);
    // Releases the file before it is read back below; while the handle is open, that read would be
    // refused as well.
    retenido = {};
    const std::string completo = r.fallo().texto_completo();
    // Compares up to the point where the system's own message begins, since that wording varies
    // with the Windows language. The error number is looked for separately.
    EXPECT_EQ(completo.rfind("no se pudieron copiar los archivos a " + *a.carpeta +
                                 ": Tendora.exe sigue en ejecución y no se pudo cerrar (proceso 4242): no se pudo "
                                 "reemplazar intl\\fbintl.conf: ",
                             0),
              0u)
        << completo;
    EXPECT_NE(completo.find("(os error "), std::string::npos) << completo;
    // The old content in both files shows that a failure on one of them leaves no mix of versions
    // behind.
    EXPECT_EQ(banco::leer_archivo(*a.carpeta + "\\Tendora.exe"), "viejo");
    EXPECT_EQ(banco::leer_archivo(*a.carpeta + "\\intl\\fbintl.conf"), "viejo");
    EXPECT_TRUE(
        log().ends_with("Se cerraron 1 instancia(s) de Tendora en ejecución.\r\nAviso: " + *a.carpeta +
                        "\\intl\\fbintl.conf estaba en uso por otro programa (error 32); no se pudo mover tras "
                        "esperar 10000 ms (error 32)\r\nSe conservó la versión anterior; las copias de Tendora que se "
                        "cerraron siguen cerradas.\r\n"))
        << log();
}

TEST(FalloSistema, LlevaElTextoYElCodigoDelSistema) {
    const tendora::Fallo f("no se pudo crear C:\\x", tendora::fallo_sistema(ERROR_ACCESS_DENIED));
    const std::string texto = f.texto_completo();
    EXPECT_EQ(texto.rfind("no se pudo crear C:\\x: ", 0), 0u);
    EXPECT_NE(texto.find(" (os error 5)"), std::string::npos) << texto;
    // Windows ends its system messages with a line break; it has to be removed so that the code
    // can follow on the same line.
    EXPECT_EQ(texto.find('\r'), std::string::npos);
    // The short form leaves out the cause, while the full form joins it after a colon.
    // `ERROR_ACCESS_DENIED` is 5, the number seen both in the text and in `codigo()`.
    EXPECT_EQ(f.texto_corto(), "no se pudo crear C:\\x");
    EXPECT_EQ(f.causa()->codigo(), 5);
}

}  // namespace

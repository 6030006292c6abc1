// Finding and loading the web runtime, against registry values and files in the test
// prefix; and whole window starts against the stand-in runtime (fixture/runtime_falso.cpp),
// which the shell finds and loads exactly as it would the real one.
#include "marcha.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <future>

#include "lugares.hpp"
#include "marco/cargador.hpp"
#include "win/recurso.hpp"
#include "win/texto_win.hpp"

namespace {

using tendora::win::ancho;
using tendora::win::estrecho;
namespace marco = tendora::marco;

const std::wstring RAIZ_ESTADO = L"Software\\Microsoft\\EdgeUpdate\\ClientState";
const std::wstring CANAL_ESTABLE = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
const std::wstring CANAL_BETA = L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}";

// Where a runtime can be registered. `vista` is added to the access rights each time a key is
// opened or created, so that writing and deleting reach the same registry view.
struct Lugar {
    HKEY raiz;
    REGSAM vista;
};
const Lugar POR_USUARIO{HKEY_CURRENT_USER, 0};
// The 64-bit view is named outright, so the key is the same one whatever the bitness of the
// process that asks.
const Lugar POR_MAQUINA{HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY};

// Deletes the channel's key with all it holds. The result is not checked, because a channel that
// was never registered is the usual case when cleaning; a missing parent key likewise leaves
// nothing to do.
void borrar_canal(Lugar lugar, const std::wstring& canal) {
    tendora::win::ClaveRegistro padre;
    if (RegOpenKeyExW(lugar.raiz, RAIZ_ESTADO.c_str(), 0, KEY_ALL_ACCESS | lugar.vista, padre.receptor()) ==
        ERROR_SUCCESS) {
        RegDeleteTreeW(padre.get(), canal.c_str());
    }
}

// A null value unsets the variable. The pointers need to last just for this call, so a caller may
// pass the c_str() of a temporary.
void poner_variables(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> variables) {
    for (auto [nombre, valor] : variables) SetEnvironmentVariableW(nombre, valor);
}

// Every variable the loader and the stand-in read, unset before and after each test.
constexpr std::array<const wchar_t*, 5> VARIABLES = {
    L"TENDORA_SETUP_DIRECCION", L"RUNTIME_FALSO", L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"WEBVIEW2_USER_DATA_FOLDER",
    L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE"};

class Runtime : public ::testing::Test {
protected:
    void SetUp() override { limpiar(); }
    void TearDown() override { limpiar(); }

    // Runs before each test as well as after it, so what an interrupted run left in the registry
    // or the environment cannot decide the next result. The version folders on disk are not
    // touched.
    static void limpiar() {
        for (const wchar_t* v : VARIABLES) SetEnvironmentVariableW(v, nullptr);
        for (Lugar l : {POR_USUARIO, POR_MAQUINA}) {
            for (const auto& canal : {CANAL_ESTABLE, CANAL_BETA}) borrar_canal(l, canal);
        }
    }

    // A version folder; with `biblioteca`, the stand-in library (or, with `danada`, bytes
    // that are no library) placed where the runtime's own would be.
    static std::string carpeta_version(const std::string& version, bool biblioteca, bool danada = false) {
        const std::string carpeta = prueba::carpeta_nueva() + "\\" + version;
        const std::string x64 = carpeta + "\\EBWebView\\x64";
        CreateDirectoryW(ancho(carpeta).c_str(), nullptr);
        CreateDirectoryW(ancho(carpeta + "\\EBWebView").c_str(), nullptr);
        CreateDirectoryW(ancho(x64).c_str(), nullptr);
        const std::wstring dll = ancho(x64 + "\\EmbeddedBrowserWebView.dll");
        // `danada` is looked at first and wins over `biblioteca`. With both false the folders
        // exist but the library does not, which is the case of a runtime whose files are gone.
        if (danada) {
            tendora::win::ArchivoAbierto h(
                CreateFileW(dll.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
            DWORD escritos = 0;
            // Seven bytes, without the null: the file exists and begins like an executable, but
            // cannot be loaded as one.
            WriteFile(h.get(), "MZ roto", 7, &escritos, nullptr);
        } else if (biblioteca) {
            EXPECT_TRUE(CopyFileW(banco::ruta_windows(MARCO_RUNTIME_FALSO).c_str(), dll.c_str(), FALSE));
        }
        return carpeta;
    }

    // Registering a channel again in the same place replaces its folder, which the tests use to
    // swap one runtime for another. A failed ASSERT here leaves this function but not the test
    // that called it.
    static void registrar(Lugar lugar, const std::wstring& canal, const std::string& carpeta) {
        tendora::win::ClaveRegistro clave;
        const std::wstring ruta = RAIZ_ESTADO + L"\\" + canal;
        ASSERT_EQ(RegCreateKeyExW(lugar.raiz, ruta.c_str(), 0, nullptr, 0, KEY_SET_VALUE | lugar.vista, nullptr,
                                  clave.receptor(), nullptr),
                  ERROR_SUCCESS);
        const std::wstring valor = ancho(carpeta);
        ASSERT_EQ(RegSetValueExW(clave.get(), L"EBWebView", 0, REG_SZ, reinterpret_cast<const BYTE*>(valor.c_str()),
                                 static_cast<DWORD>((valor.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }

    static std::string dll_de(const std::string& carpeta) {
        return carpeta + "\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
    }
};

TEST_F(Runtime, SinRegistroNoHayCarpeta) {
    auto r = marco::ubicar_runtime();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.fallo().texto_completo(), "WebView2 está registrado, pero no se encontró su carpeta");
}

// Each registered place is judged by its library and its version; the first good one wins.
// The old folder is older by its major number alone and the good ones are newer by it
// alone (their builds are below 616), so the verdicts need the whole version.
TEST_F(Runtime, SeUsaElPrimerLugarRegistradoQueSirve) {
    const std::string sin_biblioteca = carpeta_version("120.0.2210.91", false);
    const std::string vieja = carpeta_version("85.1.2000.0", true);
    const std::string buena = carpeta_version("121.0.100.0", true);
    const std::string beta = carpeta_version("122.0.99.8", true);

    // A stale per-machine runtime (its files gone) does not hide the user's own.
    registrar(POR_MAQUINA, CANAL_ESTABLE, sin_biblioteca);
    registrar(POR_USUARIO, CANAL_ESTABLE, buena);
    auto r = marco::ubicar_runtime();
    ASSERT_TRUE(r) << r.fallo().texto_completo();
    EXPECT_EQ(r.valor().dll, dll_de(buena));
    EXPECT_EQ(r.valor().tipo, marco::RUNTIME_INSTALADO);

    // Nothing stable serves: a preview channel does.
    registrar(POR_USUARIO, CANAL_ESTABLE, vieja);
    registrar(POR_USUARIO, CANAL_BETA, beta);
    r = marco::ubicar_runtime();
    ASSERT_TRUE(r) << r.fallo().texto_completo();
    EXPECT_EQ(r.valor().dll, dll_de(beta));

    // No registered place serves: each one is named with the reason.
    borrar_canal(POR_USUARIO, CANAL_BETA);
    r = marco::ubicar_runtime();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.fallo().texto_completo(), "ningún WebView2 registrado se puede usar (" + dll_de(sin_biblioteca) +
                                              " no existe; " + vieja + " es anterior a 86.0.616.0)");
}

TEST_F(Runtime, LaPreferenciaDeCanalInvierteElOrden) {
    const std::string estable = carpeta_version("121.0.2277.83", true);
    const std::string beta = carpeta_version("122.0.2365.8", true);
    registrar(POR_USUARIO, CANAL_ESTABLE, estable);
    registrar(POR_USUARIO, CANAL_BETA, beta);
    // Both channels are usable here, so the order of search alone decides: stable first by
    // default, beta first once the variable is 1.
    EXPECT_EQ(marco::ubicar_runtime().valor().dll, dll_de(estable));
    poner_variables({{L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"1"}});
    EXPECT_EQ(marco::ubicar_runtime().valor().dll, dll_de(beta));
}

// A fixed-version runtime named by the variable is used alone, registered ones or not.
TEST_F(Runtime, UnaCarpetaFijaMandaSobreElRegistro) {
    registrar(POR_USUARIO, CANAL_ESTABLE, carpeta_version("121.0.2277.83", true));
    // The folder's name is no version number and the runtime is still accepted, so a fixed folder
    // is not refused for its name.
    const std::string fija = carpeta_version("fija", true);
    poner_variables({{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", ancho(fija).c_str()}});
    auto r = marco::ubicar_runtime();
    ASSERT_TRUE(r) << r.fallo().texto_completo();
    EXPECT_EQ(r.valor().dll, dll_de(fija));
    EXPECT_EQ(r.valor().tipo, marco::RUNTIME_FIJO);

    // The registered runtime is still there and usable, yet the answer must be a failure: a wrong
    // fixed folder is reported, not silently replaced by another runtime.
    const std::string vacia = carpeta_version("vacia", false);
    poner_variables({{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", ancho(vacia).c_str()}});
    r = marco::ubicar_runtime();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.fallo().texto_completo(),
              "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER no tiene WebView2: " + dll_de(vacia) + " no existe");
}

TEST_F(Runtime, UnaBibliotecaDanadaNoCarga) {
    const std::string carpeta = carpeta_version("120.0.2210.91", false, true);
    registrar(POR_USUARIO, CANAL_ESTABLE, carpeta);
    // The file exists and its folder's version is recent enough, so the search accepts it and the
    // failure comes from loading it. Windows error 193 is ERROR_BAD_EXE_FORMAT.
    auto r = marco::cargar_runtime();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.fallo().texto_corto(), "no se pudo cargar WebView2 (" + dll_de(carpeta) + ")");
    EXPECT_NE(r.fallo().texto_completo().find("(os error 193)"), std::string::npos) << r.fallo().texto_completo();
}

// ---- Whole starts against the stand-in ----

// What the test does while the run goes on, in order.
struct Paso {
    enum Tipo { Esperar, Disparar, Dpi, Minimizar, Restaurar, Vista, Oculta, Cerrar } tipo;
    std::string dato;  // the text to wait for, or the event to fire
    // The size and visibility that Vista expects. The size is in the page's units, not in pixels:
    // bounds of 1080x720 at scale 1.5 are 720x480.
    double ancho = 0, alto = 0;
    int visible = 1;
};

Paso paso(Paso::Tipo tipo, std::string dato = "") { return {tipo, std::move(dato), 0, 0, 1}; }
Paso esperar(std::string texto) { return paso(Paso::Esperar, std::move(texto)); }
Paso disparar(std::string que) { return paso(Paso::Disparar, std::move(que)); }
// The page asks to go to `plantilla`: "{puerto}" is the page's port, "{corto}" that port
// without its last digit.
Paso navegar(const std::string& plantilla) { return disparar("navegar " + plantilla); }
Paso vista(double ancho, double alto, int visible) { return {Paso::Vista, "", ancho, alto, visible}; }
const Paso DPI_144 = paso(Paso::Dpi);
const Paso MINIMIZAR = paso(Paso::Minimizar);
const Paso RESTAURAR = paso(Paso::Restaurar);
const Paso OCULTA = paso(Paso::Oculta);
const Paso CERRAR = paso(Paso::Cerrar);

struct Escenario {
    const char* nombre;
    const wchar_t* runtime;  // RUNTIME_FALSO
    // Empty for runs that must end by themselves, as when the environment can never be created.
    std::vector<Paso> pasos;
    std::string fallo;                   // the run's Fallo (its short text); empty: it ends with 0
    // Each text is looked for after the end of the one before, so a repeated entry asks for a
    // further occurrence.
    std::vector<std::string> presentes;  // in the stand-in's record, in this order
    // Looked for in the whole record, wherever it might be. A part of a line is enough to fail.
    std::vector<std::string> ausentes;
    std::vector<std::string> avisos;  // lines added to the log, each exactly once
    bool retiene = false;             // the runtime never lets go of the data folder
};

// Stops at the colon because the port is not known beforehand; the record is searched for parts of
// lines, so the rest need not be given.
const std::string NAVEGADA = "navegacion http://127.0.0.1:";
// The order is part of the check: the settings and the event handlers must come before
// web.Navigate, so that no page loads without them, and the scale before the bounds. The two
// entries without a value, for context menus and developer tools, accept either setting.
const std::vector<std::string> OPCIONES = {
    "controlador.put_DefaultBackgroundColor FFF4EDE1",
    "controlador.put_ShouldDetectMonitorScaleChanges 0",
    "controlador.put_AllowExternalDrop 0",
    "opciones.put_AreDefaultContextMenusEnabled",
    "opciones.put_AreDevToolsEnabled",
    "opciones.put_IsStatusBarEnabled 0",
    "opciones.put_IsZoomControlEnabled 0",
    "opciones.put_IsBuiltInErrorPageEnabled 0",
    "opciones.put_AreBrowserAcceleratorKeysEnabled 0",
    "opciones.put_IsPinchZoomEnabled 0",
    "opciones.put_IsSwipeNavigationEnabled 0",
    "opciones.put_IsNonClientRegionSupportEnabled 1",
    "web.add_NavigationStarting",
    "web.add_NavigationCompleted",
    "web.add_NewWindowRequested",
    "web.add_PermissionRequested",
    "web.add_ProcessFailed",
    "controlador.add_AcceleratorKeyPressed",
    "controlador.put_RasterizationScale 1.000",
    "controlador.put_Bounds 720x480",
    "web.Navigate http://127.0.0.1:",
    NAVEGADA,
};

const std::vector<Escenario> ESCENARIOS = {
    {"arranque con el texto al 125 %",
     L"texto=1.25",
     {esperar(NAVEGADA), vista(720, 480, 1), CERRAR},
     "",
     OPCIONES,
     {"controlador.put_Bounds 0x0"},
     {},
     false},
    {"runtime antiguo",
     L"antiguo",
     {esperar(NAVEGADA), vista(720, 480, 1), CERRAR},
     "",
     {"opciones.put_IsStatusBarEnabled 0", "web.add_NavigationStarting", "controlador.put_Bounds 720x480", NAVEGADA},
     {"put_DefaultBackgroundColor", "put_RasterizationScale", "put_AreBrowserAcceleratorKeysEnabled",
      "add_BrowserProcessExited"},
     {"Aviso: este WebView2 es antiguo, le falta ICoreWebView2Controller2, ICoreWebView2Controller3, "
      "ICoreWebView2Controller4, ICoreWebView2Environment5, ICoreWebView2Settings3, ICoreWebView2Settings5, "
      "ICoreWebView2Settings6, ICoreWebView2Settings9"},
     false},
    {"creación que falla una vez",
     L"entorno_falla=1,controlador_falla=1",
     {esperar(NAVEGADA), CERRAR},
     "",
     {"entorno fallido", "crear_entorno", "entorno entregado", "controlador fallido", "controlador entregado",
      NAVEGADA},
     {},
     {},
     false},
    {"creación que falla siempre",
     L"entorno_falla=9",
     {},
     "no se pudo iniciar WebView2",
     {"crear_entorno", "entorno fallido", "crear_entorno", "entorno fallido"},
     {"entorno entregado"},
     {},
     false},
    {"runtime que rechaza la creación",
     L"rechazar",
     {},
     "no se pudo iniciar WebView2",
     {"crear_entorno", "crear_entorno"},
     {},
     {},
     false},
    {"entorno que llega tras cerrar",
     L"tardar_entorno=400",
     {esperar("crear_entorno"), OCULTA, CERRAR},
     "",
     {"entorno entregado", "entorno.add_BrowserProcessExited", "procesos terminados"},
     {"CreateCoreWebView2Controller"},
     {},
     false},
    {"controlador abortado al irse la ventana",
     L"tardar_controlador",
     {esperar("CreateCoreWebView2Controller"), OCULTA, CERRAR},
     "",
     {"controlador abortado", "procesos terminados"},
     {"controlador entregado"},
     {},
     false},
    {"el navegador cae con la página abierta",
     L"",
     {esperar(NAVEGADA), disparar("caida")},
     "el proceso de WebView2 terminó",
     {NAVEGADA, "controlador.Close", "procesos terminados"},
     {},
     {},
     false},
    {"la página no sale de su origen y Alt+F4 cierra",
     L"",
     {esperar(NAVEGADA), navegar("http://127.0.0.1:{puerto}/otra"), navegar("http://127.0.0.1:{puerto}0/"),
      navegar("http://127.0.0.1:{corto}/"), navegar("https://127.0.0.1:{puerto}/"),
      navegar("HTTP://127.0.0.1:{puerto}/"), navegar("http://localhost:{puerto}/"),
      navegar("http://LOCALHOST:{puerto}/"), navegar("http://127.0.0.1:{puerto}@ejemplo.invalid/"),
      navegar("http://yo@127.0.0.1:{puerto}/"), navegar("https://ejemplo.invalid/otra"),
      navegar("http://127.0.0.1:{puerto}"), disparar("ventana_nueva"), disparar("permiso"), esperar("permiso"),
      disparar("alt_f4")},
     "",
     {"navegacion http://127.0.0.1:{puerto}/otra seguida", "navegacion http://127.0.0.1:{puerto}0/ cancelada",
      "navegacion http://127.0.0.1:{corto}/ cancelada", "navegacion https://127.0.0.1:{puerto}/ cancelada",
      "navegacion HTTP://127.0.0.1:{puerto}/ cancelada", "navegacion http://localhost:{puerto}/ cancelada",
      "navegacion http://LOCALHOST:{puerto}/ cancelada",
      "navegacion http://127.0.0.1:{puerto}@ejemplo.invalid/ cancelada",
      "navegacion http://yo@127.0.0.1:{puerto}/ cancelada", "navegacion https://ejemplo.invalid/otra cancelada",
      "navegacion http://127.0.0.1:{puerto} seguida", "ventana nueva manejada", "permiso denegado", "alt_f4 manejada",
      "controlador.Close"},
     {},
     {},
     false},
    {"un guardia que no se registra",
     L"guardia_falla",
     {},
     "no se pudo vigilar la vista web (NavigationStarting)",
     {"web.add_NavigationStarting", "controlador.Close"},
     {"web.Navigate"},
     {},
     false},
    {"cambio de DPI, minimizar y restaurar",
     L"texto=1.5",
     {esperar(NAVEGADA), DPI_144, vista(720, 480, 1), MINIMIZAR, vista(720, 480, 0), RESTAURAR, vista(720, 480, 1),
      CERRAR},
     "",
     {"controlador.put_RasterizationScale 1.500", "controlador.put_Bounds 1080x720", "controlador.put_IsVisible 0",
      "controlador.put_IsVisible 1"},
     {"controlador.put_Bounds 0x0"},
     {},
     false},
    {"procesos que no sueltan la carpeta",
     L"retener",
     {esperar(NAVEGADA), CERRAR},
     "",
     {"controlador.Close"},
     {"procesos terminados"},
     {"Aviso: WebView2 no soltó a tiempo su carpeta de datos", "Aviso: la carpeta de datos de la ventana quedó en "},
     true},
};

// GoogleTest finds this by the type's namespace and uses it to name the scenario in its messages,
// where it would otherwise print the object's raw bytes.
void PrintTo(const Escenario& e, std::ostream* salida) { *salida << e.nombre; }

template <class F>
F funcion(HMODULE m, const char* nombre) {
    // F must match the export's real signature, since nothing checks it. The step through void*
    // avoids the compiler's warning about casting between unrelated function types.
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, nombre)));
}

// The stand-in as the shell loaded it, read through what it exports.
struct Falso {
    // Comes from GetModuleHandleW, which adds no reference, so it is good for as long as the shell
    // keeps the library loaded. The tests count on that after the run has ended, when they read
    // the record.
    HMODULE modulo = nullptr;
    std::string informe() const { return funcion<const char* (*)()>(modulo, "runtime_falso_informe")(); }
    int vivos() const { return funcion<int (*)()>(modulo, "runtime_falso_vivos")(); }
    void disparar(const std::string& que) const {
        funcion<void (*)(const char*)>(modulo, "runtime_falso_disparar")(que.c_str());
    }
    void soltar() const { funcion<void (*)()>(modulo, "runtime_falso_soltar")(); }
    std::array<double, 3> vista() const {
        double ancho = 0, alto = 0;
        // Begins at -1, which no scenario expects, so a value that was not filled in cannot pass
        // for hidden (0) or visible (1). It goes out as a double so that one array comparison
        // covers all three.
        int visible = -1;
        funcion<void (*)(double*, double*, int*)>(modulo, "runtime_falso_vista")(&ancho, &alto, &visible);
        return {ancho, alto, static_cast<double>(visible)};
    }
};

std::string bitacora_actual() {
    wchar_t temporal[MAX_PATH + 1];
    const std::wstring ruta = std::wstring(temporal, GetTempPathW(MAX_PATH + 1, temporal)) + L"tendora-setup.log";
    // Sharing for reading and writing lets the log be opened while the shell still has it open to
    // write. When the file does not exist the handle is empty and the answer is an empty text.
    tendora::win::ArchivoAbierto h(CreateFileW(ruta.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                               OPEN_EXISTING, 0, nullptr));
    std::string texto;
    char bloque[4096];
    DWORD leidos = 0;
    while (h && ReadFile(h.get(), bloque, sizeof bloque, &leidos, nullptr) && leidos > 0) texto.append(bloque, leidos);
    return texto;
}

std::size_t veces(const std::string& texto, const std::string& parte) {
    std::size_t n = 0;
    for (auto i = texto.find(parte); i != std::string::npos; i = texto.find(parte, i + 1)) ++n;
    return n;
}

// The data folder the stand-in was handed, from its record.
std::string carpeta_de_datos(const std::string& informe) {
    const std::string marca = "datos=";
    const auto inicio = informe.find(marca);
    if (inicio == std::string::npos) return {};
    // For "datos=C:\d" followed by a line break, the mark starts at 0 and the break is at 10, so
    // 10 - 0 - 6 gives the 4 characters of C:\d. Without a break the count is huge and substr
    // stops at the end of the text.
    return informe.substr(inicio + marca.size(), informe.find('\n', inicio) - inicio - marca.size());
}

// Takes the cleaning of registry and variables from Runtime, and adds the scenario as the test's
// parameter.
class Arranque : public Runtime, public ::testing::WithParamInterface<Escenario> {
protected:
    // The window is looked up again for each step, since it belongs to the run and may come and go
    // between steps. A failed ASSERT leaves just this function, so the caller has to ask
    // HasFatalFailure.
    void dar_paso(const Falso& falso, const Paso& paso) {
        HWND ventana = prueba::ventana_de_la_marcha();
        switch (paso.tipo) {
            case Paso::Esperar:
                ASSERT_TRUE(prueba::esperar([&] { return falso.informe().find(paso.dato) != std::string::npos; }))
                    << paso.dato << "\n"
                    << falso.informe();
                break;
            case Paso::Disparar: falso.disparar(paso.dato); break;
            case Paso::Dpi: {
                // Windows suggests the new window rectangle along with the new DPI. 144 is 1.5
                // times 96, so 720x480 becomes 1080x720, placed at 100,40.
                RECT sugerido{100, 40, 100 + 1080, 40 + 720};
                // Sent, not posted: the message carries a pointer to a local variable, which must
                // live until the window has handled it.
                SendMessageW(ventana, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&sugerido));
                break;
            }
            case Paso::Minimizar: ShowWindow(ventana, SW_MINIMIZE); break;
            case Paso::Restaurar: ShowWindow(ventana, SW_RESTORE); break;
            case Paso::Vista: {
                const std::array<double, 3> esperada{paso.ancho, paso.alto, static_cast<double>(paso.visible)};
                std::array<double, 3> vista{};
                // The run changes the view on its own thread, so the test polls. `vista` keeps the
                // last reading for the failure message.
                const bool igual = prueba::esperar([&] {
                    vista = falso.vista();
                    return vista == esperada;
                });
                EXPECT_TRUE(igual) << vista[0] << "x" << vista[1] << " visible " << vista[2] << "\n" << falso.informe();
                break;
            }
            case Paso::Oculta: EXPECT_FALSE(IsWindowVisible(ventana)) << "la ventana se mostró sin la vista"; break;
            // Posted so that the test does not wait for the closing; the end of the run is awaited
            // once all the steps are done.
            case Paso::Cerrar: PostMessageW(ventana, WM_CLOSE, 0, 0); break;
        }
    }
};

TEST_P(Arranque, SigueAlRuntime) {
    const Escenario& e = GetParam();
    const std::string carpeta = carpeta_version("121.0.2277.83", true);
    registrar(POR_USUARIO, CANAL_ESTABLE, carpeta);
    poner_variables({{L"RUNTIME_FALSO", e.runtime}});
    // The log outlives the runs and keeps earlier lines. Remembering its size lets the test look
    // at just what this run added.
    const std::size_t bitacora_antes = bitacora_actual().size();

    // ejecutar does not return until the run ends, so it needs its own thread. The async policy is
    // required: a deferred call would not begin until get(), and the wait for the library below
    // would never succeed.
    auto marcha = std::async(std::launch::async, [] {
        return marco::ejecutar(prueba::configuracion(), prueba::manejador_de_prueba(),
                               [](const marco::Aplicacion& app) {
                                   app.ventana("principal")->mostrar();
                                   app.ventana("principal")->enfocar();
                               });
    });
    Falso falso;
    const std::wstring dll = ancho(dll_de(carpeta));
    // The library is asked for by its full path, in a folder made for this test, so a copy loaded
    // by an earlier test in the same process is not mistaken for this one.
    ASSERT_TRUE(prueba::esperar([&] { return (falso.modulo = GetModuleHandleW(dll.c_str())) != nullptr; }));
    for (const Paso& paso : e.pasos) {
        dar_paso(falso, paso);
        // After a failed step nothing may be left to end the run, so the window is closed here;
        // otherwise the test would wait out its whole limit below.
        if (HasFatalFailure()) PostMessageW(prueba::ventana_de_la_marcha(), WM_CLOSE, 0, 0);
    }
    ASSERT_EQ(marcha.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    auto r = marcha.get();

    const std::string informe = falso.informe();
    if (e.fallo.empty()) {
        EXPECT_TRUE(r) << r.fallo().texto_completo() << "\n" << informe;
    } else {
        ASSERT_FALSE(r) << informe;
        EXPECT_EQ(r.fallo().texto_corto(), e.fallo) << r.fallo().texto_completo();
    }
    // Moves past each text found, so the list must appear in order. In "creación que falla
    // siempre", the second "crear_entorno" has to come after the first "entorno fallido". A
    // missing text leaves the position as it was, so the rest are still checked.
    std::size_t desde = 0;
    for (const auto& linea : e.presentes) {
        const auto hallada = informe.find(linea, desde);
        EXPECT_NE(hallada, std::string::npos) << "falta, o fuera de orden: " << linea << "\n" << informe;
        if (hallada != std::string::npos) desde = hallada + linea.size();
    }
    for (const auto& linea : e.ausentes) EXPECT_EQ(informe.find(linea), std::string::npos) << linea << "\n" << informe;
    // These two marks may not appear in any scenario's record, whatever its own lists say.
    EXPECT_EQ(informe.find("sin modelo"), std::string::npos) << informe;
    EXPECT_EQ(informe.find("TRAS CLOSE"), std::string::npos) << informe;
    // The shell must have released every runtime object by the time ejecutar returns, also in the
    // runs that end in a failure.
    EXPECT_EQ(falso.vivos(), 0) << "objetos del runtime sin soltar\n" << informe;

    const std::string avisos = bitacora_actual().substr(bitacora_antes);
    for (const auto& aviso : e.avisos) EXPECT_EQ(veces(avisos, aviso), 1u) << aviso << "\n" << avisos;
    if (!e.retiene) {
        EXPECT_EQ(avisos.find("no soltó a tiempo"), std::string::npos) << avisos;
    }

    const std::string datos = carpeta_de_datos(informe);
    if (e.retiene) {
        EXPECT_NE(GetFileAttributesW(ancho(datos).c_str()), INVALID_FILE_ATTRIBUTES) << datos;
        falso.soltar();
        ASSERT_TRUE(DeleteFileW(ancho(datos + "\\EBWebView\\lockfile").c_str()));
        RemoveDirectoryW(ancho(datos + "\\EBWebView").c_str());
        RemoveDirectoryW(ancho(datos).c_str());
    } else if (!datos.empty()) {
        EXPECT_EQ(GetFileAttributesW(ancho(datos).c_str()), INVALID_FILE_ATTRIBUTES) << "quedó " << datos;
    }
}

INSTANTIATE_TEST_SUITE_P(Escenarios, Arranque, ::testing::ValuesIn(ESCENARIOS),
                         [](const ::testing::TestParamInfo<Escenario>& info) {
                             std::string nombre;
                             for (char c : std::string(info.param.nombre)) {
                                 // GoogleTest allows only ASCII letters, digits and underscores in
                                 // these names, and each must be unique: "runtime antiguo" becomes
                                 // "runtimeantiguo". The cast matters because isalnum is undefined
                                 // for the negative values that accented bytes can have as char.
                                 if (std::isalnum(static_cast<unsigned char>(c))) nombre += c;
                             }
                             return nombre;
                         });

// The view's data folder is the run's own under the temporary folder, unless the variable
// names another, which is used and left alone. (The taskbar identity cannot be read back
// under Wine 8, whose shell only stubs it.)
TEST_F(Runtime, LaCarpetaDeDatosEsPropiaSalvoQueSeNombreOtra) {
    const std::string carpeta = carpeta_version("121.0.2277.83", true);
    registrar(POR_USUARIO, CANAL_ESTABLE, carpeta);
    const std::string ajena = prueba::carpeta_nueva();
    poner_variables({{L"WEBVIEW2_USER_DATA_FOLDER", ancho(ajena).c_str()}});
    auto marcha = std::async(std::launch::async, [] {
        return marco::ejecutar(prueba::configuracion(), prueba::manejador_de_prueba(),
                               [](const marco::Aplicacion& app) { app.ventana("principal")->mostrar(); });
    });
    Falso falso;
    const std::wstring dll = ancho(dll_de(carpeta));
    ASSERT_TRUE(prueba::esperar([&] { return (falso.modulo = GetModuleHandleW(dll.c_str())) != nullptr; }));
    // Closing before the navigation could end the run before the folder had been put to use.
    ASSERT_TRUE(prueba::esperar([&] { return falso.informe().find(NAVEGADA) != std::string::npos; }));
    EXPECT_TRUE(IsWindowVisible(prueba::ventana_de_la_marcha()));
    PostMessageW(prueba::ventana_de_la_marcha(), WM_CLOSE, 0, 0);
    auto r = marcha.get();
    ASSERT_TRUE(r) << r.fallo().texto_completo();
    EXPECT_EQ(carpeta_de_datos(falso.informe()), ajena);
    // The run deletes the folder it makes for itself, but one named by the variable must still
    // exist afterwards.
    EXPECT_NE(GetFileAttributesW(ancho(ajena).c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Runtime, UnaPaginaQueNoCargaATiempoEsUnFallo) {
    registrar(POR_USUARIO, CANAL_ESTABLE, carpeta_version("121.0.2277.83", true));
    poner_variables({{L"RUNTIME_FALSO", L"callar"}});
    auto c = prueba::configuracion();
    // A short limit keeps the test quick, and it is the figure the failure's text must quote.
    c.ventana.plazo_carga = std::chrono::seconds(1);
    // Called on the test's own thread: no step is needed, as the run must end by itself when the
    // limit passes.
    auto r = marco::ejecutar(c, prueba::manejador_de_prueba(), nullptr);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.fallo().texto_completo(), "la página del instalador no cargó en 1 s");
}

}  // namespace

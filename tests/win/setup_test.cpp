// The built installer as its callers see it: command lines, exit codes, standard output,
// standard error, the log, the message box, and the icon it carries.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "banco.hpp"
#include "cuenta/cuenta.hpp"
#include "win/texto_win.hpp"

using tendora::win::ancho;
using tendora::win::estrecho;

namespace {

const std::string GUIONES(47, '-');
const std::string TITULO = "Tendora 1.0.0 -- instalador";
const std::string WEBVIEW2_AUSENTE = "WebView2: AUSENTE (el POS no abrirá hasta instalarlo)";
const std::string AVISO_WEBVIEW2 = "AVISO: falta WebView2. Tendora no abrira hasta instalarlo.";

std::string lineas(const std::vector<std::string>& ls, const char* fin) {
    std::string texto;
    for (const auto& l : ls) texto += l + fin;
    return texto;
}

// Standard output gets LF line ends; the log gets the same lines with CRLF.
void espera_lineas(const banco::Ejecucion& e, const std::vector<std::string>& esperadas) {
    EXPECT_EQ(e.salida, lineas(esperadas, "\n"));
    EXPECT_EQ(e.log, lineas(esperadas, "\r\n"));
}

std::wstring linea(const std::wstring& argumentos) { return L"\"" + banco::ruta_setup() + L"\" " + argumentos; }

// The rules read these; fixing them keeps the expected texts independent of the prefix.
banco::Entorno entorno_fijo(const std::string& local) {
    return {{L"LOCALAPPDATA", ancho(local)},
            {L"ProgramFiles", L"C:\\Program Files"},
            {L"ProgramFiles(x86)", L"C:\\Program Files (x86)"},
            {L"ProgramW6432", L"C:\\Program Files"},
            {L"WINDIR", L"C:\\windows"}};
}

class Instalador : public ::testing::Test {
protected:
    // Neither an earlier install nor the runtime, unless a test registers them.
    banco::GuardiaClave desinstalacion{HKEY_CURRENT_USER, banco::CLAVE_DESINSTALACION};
    banco::GuardiaClave webview2{HKEY_CURRENT_USER, banco::CLAVE_WEBVIEW2};
};

TEST_F(Instalador, PedirDesinstalarSeRechazaConCodigo2) {
    for (const wchar_t* opciones : {L"/U", L"/UNINSTALL", L"/S /U", L"-uninstall /S", L"/S /SIMULACION --u"}) {
        SCOPED_TRACE(estrecho(opciones));
        auto e = banco::ejecutar(linea(opciones));
        EXPECT_EQ(e.codigo, 2u);
        espera_lineas(e, {GUIONES, TITULO,
                          "Este ejecutable solo instala. Para desinstalar usa uninstall.exe de la carpeta de "
                          "instalacion."});
    }
}

// A fleet tool deploying in the machine's context: a service account's run, silent or not,
// leaves its refusal in its log and nothing else anywhere, and ends with a code of its own
// (ERROR_INSTALL_PACKAGE_REJECTED); a person's account installs as before.
TEST_F(Instalador, UnaCuentaDeServicioSeRechazaSinEscribirNadaConCodigo1625) {
    const std::wstring exe = banco::ruta_windows(TENDORA_SETUP_CUENTA_EXE);
    const std::string local = banco::carpeta_nueva();
    const std::string t = local + "\\t";
    struct Caso {
        const wchar_t* sid;
        const char* cuenta;
    };
    for (const Caso& caso :
         {Caso{L"S-1-5-18", "SYSTEM"}, Caso{L"S-1-5-19", "LOCAL SERVICE"}, Caso{L"S-1-5-20", "NETWORK SERVICE"}}) {
        for (const wchar_t* modo : {L"/S", L"/P /R", L""}) {
            SCOPED_TRACE(estrecho(caso.sid) + " " + estrecho(modo));
            banco::Entorno entorno = entorno_fijo(local);
            entorno[L"TENDORA_PRUEBA_SID"] = caso.sid;
            auto e = banco::ejecutar(L"\"" + exe + L"\" " + modo + L" /D=" + ancho(t), entorno, exe);
            EXPECT_EQ(e.codigo, 1625u);
            espera_lineas(e, {GUIONES, TITULO,
                              "ERROR: este instalador se está ejecutando como " + std::string(caso.cuenta) +
                                  ", una cuenta de servicio sin perfil de usuario, y Tendora se instala para un "
                                  "usuario: no se instaló nada. Despliégalo en el contexto del usuario (en Intune, "
                                  "comportamiento de instalación \"Usuario\")."});
            EXPECT_EQ(GetFileAttributesW(ancho(t).c_str()), INVALID_FILE_ATTRIBUTES);
            EXPECT_EQ(banco::valor_desinstalacion(L"DisplayName"), "");
        }
    }
    banco::Entorno persona = entorno_fijo(local);
    persona[L"TENDORA_PRUEBA_SID"] = L"S-1-5-21-3623811015-3361044348-30300820-1013";
    auto e = banco::ejecutar(L"\"" + exe + L"\" /S /D=" + ancho(t), persona, exe);
    EXPECT_EQ(e.codigo, 0u) << e.salida;
    EXPECT_EQ(banco::valor_desinstalacion(L"InstallLocation"), "\"" + t + "\"");
}

// The token's own answer: Wine runs every process as a person's account.
TEST(Cuenta, ElTokenDeEsteProcesoEsElDeUnaPersona) {
    const auto sid = tendora::sid_del_proceso();
    ASSERT_TRUE(sid);
    EXPECT_EQ(sid->rfind("S-1-5-21-", 0), 0u) << *sid;
    EXPECT_FALSE(tendora::cuenta_de_servicio(*sid));
}

TEST_F(Instalador, LaSimulacionSilenciosaInformaSinEscribir) {
    const std::string base = banco::carpeta_nueva();
    struct Caso {
        std::wstring argumentos;
        std::string carpeta;
    };
    const std::vector<Caso> casos = {
        {L"/S /SIMULACION /D=" + ancho(base) + L"\\uno", base + "\\uno"},
        {L"-p --dry-run /D=" + ancho(base) + L"\\dos", base + "\\dos"},
        // R has nothing to restart in a dry run.
        {L"/S /R /SIMULACION -x /D=" + ancho(base) + L"\\tres", base + "\\tres"},
        // Unquoted blanks are rejoined with one space; the later /S belongs to the folder,
        // which is reported in its full form ("/" a separator like "\\").
        {L"/S /DRY-RUN /D=" + ancho(base) + L"\\mi   carpeta /S", base + "\\mi carpeta \\S"},
        // Quotes group and are removed; a quote escaped by a backslash is literal.
        {L"/S /SIMULACION \"/D=" + ancho(base) + L"\\con  \\\"comi\\\"llas\"", base + "\\con  \"comi\"llas"},
        {L"/s /simulacion /d=\"" + ancho(base) + L"\\José Ñandú\"", base + "\\José Ñandú"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(estrecho(caso.argumentos));
        auto e = banco::ejecutar(linea(caso.argumentos), entorno_fijo(base));
        EXPECT_EQ(e.codigo, 0u);
        espera_lineas(e, {GUIONES, TITULO, "Carpeta de instalación: " + caso.carpeta, WEBVIEW2_AUSENTE,
                          "SIMULACIÓN: no se escribió nada.", "Listo.", "Carpeta  : " + caso.carpeta, "Archivos : 0",
                          "Quitados : 0", AVISO_WEBVIEW2});
        EXPECT_EQ(GetFileAttributesW(ancho(caso.carpeta).c_str()), INVALID_FILE_ATTRIBUTES);
    }
}

TEST_F(Instalador, LaSimulacionSinCarpetaProponeLaDePorDefectoOLaAnterior) {
    const std::string local = banco::carpeta_nueva();
    auto e = banco::ejecutar(linea(L"/S /SIMULACION"), entorno_fijo(local));
    EXPECT_EQ(e.codigo, 0u);
    EXPECT_NE(e.salida.find("\nCarpeta de instalación: " + local + "\\Tendora\n"), std::string::npos) << e.salida;

    const std::string previa = banco::carpeta_nueva();
    banco::crear_archivo(previa + "\\Tendora.exe");
    desinstalacion.escribir_texto(L"InstallLocation", L"\"" + ancho(previa) + L"\"");
    e = banco::ejecutar(linea(L"/S /SIMULACION"), entorno_fijo(local));
    EXPECT_EQ(e.codigo, 0u);
    EXPECT_NE(e.salida.find("\nCarpeta de instalación: " + previa + "\n"), std::string::npos) << e.salida;
}

TEST_F(Instalador, ConWebView2PresenteNoHayAviso) {
    webview2.escribir_texto(L"pv", L"120.0.2210.91");
    const std::string base = banco::carpeta_nueva();
    auto e = banco::ejecutar(linea(L"/S /SIMULACION /D=" + ancho(base) + L"\\t"), entorno_fijo(base));
    EXPECT_EQ(e.codigo, 0u);
    espera_lineas(e, {GUIONES, TITULO, "Carpeta de instalación: " + base + "\\t", "WebView2: presente",
                      "SIMULACIÓN: no se escribió nada.", "Listo.", "Carpeta  : " + base + "\\t", "Archivos : 0",
                      "Quitados : 0"});
}

TEST_F(Instalador, UnaCarpetaRechazadaTerminaConLineaDeErrorYCodigo1) {
    const std::string local = banco::carpeta_nueva();
    struct Caso {
        std::wstring carpeta;
        std::string error;
    };
    const std::vector<Caso> casos = {
        {L"C:\\Program Files\\Tendora",
         "no se puede instalar dentro de \"Archivos de programa\" sin permisos de administrador. Elige una carpeta "
         "dentro de tu usuario, por ejemplo " +
             local + "\\Tendora"},
        {L"C:\\windows\\Tendora", "no se puede instalar dentro de la carpeta de Windows"},
        {L"D:\\", "elige una subcarpeta, no la raíz de un disco (ej. D:\\Tendora)"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(estrecho(caso.carpeta));
        for (const wchar_t* modo : {L"/S /SIMULACION", L"/S"}) {
            auto e = banco::ejecutar(linea(std::wstring(modo) + L" /D=" + caso.carpeta), entorno_fijo(local));
            EXPECT_EQ(e.codigo, 1u);
            espera_lineas(
                e, {GUIONES, TITULO, "Carpeta de instalación: " + estrecho(caso.carpeta), "ERROR: " + caso.error});
        }
    }
}

TEST_F(Instalador, SinLocalAppDataLaEjecucionSeDetiene) {
    banco::Entorno entorno = entorno_fijo("x");
    entorno[L"LOCALAPPDATA"] = std::nullopt;
    auto e = banco::ejecutar(linea(L"/S /SIMULACION"), entorno);
    EXPECT_EQ(e.codigo, 1u);
    espera_lineas(e, {GUIONES, TITULO, "ERROR: la variable de entorno %LOCALAPPDATA% no está definida"});
}

TEST_F(Instalador, LaBitacoraAcumulaEjecucionesYAguantaUnTemporalInescribible) {
    const std::string base = banco::carpeta_nueva();
    const std::string temporal = banco::carpeta_nueva();
    banco::Entorno entorno = entorno_fijo(base);
    entorno[L"TMP"] = entorno[L"TEMP"] = ancho(temporal);
    auto primera = banco::ejecutar(linea(L"/U"), entorno);
    auto segunda = banco::ejecutar(linea(L"/UNINSTALL"), entorno);
    EXPECT_EQ(segunda.log.substr(0, 2), GUIONES.substr(0, 2));  // no byte-order mark
    EXPECT_EQ(segunda.log, primera.log + primera.log);

    // The temporary folder names a file: no log at all, every line still on standard output.
    const std::string archivo = banco::carpeta_nueva() + "\\no-soy-carpeta";
    banco::crear_archivo(archivo);
    entorno[L"TMP"] = entorno[L"TEMP"] = ancho(archivo);
    auto sin_log = banco::ejecutar(linea(L"/S /SIMULACION /D=" + ancho(base) + L"\\t"), entorno);
    EXPECT_EQ(sin_log.codigo, 0u);
    EXPECT_NE(sin_log.salida.find("SIMULACIÓN: no se escribió nada.\nListo.\n"), std::string::npos) << sin_log.salida;
    EXPECT_EQ(banco::leer_archivo(archivo), "");
}

// The box the installer shows, once shown (its controls exist by then); Wine can take
// seconds to build its first dialog late in a long session.
HWND caja_de(banco::Proceso& proceso) {
    HWND caja = nullptr;
    for (int i = 0; i < 900 && (caja == nullptr || !IsWindowVisible(caja)); ++i) {
        Sleep(50);
        caja = banco::ventana_de(proceso, L"#32770");
    }
    return caja;
}

// Text of the message box's static controls and whether it shows an icon.
struct Caja {
    std::wstring texto;
    bool icono = false;
};

BOOL CALLBACK leer_hijo(HWND hijo, LPARAM contexto) {
    auto* caja = reinterpret_cast<Caja*>(contexto);
    wchar_t clase[64] = {};
    GetClassNameW(hijo, clase, 64);
    if (std::wstring_view(clase) != L"Static") return TRUE;
    if ((GetWindowLongW(hijo, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        caja->icono = true;
    } else {
        wchar_t texto[1024] = {};
        GetWindowTextW(hijo, texto, 1024);
        if (texto[0] != L'\0') caja->texto = texto;
    }
    return TRUE;
}

TEST_F(Instalador, LaVentanaSinRuntimeLoExplicaEnUnaCajaDeMensaje) {
    auto proceso = banco::iniciar(linea(L""));
    HWND caja = caja_de(proceso);
    ASSERT_NE(caja, nullptr) << "no apareció la caja de mensaje (¿hay DISPLAY?)";
    wchar_t titulo[64] = {};
    GetWindowTextW(caja, titulo, 64);
    EXPECT_EQ(std::wstring(titulo), L"Tendora");
    Caja leida;
    EnumChildWindows(caja, leer_hijo, reinterpret_cast<LPARAM>(&leida));
    EXPECT_TRUE(leida.icono);
    const std::string texto = estrecho(leida.texto);
    EXPECT_EQ(texto.rfind("Falta un componente de Windows (WebView2) necesario para instalar Tendora.\r\n\r\n"
                          "Se instala gratis desde Microsoft y toma menos de un minuto:\r\nhttps://",
                          0),
              0u)
        << texto;
    EXPECT_NE(texto.find("/microsoft-edge/webview2/\r\n\r\nUna vez instalado, vuelve a ejecutar este instalador."),
              std::string::npos)
        << texto;
    EXPECT_EQ(texto.back(), '.');
    PostMessageW(caja, WM_COMMAND, IDOK, 0);
    auto e = banco::esperar(proceso, 10000);
    EXPECT_EQ(e.codigo, 1u);
    espera_lineas(e, {GUIONES, TITULO, "ERROR: falta WebView2, no se puede mostrar la ventana del instalador."});
}

// Registered but not loadable: to the user this is a runtime to install or repair, as
// when it is missing; the reason goes to the log and into the box.
TEST_F(Instalador, LaVentanaConUnRuntimeQueNoCargaPideRepararlo) {
    webview2.escribir_texto(L"pv", L"120.0.2210.91");
    banco::GuardiaClave carpeta_runtime{HKEY_CURRENT_USER, banco::CLAVE_ESTADO_WEBVIEW2};
    carpeta_runtime.escribir_texto(L"EBWebView", L"C:\\no-existe\\120.0.2210.91");
    auto proceso = banco::iniciar(linea(L"/R /NS /D=C:\\x /S"));  // D= swallows the /S: window mode
    HWND caja = caja_de(proceso);
    ASSERT_NE(caja, nullptr) << "no apareció la caja de mensaje (¿hay DISPLAY?)";
    Caja leida;
    EnumChildWindows(caja, leer_hijo, reinterpret_cast<LPARAM>(&leida));
    EXPECT_TRUE(leida.icono);
    const std::string motivo =
        "ningún WebView2 registrado se puede usar "
        "(C:\\no-existe\\120.0.2210.91\\EBWebView\\x64\\EmbeddedBrowserWebView.dll no existe)";
    const std::string texto = estrecho(leida.texto);
    EXPECT_EQ(texto.rfind("WebView2, un componente de Windows necesario para instalar Tendora, está dañado o "
                          "incompleto.\r\n\r\nSe instala o repara gratis desde Microsoft:\r\nhttps://",
                          0),
              0u)
        << texto;
    EXPECT_NE(texto.find("/microsoft-edge/webview2/\r\n\r\nUna vez reparado, vuelve a ejecutar este instalador."
                         "\r\n\r\nDetalle: " +
                         motivo),
              std::string::npos)
        << texto;
    PostMessageW(caja, WM_COMMAND, IDOK, 0);
    auto e = banco::esperar(proceso, 10000);
    EXPECT_EQ(e.codigo, 1u);
    espera_lineas(e, {GUIONES, TITULO, "ERROR: WebView2 está instalado pero no se puede usar: " + motivo});
}

// A runtime that loads but cannot make the view (the stand-in runtime refusing): the
// window cannot start, and a double click would show nothing, so the reason goes to the
// log, to standard error and to a message box.
TEST_F(Instalador, LaVentanaQueNoArrancaLoExplicaYTerminaCon101) {
    webview2.escribir_texto(L"pv", L"120.0.2210.91");
    const std::string version = banco::carpeta_nueva() + "\\120.0.2210.91";
    for (const char* carpeta : {"", "\\EBWebView", "\\EBWebView\\x64"}) {
        CreateDirectoryW(ancho(version + carpeta).c_str(), nullptr);
    }
    ASSERT_TRUE(CopyFileW(banco::ruta_windows(TENDORA_RUNTIME_FALSO).c_str(),
                          ancho(version + "\\EBWebView\\x64\\EmbeddedBrowserWebView.dll").c_str(), FALSE));
    banco::GuardiaClave carpeta_runtime{HKEY_CURRENT_USER, banco::CLAVE_ESTADO_WEBVIEW2};
    carpeta_runtime.escribir_texto(L"EBWebView", ancho(version));
    auto proceso = banco::iniciar(linea(L""), {{L"RUNTIME_FALSO", L"rechazar"}});
    HWND caja = caja_de(proceso);
    ASSERT_NE(caja, nullptr) << "no apareció la caja de mensaje (¿hay DISPLAY?)";
    Caja leida;
    EnumChildWindows(caja, leer_hijo, reinterpret_cast<LPARAM>(&leida));
    EXPECT_TRUE(leida.icono);
    const std::string motivo = "no se pudo iniciar WebView2: ";
    const std::string texto = estrecho(leida.texto);
    EXPECT_EQ(texto.rfind("No se pudo abrir la ventana del instalador de Tendora.\r\n\r\n" + motivo, 0), 0u) << texto;
    EXPECT_NE(texto.find("(0x80004005)\r\n\r\nPara instalar sin ventana, ejecuta este instalador con la opción /S."),
              std::string::npos)
        << texto;
    PostMessageW(caja, WM_COMMAND, IDOK, 0);
    auto e = banco::esperar(proceso, 10000);
    EXPECT_EQ(e.codigo, 101u);
    ASSERT_EQ(e.log.rfind(
                  GUIONES + "\r\n" + TITULO + "\r\nERROR: no se pudo iniciar la ventana del instalador: " + motivo, 0),
              0u)
        << e.log;
    EXPECT_EQ(e.error.rfind("no se pudo iniciar la ventana del instalador: " + motivo, 0), 0u) << e.error;
}

BOOL CALLBACK anotar_grupo(HMODULE, LPCWSTR, LPWSTR nombre, LONG_PTR grupos) {
    // A numeric name is its own value; a textual one only lives during the callback.
    if (IS_INTRESOURCE(nombre)) reinterpret_cast<std::vector<LPWSTR>*>(grupos)->push_back(nombre);
    return TRUE;
}

// Explorer shows the exe's first icon group; Windows picks each size from it, and an image
// of fewer bits than 32 would lose the logo's soft edges.
TEST_F(Instalador, LlevaUnGrupoDeIconosDeSieteTamanosA32Bits) {
    const tendora::win::Modulo modulo(LoadLibraryExW(banco::ruta_setup().c_str(), nullptr,
                                                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_TRUE(modulo);
    std::vector<LPWSTR> grupos;
    EnumResourceNamesW(modulo.get(), RT_GROUP_ICON, anotar_grupo, reinterpret_cast<LONG_PTR>(&grupos));
    ASSERT_EQ(grupos.size(), 1u) << "se esperaba un solo grupo, con nombre numérico";
    HRSRC recurso = FindResourceW(modulo.get(), grupos[0], RT_GROUP_ICON);
    ASSERT_NE(recurso, nullptr);
    auto* grupo = static_cast<std::uint8_t*>(LockResource(LoadResource(modulo.get(), recurso)));
    const DWORD largo = SizeofResource(modulo.get(), recurso);
    ASSERT_GE(largo, 6u);
    const auto leer16 = [&](std::size_t i) { return grupo[i] | grupo[i + 1] << 8; };
    EXPECT_EQ(leer16(2), 1);  // icons, not cursors
    const int imagenes = leer16(4);
    // Each entry: width, height, colours, reserved, planes, bits, bytes (4), id (2).
    ASSERT_EQ(largo, 6u + 14u * imagenes);
    std::vector<int> lados;
    WORD id_16 = 0;
    for (int i = 0; i < imagenes; ++i) {
        const std::uint8_t* e = grupo + 6 + 14 * i;
        const int lado = e[0] == 0 ? 256 : e[0];
        SCOPED_TRACE(lado);
        EXPECT_EQ(e[1], e[0]);
        EXPECT_EQ(leer16(6 + 14 * i + 6), 32);
        const WORD id = static_cast<WORD>(leer16(6 + 14 * i + 12));
        HRSRC imagen = FindResourceW(modulo.get(), MAKEINTRESOURCEW(id), RT_ICON);
        ASSERT_NE(imagen, nullptr);
        // Each image (a PNG) is read by the system itself, at the size it holds.
        const tendora::win::Icono icono(
            CreateIconFromResourceEx(static_cast<PBYTE>(LockResource(LoadResource(modulo.get(), imagen))),
                                     SizeofResource(modulo.get(), imagen), TRUE, 0x00030000, 0, 0, LR_DEFAULTCOLOR));
        ASSERT_TRUE(icono) << GetLastError();
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icono.get(), &info));
        const tendora::win::Mapa color(info.hbmColor);
        const tendora::win::Mapa mascara(info.hbmMask);
        BITMAP mapa{};
        ASSERT_NE(GetObjectW(color.get(), sizeof mapa, &mapa), 0);
        EXPECT_EQ(mapa.bmWidth, lado);
        EXPECT_EQ(mapa.bmHeight, lado);
        EXPECT_EQ(mapa.bmBitsPixel, 32);
        if (lado == 16) id_16 = id;
        lados.push_back(lado);
    }
    EXPECT_EQ(lados, (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));
    // The system picks the 16-pixel image itself rather than scaling another one.
    EXPECT_EQ(LookupIconIdFromDirectoryEx(grupo, TRUE, 16, 16, LR_DEFAULTCOLOR), id_16);
    const tendora::win::Icono icono(
        static_cast<HICON>(LoadImageW(modulo.get(), grupos[0], IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR)));
    EXPECT_TRUE(icono) << GetLastError();
}

}  // namespace

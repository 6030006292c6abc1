#include "entrada.hpp"

#include <windows.h>

#include <string>

#include "activos.hpp"
#include "bitacora/bitacora.hpp"
#include "instalar/instalar.hpp"
#include "lanzador/lanzador.hpp"
#include "producto/producto.hpp"
#include "puente.hpp"
#include "turno/turno.hpp"
#include "webview2/webview2.hpp"
#include "win/texto_win.hpp"

namespace tendora {
namespace {

constexpr int SALIDA_BIEN = 0;
constexpr int SALIDA_FALLO = 1;
constexpr int SALIDA_DESINSTALAR = 2;
constexpr int SALIDA_SIN_VENTANA = 101;
// Windows' own installer codes, which fleet tools already know: they retry 1618
// (ERROR_INSTALL_ALREADY_RUNNING) by themselves, and report 1625
// (ERROR_INSTALL_PACKAGE_REJECTED) as refused without retrying it.
constexpr int SALIDA_OTRO_INSTALADOR = 1618;
constexpr int SALIDA_CUENTA_DE_SERVICIO = 1625;
// A newer version installed: ERROR_PRODUCT_VERSION, the code Windows' own installer refuses
// a downgrade with, mapped as such in the winget manifest.
constexpr int SALIDA_VERSION_ANTERIOR = static_cast<int>(CODIGO_VERSION_ANTERIOR);

void escribir_cabecera() {
    bitacora(std::string(47, '-'));
    bitacora("Tendora " + std::string(VERSION_PRODUCTO) + " -- instalador");
}

int rechazar_desinstalacion() {
    // "instalacion" without its accent, as callers match it.
    bitacora("Este ejecutable solo instala. Para desinstalar usa " + std::string(DESINSTALADOR) +
             " de la carpeta de instalacion.");
    return SALIDA_DESINSTALAR;
}

// A fleet tool deploying in the machine's context: the install would land in a profile that
// nobody logs on to, so nothing is done but this line in the log (which, for these
// accounts, lives in the system's temporary folder, not in any user's).
int rechazar_cuenta_de_servicio(std::string_view cuenta) {
    bitacora("ERROR: este instalador se está ejecutando como " + std::string(cuenta) +
             ", una cuenta de servicio sin perfil de usuario, y Tendora se instala para un usuario: no se "
             "instaló nada. Despliégalo en el contexto del usuario (en Intune, comportamiento de instalación "
             "\"Usuario\").");
    return SALIDA_CUENTA_DE_SERVICIO;
}

int instalar_en_silencio(const Argumentos& argumentos) {
    auto resultado = instalar(argumentos, [](std::string_view) {});
    if (!resultado) {
        bitacora("ERROR: " + resultado.fallo().texto_completo());
        return resultado.fallo().codigo() == CODIGO_VERSION_ANTERIOR ? SALIDA_VERSION_ANTERIOR : SALIDA_FALLO;
    }
    const Informe& informe = resultado.valor();
    // The silent report's lines are matched by callers word for word: "abrira" without its
    // accent and "..." as three full stops are part of them.
    bitacora("Listo.");
    bitacora("Carpeta  : " + informe.carpeta);
    bitacora("Archivos : " + std::to_string(informe.archivos));
    bitacora("Quitados : " + std::to_string(informe.quitados));
    if (!informe.webview2) bitacora("AVISO: falta WebView2. Tendora no abrira hasta instalarlo.");
    if (argumentos.reiniciar && !argumentos.simulacion) {
        bitacora("Reiniciando Tendora...");
        (void)lanzar_app(informe.carpeta, argumentos.otros);  // a failed restart is not the install's failure
    }
    return SALIDA_BIEN;
}

int mostrar_falta_webview2() {
    bitacora("ERROR: falta WebView2, no se puede mostrar la ventana del instalador.");
    const std::string texto =
        "Falta un componente de Windows (WebView2) necesario para instalar Tendora.\r\n"
        "\r\n"
        "Se instala gratis desde Microsoft y toma menos de un minuto:\r\n" TENDORA_URL_WEBVIEW2
        "\r\n"
        "\r\n"
        "Una vez instalado, vuelve a ejecutar este instalador.";
    MessageBoxW(nullptr, win::ancho(texto).c_str(), L"Tendora", MB_OK | MB_ICONWARNING);
    return SALIDA_FALLO;
}

// Registered but not loadable (a broken update, a removed folder): the user's remedy is the
// same as for a missing runtime, so this is told the same way and ends with the same code.
int mostrar_webview2_inservible(const Fallo& fallo) {
    bitacora("ERROR: WebView2 está instalado pero no se puede usar: " + fallo.texto_completo());
    const std::string texto =
        "WebView2, un componente de Windows necesario para instalar Tendora, está dañado o incompleto.\r\n"
        "\r\n"
        "Se instala o repara gratis desde Microsoft:\r\n" TENDORA_URL_WEBVIEW2
        "\r\n"
        "\r\n"
        "Una vez reparado, vuelve a ejecutar este instalador.\r\n"
        "\r\n"
        "Detalle: " +
        fallo.texto_completo();
    MessageBoxW(nullptr, win::ancho(texto).c_str(), L"Tendora", MB_OK | MB_ICONWARNING);
    return SALIDA_FALLO;
}

void escribir_error_estandar(std::string_view texto) {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
    std::string linea(texto);
    linea += '\n';
    DWORD escritos = 0;
    WriteFile(error, linea.data(), static_cast<DWORD>(linea.size()), &escritos, nullptr);
}

marco::Configuracion configuracion() {
    marco::Configuracion c;
    c.identificador = std::string(IDENTIFICADOR_INSTALADOR);
    c.ventana.titulo = "Tendora — instalador";
    // The shell adds connect-src with its own origin, which the page's calls go to.
    c.politica = "default-src 'self'; style-src 'self'; font-src 'self'; img-src 'self' data:";
    c.hash_script = std::string(activos::hash_script());
    c.activos = activos::todos();
    c.icono = activos::icono_ventana();
    return c;
}

// Shows the window, which is created hidden, and gives it the focus; a missing window or
// a failed call is not an error.
void al_iniciar(const marco::Aplicacion& app) {
    if (auto ventana = app.ventana("principal")) {
        ventana->mostrar();
        ventana->enfocar();
    }
}

// A double click shows nothing else, so the reason also goes to a message box, with the way
// around it.
int mostrar_fallo_ventana(const Fallo& fallo) {
    const std::string motivo = "no se pudo iniciar la ventana del instalador: " + fallo.texto_completo();
    bitacora("ERROR: " + motivo);
    escribir_error_estandar(motivo);
    const std::string texto = "No se pudo abrir la ventana del instalador de Tendora.\r\n\r\n" +
                              fallo.texto_completo() +
                              "\r\n\r\nPara instalar sin ventana, ejecuta este instalador con la opción /S.";
    MessageBoxW(nullptr, win::ancho(texto).c_str(), L"Tendora", MB_OK | MB_ICONERROR);
    return SALIDA_SIN_VENTANA;
}

int abrir_ventana() {
    if (!webview2_instalado()) return mostrar_falta_webview2();
    if (auto utilizable = marco::runtime_utilizable(); !utilizable)
        return mostrar_webview2_inservible(utilizable.fallo());
    auto resultado = marco::ejecutar(configuracion(), puente::manejar, al_iniciar);
    if (!resultado) return mostrar_fallo_ventana(resultado.fallo());
    return resultado.valor();
}

}  // namespace

Modo elegir_modo(const Argumentos& argumentos) noexcept {
    if (argumentos.desinstalar) return Modo::Desinstalar;
    if (argumentos.silencioso || argumentos.pasivo) return Modo::Silencioso;
    return Modo::Ventana;
}

int ejecutar(ConsultaCuenta sid_propio) noexcept {
    return sin_excepciones("instalador", SALIDA_FALLO, [sid_propio] {
        const Argumentos argumentos = leer_argumentos();
        escribir_cabecera();
        const Modo modo = elegir_modo(argumentos);
        if (modo == Modo::Desinstalar) return rechazar_desinstalacion();
        // A token that cannot be read is no reason to refuse a person's install.
        if (const auto sid = sid_propio()) {
            if (const auto cuenta = cuenta_de_servicio(*sid)) return rechazar_cuenta_de_servicio(*cuenta);
        }
        // Held until the process ends, window or silent: two installers never write at once.
        auto turno = esperar_turno();
        if (!turno) {
            bitacora("ERROR: " + turno.fallo().texto_completo());
            return SALIDA_FALLO;
        }
        if (!turno.valor()) {
            bitacora("ERROR: ya hay otro instalador de Tendora en marcha; espera a que termine y vuelve a intentarlo");
            return SALIDA_OTRO_INSTALADOR;
        }
        return modo == Modo::Silencioso ? instalar_en_silencio(argumentos) : abrir_ventana();
    });
}

}  // namespace tendora

#include "entrada.hpp"

#include <windows.h>

#include <string>
#include <vector>

#include "args/args.hpp"
#include "bitacora/bitacora.hpp"
#include "copia.hpp"
#include "desinstalar/desinstalar.hpp"
#include "rutas/sistema.hpp"
#include "producto/producto.hpp"
#include "turno/turno.hpp"
#include "win/texto_win.hpp"

namespace tendora {
namespace {

constexpr int SALIDA_BIEN = 0;
constexpr int SALIDA_FALLO = 1;
constexpr int SALIDA_NO = 2;
// Windows' ERROR_INSTALL_ALREADY_RUNNING, as the installer ends with: fleet tools retry it.
constexpr int SALIDA_OTRO_EN_MARCHA = 1618;

bool sin_preguntas(const Argumentos& a) { return a.silencioso || a.pasivo; }

int caja(const std::string& texto, UINT estilo) {
    return MessageBoxW(nullptr, win::ancho(texto).c_str(), L"Tendora", estilo);
}

// The log gets the failure even in quiet runs, where no box appears.
int fallar(const Fallo& fallo, bool preguntar) {
    bitacora("ERROR: " + fallo.texto_completo());
    if (preguntar) caja("No se pudo desinstalar Tendora: " + fallo.texto_completo(), MB_OK | MB_ICONERROR);
    return SALIDA_FALLO;
}

// Business data goes only when asked for on the command line, and a person is asked once
// more, with "No" as the default.
bool confirmar_datos(bool pedido) {
    if (!pedido) return false;
    // A failed lookup only drops the path from the question; it does not stop the uninstall.
    auto datos = carpeta_datos_negocio();
    const std::string donde = datos ? " (" + datos.valor() + ")" : std::string();
    return caja("¿Borrar también los datos del negocio" + donde + "? No se podrán recuperar.",
                MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

// The uninstaller in the install folder: checks, asks, and hands over to its copy.
int empezar(const Argumentos& argumentos) {
    bitacora(std::string(47, '-'));
    bitacora("Tendora " + std::string(VERSION_PRODUCTO) + " -- desinstalador");
    const bool preguntar = !sin_preguntas(argumentos);
    auto lista = lista_interna();
    if (!lista) return fallar(lista.fallo(), preguntar);
    auto carpeta = carpeta_propia();
    if (!carpeta) return fallar(carpeta.fallo(), preguntar);
    if (auto valida = validar_carpeta_desinstalar(carpeta.valor(), lista.valor()); !valida) {
        return fallar(valida.fallo(), preguntar);
    }
    bool borrar_datos = argumentos.borrar_datos;
    if (preguntar) {
        if (caja("¿Desinstalar Tendora? Los datos del negocio se conservan.", MB_YESNO | MB_ICONQUESTION) != IDYES) {
            bitacora("Desinstalación cancelada: no se borró nada.");
            return SALIDA_NO;
        }
        borrar_datos = confirmar_datos(borrar_datos);
    }
    std::vector<std::string> siguiente = {"FROMTEMP=" + carpeta.valor()};
    if (!preguntar) siguiente.emplace_back("/S");
    if (borrar_datos) siguiente.emplace_back("BORRARDATOS");
    auto copia = seguir_desde_copia(siguiente);
    if (!copia) return fallar(copia.fallo(), preguntar);
    return esperar_a_la_copia(copia.valor());
}

int ocupado(bool preguntar) {
    const std::string texto =
        "hay un instalador o desinstalador de Tendora en marcha; espera a que termine y vuelve a intentarlo";
    bitacora("ERROR: " + texto);
    if (preguntar) caja("No se pudo desinstalar Tendora: " + texto, MB_OK | MB_ICONERROR);
    return SALIDA_OTRO_EN_MARCHA;
}

// The copy in the temporary folder: the original has already asked whatever was to be asked,
// and waits for the result.
int continuar(const Argumentos& argumentos) {
    const bool preguntar = !sin_preguntas(argumentos);
    const std::string carpeta = *argumentos.desde_temp;
    Original original(carpeta);
    // Held until this copy ends, its removal of the uninstaller included; never by the
    // original, which waits for this copy.
    auto turno = esperar_turno();
    if (!turno) return original.responder(fallar(turno.fallo(), preguntar));
    if (!turno.valor()) return original.responder(ocupado(preguntar));
    auto lista = lista_interna();
    if (!lista) return original.responder(fallar(lista.fallo(), preguntar));
    if (auto hecho = desinstalar(carpeta, lista.valor()); !hecho) {
        return original.responder(fallar(hecho.fallo(), preguntar));
    }
    auto datos = tratar_datos(argumentos.borrar_datos);
    // Only the uninstaller is left, and it goes once the original has its answer and is gone.
    const int codigo = original.responder(datos ? SALIDA_BIEN : fallar(datos.fallo(), preguntar));
    auto quitado = quitar_desinstalador(carpeta);
    if (!quitado) return fallar(quitado.fallo(), preguntar);
    if (codigo != SALIDA_BIEN) return codigo;
    bitacora("Tendora se desinstaló.");
    if (preguntar) {
        std::string texto = "Tendora se desinstaló.";
        if (quitado.valor().carpeta_conservada) {
            texto += "\r\n\r\nLa carpeta " + carpeta + " se conserva porque tiene archivos que no son de Tendora.";
        }
        caja(texto, MB_OK | MB_ICONINFORMATION);
    }
    return SALIDA_BIEN;
}

}  // namespace

int ejecutar_desinstalador() noexcept {
    return sin_excepciones("desinstalador", SALIDA_FALLO, [] {
        const Argumentos argumentos = leer_argumentos();
        return argumentos.desde_temp ? continuar(argumentos) : empezar(argumentos);
    });
}

}  // namespace tendora

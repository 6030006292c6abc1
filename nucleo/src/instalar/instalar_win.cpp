#include "instalar/instalar.hpp"

#include <windows.h>

#include <functional>

#include "bitacora/bitacora.hpp"
#include "cambio/cambio.hpp"
#include "desempaque/desempaque.hpp"
#include "instalar/carpeta.hpp"
#include "instancias/instancias.hpp"
#include "inventario/inventario.hpp"
#include "paquete/paquete.hpp"
#include "previa/previa.hpp"
#include "producto/producto.hpp"
#include "registro/clave.hpp"
#include "rutas/ruta.hpp"
#include "rutas/sistema.hpp"
#include "seguridad/lugar.hpp"
#include "version/version.hpp"
#include "webview2/webview2.hpp"

namespace tendora {
namespace {

// An absent choice follows the "no shortcuts" option.
bool quiere(const std::optional<bool>& eleccion, bool sin_accesos) { return eleccion.value_or(!sin_accesos); }

// A copy that would not close is the likely reason why files could not be replaced: it
// goes into the chain between the message and what the system said.
Fallo con_copias_en_marcha(Fallo fallo, const std::vector<std::uint32_t>& copias) {
    if (copias.empty() || fallo.causa() == nullptr) return fallo;
    std::string ids;
    for (std::uint32_t id : copias) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
    return Fallo(fallo.texto_corto(),
                 Fallo("Tendora.exe sigue en ejecución y no se pudo cerrar (proceso " + ids + ")", *fallo.causa()));
}

// After a swap that did not go through: the version before, whole, or (when it could not all
// be put back) its journal for the next run.
void sin_cambios(const Preparado& preparado, bool cerradas) {
    if (preparado.a_medias()) {
        bitacora(
            "La versión anterior no se pudo devolver entera; la próxima instalación o desinstalación la "
            "completará o la deshará.");
        return;
    }
    bitacora(std::string("Se conservó la versión anterior") +
             (cerradas ? "; las copias de Tendora que se cerraron siguen cerradas." : "."));
}

// What the log says of a folder's record: an update removes only what a whole one names.
void contar_inventario(const std::string& carpeta, const InventarioHallado& anterior) {
    const std::string ruta = unir(carpeta, NOMBRE_INVENTARIO);
    if (anterior.hallazgo == Hallazgo::Danado) {
        bitacora("Aviso: el registro de lo instalado " + ruta + " está dañado o no se pudo leer" +
                 (anterior.motivo.empty() ? "" : " (" + anterior.motivo + ")") +
                 ": no se quitará ningún archivo de la versión anterior.");
    } else if (anterior.hallazgo == Hallazgo::Ausente && existe(unir(carpeta, EJECUTABLE_APP))) {
        bitacora("No hay registro de lo instalado en " + carpeta +
                 " (una instalación de antes de llevarlo): no se quitará ningún archivo de la versión anterior.");
    }
}

// Decided before anything is closed or written, from the record's version, else the key's.
Resultado<> decidir_version(const std::string& carpeta, const InventarioHallado& anterior, bool permitir) {
    const std::optional<std::string> texto = anterior.hallazgo == Hallazgo::Entero
                                                 ? std::optional<std::string>(anterior.inventario.version)
                                                 : version_registrada(carpeta);
    const std::optional<Version> instalada = texto ? leer_version(*texto) : std::nullopt;
    const std::string esta(VERSION_PRODUCTO);
    switch (decidir(instalada, leer_version(esta).value_or(Version{}), permitir)) {
        case Decision::Instalar:
            if (instalada) bitacora("Versión instalada: " + *texto + "; se actualiza a " + esta + ".");
            return {};
        case Decision::Reparar:
            bitacora("La versión " + esta + " ya está instalada: se repara (solo se reescribe lo que difiere).");
            return {};
        case Decision::InstalarAnterior:
            bitacora("Aviso: se instala la versión " + esta + " sobre la " + *texto +
                     ", más nueva, porque se pidió con /PERMITIR-ANTERIOR.");
            return {};
        case Decision::Rechazar: break;
    }
    return Fallo("en " + carpeta + " ya está instalada la versión " + *texto +
                     " de Tendora, más nueva que la de este instalador (" + esta +
                     "); no se cerró ni se cambió nada. Para instalar la anterior a propósito, usa la opción "
                     "/PERMITIR-ANTERIOR",
                 Origen::Programa, CODIGO_VERSION_ANTERIOR);
}

}  // namespace

Etapas etapas_reales() {
    return {
        [] { return abrir_bloque(paquete_interno()); },
        [](const Resultado<Paquete>& paquete, std::string_view carpeta) { return comprobar_paquete(paquete, carpeta); },
        [](const Paquete& paquete, std::string_view carpeta, const InventarioHallado& anterior, const Cuenta& cuenta) {
            return preparar_paquete(paquete, carpeta, anterior, huella_interna(), cuenta);
        },
        [](std::string_view carpeta) { return cerrar_instancias(carpeta); },
        [](std::string_view carpeta) { return copias_en_marcha(carpeta); },
        [](std::string_view carpeta) { return registrar_desinstalacion(carpeta); },
        [](std::string_view carpeta, Lugar lugar) { return colocar_acceso(carpeta, lugar); },
    };
}

// The point of sale keeps running while the update is made ready beside it (the page still
// shows its own "Preparando…"): running copies are closed only when every entry that
// differs is decoded and checked, the swap comes next, and the registration follows the
// files. A registration that fails puts the previous version back. The long work between
// two texts moves the bar by what it has done.
Resultado<Informe> instalar(const Argumentos& argumentos, const Progreso& progreso, const Etapas& etapas,
                            const AvisoAvance& avance) {
    auto elegida = carpeta_instalacion(argumentos);
    if (!elegida) return std::move(elegida).fallo();
    // Relative folders would install below whatever the current folder is and register
    // paths that Windows cannot run: from here on the folder is a full path.
    auto completa = carpeta_completa(elegida.valor());
    Informe informe;
    informe.carpeta = completa ? completa.valor() : elegida.valor();
    bitacora("Carpeta de instalación: " + informe.carpeta);
    if (!completa) return std::move(completa).fallo();

    // Repair first, judge second: while a cut-off update has Tendora.exe set aside, the
    // application's own files beside it would make the folder look somebody else's. A
    // protected folder is refused before anything is written in it; a folder without a
    // journal is repaired (its loose temporary files removed) only once it is judged ours.
    const bool reparar_antes =
        !argumentos.simulacion && tiene_diario(informe.carpeta) && !carpeta_prohibida(informe.carpeta);
    if (reparar_antes) {
        if (auto reparada = reparar_carpeta(informe.carpeta); !reparada) return std::move(reparada).fallo();
    }
    const auto paquete = etapas.abrir_paquete();
    if (auto valida = validar_carpeta(informe.carpeta, rutas_admitidas(paquete)); !valida) {
        return std::move(valida).fallo();
    }

    informe.webview2 = webview2_instalado();
    bitacora(informe.webview2 ? "WebView2: presente" : "WebView2: AUSENTE (el POS no abrirá hasta instalarlo)");

    const InventarioHallado anterior = inventario_en(informe.carpeta);
    contar_inventario(informe.carpeta, anterior);
    if (auto decidida = decidir_version(informe.carpeta, anterior, argumentos.permitir_anterior); !decidida) {
        return std::move(decidida).fallo();
    }

    if (argumentos.simulacion) {
        bitacora("SIMULACIÓN: no se escribió nada.");
        return informe;
    }

    if (!reparar_antes) {
        if (auto reparada = reparar_carpeta(informe.carpeta); !reparada) return std::move(reparada).fallo();
    }
    if (auto comprobado = etapas.comprobar_paquete(paquete, informe.carpeta); !comprobado) {
        return std::move(comprobado).fallo();
    }
    Avance barra_preparacion(Tramo::Preparacion, avance);
    // The record the version was decided on, not read again: what is removed follows the same
    // reading. Each file it names is still checked against it before it is set aside.
    auto preparado = etapas.preparar_paquete(paquete.valor(), informe.carpeta, anterior, std::ref(barra_preparacion));
    if (!preparado) return std::move(preparado).fallo();

    progreso("Cerrando Tendora…");
    // With nothing to replace the running copies hold nothing stale; a restart asked for
    // with /R still closes them, so that the application starts again with its arguments.
    if (preparado.valor().por_cambiar() > 0 || argumentos.reiniciar) {
        informe.instancias_cerradas = etapas.cerrar_instancias(informe.carpeta);
    }
    if (informe.instancias_cerradas > 0) {
        bitacora("Se cerraron " + std::to_string(informe.instancias_cerradas) +
                 " instancia(s) de Tendora en ejecución.");
    }

    progreso("Copiando archivos…");
    Avance barra_cambio(Tramo::Cambio, avance);
    if (auto cambio = preparado.valor().cambiar(std::ref(barra_cambio)); !cambio) {
        sin_cambios(preparado.valor(), informe.instancias_cerradas > 0);
        return con_copias_en_marcha(std::move(cambio).fallo(), etapas.copias_en_marcha(informe.carpeta));
    }
    informe.archivos = preparado.valor().entradas();
    bitacora("Archivos copiados: " + std::to_string(informe.archivos));

    progreso("Registrando en Windows…");
    if (auto registrado = etapas.registrar_desinstalacion(informe.carpeta); !registrado) {
        if (auto deshecho = preparado.valor().deshacer(); !deshecho) {
            bitacora("Aviso: " + deshecho.fallo().texto_corto());
        }
        sin_cambios(preparado.valor(), informe.instancias_cerradas > 0);
        return std::move(registrado).fallo();
    }
    // The key on disk before what was set aside goes: a power cut then finds the files and
    // their registration final together, or the journal that repairs them.
    if (preparado.valor().por_cambiar() > 0) {
        if (const LSTATUS r = RegFlushKey(HKEY_CURRENT_USER); r != ERROR_SUCCESS) {
            bitacora("Aviso: no se pudo asegurar en el disco la clave de desinstalación: " +
                     fallo_sistema(static_cast<std::uint32_t>(r)).texto_completo());
        }
    }
    preparado.valor().confirmar();
    bitacora("Registrado en Agregar o quitar programas.");
    const auto quitados = preparado.valor().quitados();
    for (const std::string& relativa : quitados) bitacora("Quitado de la versión anterior: " + relativa);
    informe.quitados = quitados.size();

    const bool escritorio = quiere(argumentos.crear_escritorio, argumentos.sin_accesos);
    const bool menu = quiere(argumentos.crear_menu, argumentos.sin_accesos);
    if (escritorio || menu) progreso("Creando accesos directos…");
    if (escritorio) informe.acceso_escritorio = etapas.colocar_acceso(informe.carpeta, Lugar::Escritorio);
    if (menu) informe.acceso_menu = etapas.colocar_acceso(informe.carpeta, Lugar::MenuInicio);

    progreso("Casi listo…");
    return informe;
}

}  // namespace tendora

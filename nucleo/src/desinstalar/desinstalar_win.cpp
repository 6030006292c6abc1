#include "desinstalar/desinstalar.hpp"

#include <windows.h>

#include <cstdint>
#include <optional>

#include "accesos/accesos.hpp"
#include "bitacora/bitacora.hpp"
#include "cambio/cambio.hpp"
#include "instancias/instancias.hpp"
#include "inventario/inventario.hpp"
#include "producto/producto.hpp"
#include "registro/clave.hpp"
#include "reintento/reintento_win.hpp"
#include "rutas/ruta.hpp"
#include "rutas/sistema.hpp"
#include "seguridad/lugar.hpp"
#include "win/arbol.hpp"
#include "win/archivo.hpp"
#include "win/recursos.hpp"
#include "win/texto_win.hpp"

namespace tendora {
namespace {

constexpr DWORD PAUSA_TRAS_CERRAR_MS = 300;

std::string motivo_de(Motivo motivo) {
    switch (motivo) {
        case Motivo::RaizDeDisco: return "es la raíz de un disco";
        case Motivo::ArchivosDePrograma:
        case Motivo::Windows:
        case Motivo::DatosDePrograma: return "es una carpeta del sistema";
        case Motivo::CarpetaDelUsuario: return "es una carpeta del usuario";
        case Motivo::DatosDelNegocio: return "ahí viven los datos del negocio";
    }
    return {};
}

Fallo rechazo(std::string_view carpeta, std::string motivo) {
    return Fallo("no se desinstala nada de " + std::string(carpeta), Fallo(std::move(motivo)));
}

enum class Suerte { Borrado, NoEstaba, Conservado };

// An empty folder; one that is not empty fails at once, one another program holds a moment
// is waited for.
Resultado<> quitar_vacia(const std::wstring& carpeta) {
    const DWORD error = reintentar_en("quitar", carpeta, [&] { return RemoveDirectoryW(carpeta.c_str()) != 0; });
    if (error != ERROR_SUCCESS) return fallo_sistema(error);
    return {};
}

// Removes what the list names below one folder, never through a link: an entry must really
// be where it stands below the folder's own real path.
class Limpieza {
public:
    Limpieza(std::string carpeta, std::string real) : carpeta_(std::move(carpeta)), real_(std::move(real)) {}

    Resultado<Suerte> archivo(const std::string& relativa) const {
        const std::string ruta = unir(carpeta_, relativa);
        // Wine deletes what a link to a file leads to, and lists such a link as a plain file:
        // only where the file really is tells it apart.
        if (!en_su_sitio(ruta, unir(real_, relativa))) return existe(ruta) ? Suerte::Conservado : Suerte::NoEstaba;
        const std::wstring w = win::ancho(ruta);
        const auto clase = win::clase_de(w);
        if (!clase) return Fallo("no se pudo borrar " + relativa, clase.fallo());
        if (clase.valor() == win::Clase::Nada) return Suerte::NoEstaba;
        if (clase.valor() == win::Clase::Carpeta) return Suerte::Conservado;  // a folder where a file was put
        // A scanner or an indexer holding the file a moment is waited for.
        if (auto borrado = borrar_reintentando(w); !borrado) {
            return Fallo("no se pudo borrar " + relativa, std::move(borrado).fallo());
        }
        return Suerte::Borrado;
    }

    // Only an empty folder goes; one the user filled, or a link, stays without a word.
    void carpeta(const std::string& relativa) const {
        const std::string ruta = unir(carpeta_, relativa);
        if (en_su_sitio(ruta, unir(real_, relativa))) (void)quitar_vacia(win::ancho(ruta));
    }

private:
    std::string carpeta_;
    std::string real_;
};

// Every entry of the list but the uninstaller, which goes last; the failures are logged one
// by one and the first is returned.
Resultado<> borrar_archivos(const Limpieza& limpieza, const ListaDesinstalar& lista) {
    std::uint64_t borrados = 0;
    std::uint64_t fallidos = 0;
    std::optional<Fallo> primero;
    for (const std::string& relativa : lista.archivos) {
        if (es_desinstalador(relativa)) continue;
        auto suerte = limpieza.archivo(relativa);
        if (!suerte) {
            bitacora("Aviso: " + suerte.fallo().texto_completo());
            ++fallidos;
            if (!primero) primero = suerte.fallo();
        } else if (suerte.valor() == Suerte::Borrado) {
            ++borrados;
        } else if (suerte.valor() == Suerte::Conservado) {
            bitacora("Aviso: se conserva " + relativa + ": no es un archivo o pasa por un enlace");
        }
    }
    bitacora("Archivos borrados: " + std::to_string(borrados));
    if (primero) {
        return Fallo("no se pudieron borrar " + std::to_string(fallidos) +
                         " archivo(s) de Tendora; los accesos, la clave de desinstalación y el desinstalador se "
                         "conservan para volver a intentarlo",
                     std::move(*primero));
    }
    return {};
}

Resultado<Limpieza> limpieza_de(std::string_view carpeta) {
    auto real = ruta_real(carpeta);
    if (!real) return Fallo("no se pudo abrir " + std::string(carpeta), std::move(real).fallo());
    return Limpieza(std::string(carpeta), std::move(real).valor());
}

// The entries, then the folders they leave empty, deepest first.
Resultado<> borrar_entradas(std::string_view carpeta, const ListaDesinstalar& lista) {
    auto hecha = limpieza_de(carpeta);
    if (!hecha) return std::move(hecha).fallo();
    const Limpieza& limpieza = hecha.valor();
    auto borrados = borrar_archivos(limpieza, lista);
    for (const std::string& relativa : lista.carpetas) limpieza.carpeta(relativa);
    return borrados;
}

// The files of the version installed, by its record when the folder keeps one whole, else
// by the list this uninstaller was built with.
ListaDesinstalar lista_por_quitar(std::string_view carpeta, const ListaDesinstalar& lista) {
    const InventarioHallado hallado = inventario_en(carpeta);
    if (hallado.hallazgo == Hallazgo::Entero) {
        bitacora("Se quita lo que registró la instalación de la versión " + hallado.inventario.version + ".");
        return lista_de_inventario(hallado.inventario);
    }
    bitacora(std::string(hallado.hallazgo == Hallazgo::Danado ? "Aviso: el registro de lo instalado está dañado o no "
                                                                "se pudo leer"
                                                              : "No hay registro de lo instalado") +
             "; se quita lo que nombra la lista del desinstalador.");
    return lista;
}

// The folder goes when nothing else is left in it; a link in its place is never removed.
bool quitar_carpeta(const std::string& carpeta) {
    const std::wstring ruta = win::ancho(carpeta);
    if (!win::es_enlace_listado(ruta)) (void)quitar_vacia(ruta);
    if (!existe(carpeta)) return true;
    bitacora("La carpeta " + carpeta + " se conserva: tiene archivos que no son de Tendora.");
    return false;
}

}  // namespace

Resultado<ListaDesinstalar> lista_interna() {
    const auto bloque = win::recurso_propio(L"LISTA");
    if (bloque.empty()) return Fallo("el desinstalador no trae la lista de archivos de Tendora");
    return leer_lista({reinterpret_cast<const char*>(bloque.data()), bloque.size()});
}

Resultado<> validar_carpeta_desinstalar(std::string_view carpeta, const ListaDesinstalar& lista) {
    if (!es_ruta_completa(carpeta)) return rechazo(carpeta, "no es una ruta completa");
    if (auto prohibida = carpeta_prohibida(carpeta)) return rechazo(carpeta, motivo_de(prohibida->motivo));

    const auto hay = [&](const std::string& relativa) { return existe(unir(carpeta, relativa)); };
    if (es_carpeta_de_tendora(lista, tiene_diario(carpeta), hay)) return {};
    return rechazo(carpeta, "no tiene Tendora.exe ni ningún otro archivo de Tendora");
}

Resultado<> desinstalar(std::string_view carpeta, const ListaDesinstalar& lista) {
    bitacora("Carpeta de instalación: " + std::string(carpeta));
    if (auto valida = validar_carpeta_desinstalar(carpeta, lista); !valida) return std::move(valida).fallo();

    if (const std::uint64_t cerradas = cerrar_instancias(carpeta); cerradas > 0) {
        bitacora("Se cerraron " + std::to_string(cerradas) + " instancia(s) de Tendora en ejecución.");
        // The system may release a terminated image's files a moment after the process is
        // gone, and every removal and repair below would have to allow for it; here nobody
        // waits on the till, so one pause covers them all.
        Sleep(PAUSA_TRAS_CERRAR_MS);
    }
    // An update cut off in this folder is completed or undone first, and our temporary
    // files go: what is removed next is one whole version.
    if (auto reparada = reparar_carpeta(carpeta); !reparada) return std::move(reparada).fallo();

    if (auto borrados = borrar_entradas(carpeta, lista_por_quitar(carpeta, lista)); !borrados) {
        return std::move(borrados).fallo();
    }
    quitar_acceso(carpeta, Lugar::Escritorio);
    quitar_acceso(carpeta, Lugar::MenuInicio);
    // The key goes only now: while it names the folder, the folder has an uninstaller to run.
    return quitar_desinstalacion(carpeta);
}

Resultado<> tratar_datos(bool borrar) {
    auto datos = carpeta_datos_negocio();
    if (!datos || !existe(datos.valor())) return {};
    if (!borrar) {
        bitacora("Datos del negocio conservados en " + datos.valor());
        return {};
    }
    // The user's data is never reached through a link.
    auto hecho = borrar_arbol(datos.valor(), Enlaces::Rechazar);
    if (!hecho) return Fallo("no se pudieron borrar los datos del negocio", std::move(hecho).fallo());
    bitacora("Datos del negocio borrados: " + datos.valor());
    return {};
}

Resultado<InformeDesinstalar> quitar_desinstalador(std::string_view carpeta) {
    auto hecha = limpieza_de(carpeta);
    if (!hecha) return std::move(hecha).fallo();
    // The record goes with the uninstaller: until then a retry still knows what is installed.
    auto registro = hecha.valor().archivo(std::string(NOMBRE_INVENTARIO));
    if (!registro) return std::move(registro).fallo();
    auto suerte = hecha.valor().archivo(std::string(DESINSTALADOR));
    if (!suerte) return std::move(suerte).fallo();
    InformeDesinstalar informe;
    informe.carpeta_conservada = !quitar_carpeta(std::string(carpeta));
    return informe;
}

}  // namespace tendora

#include <windows.h>

#include <shobjidl.h>

#include <exception>

#include "bitacora/bitacora.hpp"
#include "marco/anfitrion.hpp"
#include "marco/azar.hpp"
#include "marco/cargador.hpp"
#include "marco/datos.hpp"
#include "marco/estado_win.hpp"
#include "marco/marco.hpp"
#include "marco/mensajes.hpp"
#include "marco/protocolo.hpp"
#include "marco/servidor.hpp"
#include "marco/ventana.hpp"
#include "marco/vista.hpp"
#include "rutas/sistema.hpp"
#include "win/recurso.hpp"
#include "win/texto_win.hpp"

namespace tendora::marco {

namespace {

constexpr std::size_t OCTETOS_SECRETO = 32;

#ifdef NDEBUG
constexpr bool HERRAMIENTAS = false;
#else
constexpr bool HERRAMIENTAS = true;
#endif

struct Integrado {
    std::string_view nombre;
    void (*accion)(Estado&);
};

constexpr Integrado INTEGRADOS[] = {
    {"marco:cerrar", cerrar},
    {"marco:minimizar", minimizar},
};

Respuesta integrado(Estado& e, std::string_view comando) {
    for (const auto& i : INTEGRADOS) {
        if (i.nombre == comando) {
            i.accion(e);
            return Json(nullptr);
        }
    }
    return comando_no_encontrado(comando);
}

// The installer's code ends here: nothing it throws goes further.
Respuesta responder(Estado& e, const Aplicacion& app, const Invocacion& invocacion) {
    if (invocacion.comando.starts_with(PREFIJO_INTEGRADOS)) return integrado(e, invocacion.comando);
    if (!e.manejador) return comando_no_encontrado(invocacion.comando);
    try {
        if (auto respuesta = e.manejador(app, invocacion)) return *std::move(respuesta);
    } catch (const std::exception& error) {
        return ErrorComando{"el comando \"" + invocacion.comando + "\" falló: " + error.what()};
    } catch (...) {
        return ErrorComando{"el comando \"" + invocacion.comando + "\" falló"};
    }
    return comando_no_encontrado(invocacion.comando);
}

// Commands run here, one at a time, until something ends the run.
Resultado<int> bucle(Estado& e, const Aplicacion& app) {
    for (;;) {
        if (auto salida = bombear_mensajes()) pedir_salida(e, *salida);
        if (auto fin = desenlace(e)) return *std::move(fin);
        // Asked to end while the install still writes: out of sight until it has finished.
        if (acabando(e) && IsWindowVisible(e.nativo->ventana)) ShowWindow(e.nativo->ventana, SW_HIDE);
        if (auto encargo = tomar_encargo(e)) {
            encargo->respuesta.set_value(responder(e, app, encargo->invocacion));
            continue;
        }
        HANDLE despertar = e.nativo->despertar.get();
        const auto espera = espera_maxima(e);
        MsgWaitForMultipleObjectsEx(1, &despertar, espera ? static_cast<DWORD>(espera->count()) : INFINITE, QS_ALLINPUT,
                                    MWMO_INPUTAVAILABLE);
    }
}

Resultado<> iniciar(const Aplicacion& app, const std::function<void(const Aplicacion&)>& al_iniciar) {
    try {
        if (al_iniciar) al_iniciar(app);
    } catch (const std::exception& error) {
        return Fallo(std::string("falló el arranque de la aplicación: ") + error.what());
    }
    return {};
}

// WEBVIEW2_USER_DATA_FOLDER names a folder someone else keeps; otherwise the run makes its
// own, which must outlive the view.
Resultado<std::string> carpeta_de_datos(Estado& e, std::optional<CarpetaDatos>& datos) {
    if (auto ajena = leer_variable("WEBVIEW2_USER_DATA_FOLDER"); ajena && !ajena->empty()) return *ajena;
    auto creada = CarpetaDatos::crear(e.configuracion.identificador);
    if (!creada) return std::move(creada).fallo();
    datos.emplace(std::move(creada).valor());
    return datos->ruta();
}

// The view. The runtime's library stays loaded to the end of the process: its threads may
// outlive the view.
Resultado<> abrir_web(Estado& e, std::optional<CarpetaDatos>& datos) {
    auto runtime = cargar_runtime();
    if (!runtime) return std::move(runtime).fallo();
    (void)runtime.valor().modulo.soltar();
    auto carpeta = carpeta_de_datos(e, datos);
    if (!carpeta) return std::move(carpeta).fallo();
    // Before the view exists, so that its windows and ours share one taskbar button.
    if (const HRESULT hr = SetCurrentProcessExplicitAppUserModelID(win::ancho(e.configuracion.identificador).c_str());
        FAILED(hr)) {
        bitacora("Aviso: no se pudo fijar la identidad de la ventana: " + fallo_com(hr).texto_completo());
    }
    PedidoVista pedido;
    pedido.anfitrion = e.nativo->ventana;
    pedido.crear = runtime.valor().crear;
    pedido.tipo_runtime = runtime.valor().tipo;
    pedido.carpeta_datos = win::ancho(carpeta.valor());
    pedido.direccion = win::ancho(direccion(e));
    pedido.puerto = e.puerto;
    pedido.herramientas = HERRAMIENTAS;
    pedido.fondo = COLOR_FONDO;
    pedido.al_fallar = [&e](Fallo fallo) { fallar(e, std::move(fallo)); };
    pedido.avisar = [](const std::string& texto) { bitacora("Aviso: " + texto); };
    auto vista = abrir_vista(std::move(pedido));
    if (!vista) return std::move(vista).fallo();
    e.nativo->vista = std::move(vista).valor();
    e.cargando_desde = std::chrono::steady_clock::now();
    return {};
}

}  // namespace

bool Aplicacion::emitir(std::string_view evento, const Json& carga) const { return difundir(*estado_, evento, carga); }

void Aplicacion::salir(int codigo) const { pedir_salida(*estado_, codigo); }

std::optional<Ventana> Aplicacion::ventana(std::string_view etiqueta) const {
    if (etiqueta != estado_->configuracion.ventana.etiqueta) return std::nullopt;
    return Ventana(estado_);
}

bool Aplicacion::iniciar_tarea(std::function<Evento()> trabajo) const {
    return marco::iniciar_tarea(*estado_, std::move(trabajo));
}

Resultado<> runtime_utilizable() {
    if (archivo_direccion()) return {};
    auto runtime = cargar_runtime();
    if (!runtime) return std::move(runtime).fallo();
    // Loaded once for the whole process, as the view keeps it.
    (void)runtime.valor().modulo.soltar();
    return {};
}

Resultado<int> ejecutar(const Configuracion& configuracion, Manejador manejador,
                        std::function<void(const Aplicacion&)> al_iniciar) {
    // The web view and the folder picker need a single-threaded apartment on this thread.
    win::ApartamentoCom com;
    auto secreto = hex_aleatorio(OCTETOS_SECRETO);
    if (!secreto) return std::move(secreto).fallo();
    auto creado = crear_estado(configuracion, std::move(manejador), std::move(secreto).valor());
    if (!creado) return std::move(creado).fallo();
    const std::shared_ptr<Estado> estado = std::move(creado).valor();
    auto servidor = Servidor::iniciar(*estado);
    if (!servidor) return std::move(servidor).fallo();
    auto anfitrion = crear_anfitrion(*estado);
    if (!anfitrion) return std::move(anfitrion).fallo();
    estado->nativo->ventana = anfitrion.valor()->ventana.get();

    std::optional<CarpetaDatos> datos;
    if (!archivo_direccion()) {
        if (auto abierta = abrir_web(*estado, datos); !abierta) fallar(*estado, std::move(abierta).fallo());
    }
    const Aplicacion app(estado);
    if (!acabando(*estado)) {
        if (auto arranque = iniciar(app, al_iniciar); !arranque) fallar(*estado, std::move(arranque).fallo());
    }
    auto resultado = bucle(*estado, app);

    // The server, destroyed on the way out, waits for its streams: terminar ends them.
    terminar(*estado);
    std::optional<VistaCerrada> cerrada;
    if (estado->nativo->vista) cerrada = cerrar_vista(std::move(estado->nativo->vista));
    // A view still being made is aborted by its window going.
    anfitrion.valor().reset();
    estado->nativo->ventana = nullptr;
    if (cerrada && !esperar_liberacion(std::move(*cerrada))) {
        bitacora("Aviso: WebView2 no soltó a tiempo su carpeta de datos");
    }
    return resultado;  // the data folder goes now, its runtime gone
}

}  // namespace tendora::marco

#include <windows.h>

#include <exception>

#include "marco/azar.hpp"
#include "marco/estado.hpp"
#include "marco/marco.hpp"
#include "marco/navegador.hpp"
#include "marco/protocolo.hpp"
#include "marco/servidor.hpp"
#include "win/recurso.hpp"

namespace tendora::marco {

namespace {

constexpr std::size_t OCTETOS_SECRETO = 32;

struct Integrado {
    std::string_view nombre;
    void (*accion)(Estado&);
};

constexpr Integrado INTEGRADOS[] = {
    {"marco:cerrar", [](Estado& e) { pedir_salida(e, 0); }},
    {"marco:minimizar", minimizar_navegador},
    // A browser window is dragged by its own title bar: nothing to do for the page's.
    {"marco:arrastrar", [](Estado&) {}},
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

// Window messages keep COM's apartment, and any window of this thread, alive.
void bombear_mensajes(Estado& e) {
    MSG mensaje;
    while (PeekMessageW(&mensaje, nullptr, 0, 0, PM_REMOVE)) {
        if (mensaje.message == WM_QUIT) {
            pedir_salida(e, static_cast<int>(mensaje.wParam));
            continue;
        }
        TranslateMessage(&mensaje);
        DispatchMessageW(&mensaje);
    }
}

// Commands run here, one at a time, until something ends the run.
Resultado<int> bucle(Estado& e, const Aplicacion& app) {
    for (;;) {
        bombear_mensajes(e);
        if (auto fin = desenlace(e)) return *std::move(fin);
        if (auto encargo = tomar_encargo(e)) {
            encargo->respuesta.set_value(responder(e, app, encargo->invocacion));
            continue;
        }
        HANDLE despertar = e.despertar.get();
        MsgWaitForMultipleObjectsEx(1, &despertar, espera_maxima(e), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

Resultado<> iniciar(const Aplicacion& app, const Configuracion& configuracion,
                    const std::function<void(const Aplicacion&)>& al_iniciar) {
    try {
        if (configuracion.ventana.visible) app.ventana(configuracion.ventana.etiqueta)->mostrar();
        if (al_iniciar) al_iniciar(app);
    } catch (const std::exception& error) {
        return Fallo(std::string("falló el arranque de la aplicación: ") + error.what());
    }
    return {};
}

}  // namespace

bool Aplicacion::emitir(std::string_view evento, const Json& carga) const { return difundir(*estado_, evento, carga); }

void Aplicacion::salir(int codigo) const { pedir_salida(*estado_, codigo); }

std::optional<Ventana> Aplicacion::ventana(std::string_view etiqueta) const {
    if (etiqueta != estado_->configuracion.ventana.etiqueta) return std::nullopt;
    return Ventana(estado_);
}

Resultado<int> ejecutar(const Configuracion& configuracion, Manejador manejador,
                        std::function<void(const Aplicacion&)> al_iniciar) {
    // The folder picker needs a single-threaded apartment on the loop's thread.
    win::ApartamentoCom com;
    auto secreto = hex_aleatorio(OCTETOS_SECRETO);
    if (!secreto) return std::move(secreto).fallo();
    win::Manejador despertar(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!despertar) {
        const DWORD error = GetLastError();
        return Fallo("no se pudo crear el aviso del bucle de la ventana", fallo_sistema(error));
    }
    auto estado =
        std::make_shared<Estado>(configuracion, std::move(manejador), std::move(secreto).valor(), std::move(despertar));
    auto servidor = Servidor::iniciar(*estado);
    if (!servidor) return std::move(servidor).fallo();

    const Aplicacion app(estado);
    auto arranque = iniciar(app, configuracion, al_iniciar);
    if (!arranque) fallar(*estado, std::move(arranque).fallo());
    auto resultado = bucle(*estado, app);

    // The server, destroyed on the way out, waits for its streams: terminar ends them.
    terminar(*estado);
    cerrar_navegador(*estado);
    return resultado;
}

}  // namespace tendora::marco

// What the event loop, the HTTP threads and the handles share during one run, and the
// operations on it; each says from which threads it may be called.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "marco/marco.hpp"
#include "win/recurso.hpp"

namespace tendora::marco {

// A command on its way from an HTTP thread to the event loop, and its answer's way back.
struct Encargo {
    Invocacion invocacion;
    std::promise<Respuesta> respuesta;
};

// Messages not yet written to one open event stream.
using Flujo = std::deque<std::string>;
using Flujos = std::list<Flujo>;

struct Estado {
    Estado(const Configuracion& configuracion, Manejador manejador, std::string secreto, win::Manejador despertar)
        : configuracion(configuracion),
          manejador(std::move(manejador)),
          secreto(std::move(secreto)),
          despertar(std::move(despertar)) {}

    const Configuracion configuracion;
    const Manejador manejador;
    const std::string secreto;
    int puerto = 0;  // set before the server's threads start, read-only afterwards

    std::mutex mutex;  // guards everything below
    std::condition_variable hay_mensajes;
    win::Manejador despertar;  // auto-reset event: the loop has something new to look at
    std::deque<Encargo> encargos;
    Flujos flujos;
    bool hubo_flujo = false;
    std::chrono::steady_clock::time_point sin_flujos_desde;
    std::optional<int> salida;
    std::optional<Fallo> fallo;
    bool terminado = false;
    bool mostrada = false;
    win::Manejador navegador;  // the browser we started; held open so its id cannot be reused
};

// "http://127.0.0.1:<port>", and the page's full address with the secret.
std::string origen(const Estado& e);
std::string direccion(const Estado& e);

// HTTP threads. The command runs on the loop; this waits for its answer.
Respuesta encargar(Estado& e, Invocacion invocacion);
Flujos::iterator abrir_flujo(Estado& e);
void cerrar_flujo(Estado& e, Flujos::iterator flujo);
// What to write next to the stream: its pending messages, or a keep-alive comment after a
// quiet while; nothing once the run has ended.
std::optional<std::string> esperar_mensajes(Estado& e, Flujo& flujo);

// Any thread.
bool difundir(Estado& e, std::string_view evento, const Json& carga);
void pedir_salida(Estado& e, int codigo);
void fallar(Estado& e, Fallo fallo);

// Event-loop thread.
std::optional<Encargo> tomar_encargo(Estado& e);
// How the run ends, once it does: salir's code, 0 for a lost page, or the Fallo.
std::optional<Resultado<int>> desenlace(Estado& e);
// Milliseconds until a lost page would end the run; INFINITE while none can.
DWORD espera_maxima(Estado& e);
// Refuses further commands, answers the waiting ones and ends every event stream.
void terminar(Estado& e);

}  // namespace tendora::marco

// What the event loop, the HTTP threads, the install's task and the handles share during
// one run, and the operations on it; each says from which threads it may be called.
// Portable, so that the run's decisions are tested natively: the loop's Windows objects and
// the event that wakes it are apart (estado_win.hpp).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "marco/marco.hpp"

namespace tendora::marco {

// The window, the web view and the loop's wake-up event (estado_win.hpp); none in a native
// test, so the deleter comes with the object.
struct EstadoWin;
using EstadoWinPropio = std::unique_ptr<EstadoWin, void (*)(EstadoWin*)>;

// A command on its way from an HTTP thread to the event loop, and its answer's way back.
struct Encargo {
    Invocacion invocacion;
    std::promise<Respuesta> respuesta;
};

// Messages not yet written to one open event stream.
using Flujo = std::deque<std::string>;
using Flujos = std::list<Flujo>;

// An event as sent, with the number a reconnecting stream names as the last one it saw.
struct Enviado {
    std::uint64_t id;
    std::string mensaje;
};

struct Estado {
    Estado(const Configuracion& configuracion, Manejador manejador, std::string secreto,
           std::function<void()> avisar_al_bucle, EstadoWinPropio nativo)
        : configuracion(configuracion),
          manejador(std::move(manejador)),
          secreto(std::move(secreto)),
          avisar_al_bucle(std::move(avisar_al_bucle)),
          nativo(std::move(nativo)) {}

    const Configuracion configuracion;
    const Manejador manejador;
    const std::string secreto;
    // Any thread, after a change the loop must look at: wakes it.
    const std::function<void()> avisar_al_bucle;
    int puerto = 0;  // set before the server's threads start, read-only afterwards

    std::mutex mutex;  // guards everything down to the loop's own fields
    std::condition_variable hay_mensajes;
    std::deque<Encargo> encargos;
    Flujos flujos;
    bool hubo_flujo = false;  // the page has loaded and run its script
    std::uint64_t ultimo_id = 0;
    std::deque<Enviado> enviados;  // the latest events, for streams that reconnect
    std::optional<int> salida;
    std::optional<Fallo> fallo;
    bool terminado = false;
    bool tarea_en_curso = false;
    std::thread tarea;  // joined before the run ends, never detached

    // The loop's own, touched on its thread only.
    EstadoWinPropio nativo;
    bool direccion_publicada = false;
    std::optional<std::chrono::steady_clock::time_point> cargando_desde;  // while the view loads the page
};

// The page's full address, secret included.
std::string direccion(const Estado& e);

// HTTP threads. The command runs on the loop; this waits for its answer.
Respuesta encargar(Estado& e, Invocacion invocacion);
// A stream that names the last event it saw (a reconnection) first gets those it missed.
Flujos::iterator abrir_flujo(Estado& e, std::optional<std::uint64_t> ultimo_visto);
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
// Runs `trabajo` on the run's one task thread; false while another one runs or the run ends.
// The event it returns goes out as the task stops counting as running, in one step: heard,
// the next task is accepted; before it, none is.
bool iniciar_tarea(Estado& e, std::function<Evento()> trabajo);
// Whether the run has been asked to end (it ends once no task runs).
bool acabando(Estado& e);
// How long the loop may sleep before the page's load times out; nothing while none is due.
std::optional<std::chrono::milliseconds> espera_maxima(Estado& e);
// How the run ends, once it does: the Fallo, or salir's code; never while a task runs.
std::optional<Resultado<int>> desenlace(Estado& e);
// Refuses further commands, answers the waiting ones, ends every event stream and joins
// the task's thread.
void terminar(Estado& e);

}  // namespace tendora::marco

#include "marco/estado.hpp"

#include <algorithm>

#include "marco/politica.hpp"
#include "marco/protocolo.hpp"

namespace tendora::marco {

namespace {

using Reloj = std::chrono::steady_clock;

// A write is what reveals a closed stream, so this also bounds how long a dead stream lingers.
constexpr auto LATIDO = std::chrono::seconds(1);
// A reconnecting page gets back at most this many events it missed; an install sends six,
// and at most 38 more for its bar between them.
constexpr std::size_t ENVIADOS_GUARDADOS = 64;

ErrorComando cerrando() { return {"la aplicación se está cerrando"}; }

bool pedido_el_final(const Estado& e) { return e.salida || e.fallo; }

// With the mutex held: numbers the message, keeps it for reconnections and queues it on
// every open stream; whether any stream took it.
bool encolar(Estado& e, const std::string& mensaje) {
    if (e.terminado) return false;
    const std::uint64_t id = ++e.ultimo_id;
    std::string texto = "id: " + std::to_string(id) + "\n" + mensaje;
    if (e.enviados.size() == ENVIADOS_GUARDADOS) e.enviados.pop_front();
    e.enviados.push_back({id, texto});
    if (e.flujos.empty()) return false;
    for (auto& flujo : e.flujos) flujo.push_back(texto);
    return true;
}

// Under one lock, so that no stream has the task's last event while a new task would still
// be refused, and no new task starts before it has gone out.
void acabar_tarea(Estado& e, const Evento& ultimo) {
    const auto mensaje = mensaje_evento(ultimo.nombre, ultimo.carga);
    {
        std::lock_guard cerrojo(e.mutex);
        e.tarea_en_curso = false;
        if (mensaje) encolar(e, *mensaje);
    }
    e.hay_mensajes.notify_all();
    e.avisar_al_bucle();
}

}  // namespace

std::string direccion(const Estado& e) { return origen_local(e.puerto) + "/" + e.secreto + std::string(RUTA_PAGINA); }

Respuesta encargar(Estado& e, Invocacion invocacion) {
    std::future<Respuesta> respuesta;
    {
        std::lock_guard cerrojo(e.mutex);
        if (e.terminado) return cerrando();
        e.encargos.push_back(Encargo{std::move(invocacion), {}});
        respuesta = e.encargos.back().respuesta.get_future();
    }
    e.avisar_al_bucle();
    return respuesta.get();
}

Flujos::iterator abrir_flujo(Estado& e, std::optional<std::uint64_t> ultimo_visto) {
    Flujos::iterator flujo;
    {
        std::lock_guard cerrojo(e.mutex);
        e.hubo_flujo = true;
        // The id sets where a reconnection resumes; dropped streams come back within a second.
        flujo = e.flujos.insert(e.flujos.end(), Flujo{"id: " + std::to_string(e.ultimo_id) + "\nretry: 1000\n\n"});
        if (ultimo_visto) {
            for (const auto& enviado : e.enviados) {
                if (enviado.id > *ultimo_visto) flujo->push_back(enviado.mensaje);
            }
        }
    }
    e.avisar_al_bucle();  // the page has loaded: no load time-out any more
    return flujo;
}

void cerrar_flujo(Estado& e, Flujos::iterator flujo) {
    std::lock_guard cerrojo(e.mutex);
    e.flujos.erase(flujo);
}

std::optional<std::string> esperar_mensajes(Estado& e, Flujo& flujo) {
    std::unique_lock cerrojo(e.mutex);
    e.hay_mensajes.wait_for(cerrojo, LATIDO, [&] { return e.terminado || !flujo.empty(); });
    if (e.terminado) return std::nullopt;
    if (flujo.empty()) return ":\n\n";
    std::string texto;
    for (const auto& mensaje : flujo) texto += mensaje;
    flujo.clear();
    return texto;
}

bool difundir(Estado& e, std::string_view evento, const Json& carga) {
    auto mensaje = mensaje_evento(evento, carga);
    if (!mensaje) return false;
    {
        std::lock_guard cerrojo(e.mutex);
        if (!encolar(e, *mensaje)) return false;
    }
    e.hay_mensajes.notify_all();
    return true;
}

void pedir_salida(Estado& e, int codigo) {
    {
        std::lock_guard cerrojo(e.mutex);
        if (!e.salida) e.salida = codigo;
    }
    e.avisar_al_bucle();
}

void fallar(Estado& e, Fallo fallo) {
    {
        std::lock_guard cerrojo(e.mutex);
        if (!e.fallo) e.fallo = std::move(fallo);
    }
    e.avisar_al_bucle();
}

std::optional<Encargo> tomar_encargo(Estado& e) {
    std::lock_guard cerrojo(e.mutex);
    if (e.encargos.empty()) return std::nullopt;
    Encargo encargo = std::move(e.encargos.front());
    e.encargos.pop_front();
    return encargo;
}

bool iniciar_tarea(Estado& e, std::function<Evento()> trabajo) {
    std::thread anterior;
    {
        std::lock_guard cerrojo(e.mutex);
        if (e.tarea_en_curso || e.terminado || pedido_el_final(e)) return false;
        anterior = std::move(e.tarea);
        e.tarea_en_curso = true;
    }
    if (anterior.joinable()) anterior.join();  // it has already finished its work
    auto hilo = [&e, trabajo = std::move(trabajo)] { acabar_tarea(e, trabajo()); };
    try {
        std::thread nueva(std::move(hilo));
        std::lock_guard cerrojo(e.mutex);
        e.tarea = std::move(nueva);
    } catch (...) {
        std::lock_guard cerrojo(e.mutex);
        e.tarea_en_curso = false;
        throw;
    }
    return true;
}

bool acabando(Estado& e) {
    std::lock_guard cerrojo(e.mutex);
    return pedido_el_final(e);
}

std::optional<Resultado<int>> desenlace(Estado& e) {
    if (e.cargando_desde) {
        std::lock_guard cerrojo(e.mutex);
        if (e.hubo_flujo) {
            e.cargando_desde.reset();
        } else if (Reloj::now() - *e.cargando_desde >= e.configuracion.ventana.plazo_carga && !e.fallo) {
            e.fallo = Fallo("la página del instalador no cargó en " +
                            std::to_string(e.configuracion.ventana.plazo_carga.count()) + " s");
        }
    }
    std::lock_guard cerrojo(e.mutex);
    // Whatever asked for the end, a running install finishes first: nothing is left half-written.
    if (e.tarea_en_curso) return std::nullopt;
    if (e.fallo) return Resultado<int>(*e.fallo);
    if (e.salida) return Resultado<int>(*e.salida);
    return std::nullopt;
}

std::optional<std::chrono::milliseconds> espera_maxima(Estado& e) {
    if (!e.cargando_desde) return std::nullopt;
    const auto queda = e.configuracion.ventana.plazo_carga - (Reloj::now() - *e.cargando_desde);
    // Rounded up, so the loop does not wake a moment early and spin.
    return std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(queda));
}

void terminar(Estado& e) {
    std::deque<Encargo> pendientes;
    std::thread tarea;
    {
        std::lock_guard cerrojo(e.mutex);
        e.terminado = true;
        pendientes.swap(e.encargos);
        tarea = std::move(e.tarea);
    }
    for (auto& encargo : pendientes) encargo.respuesta.set_value(cerrando());
    e.hay_mensajes.notify_all();
    if (tarea.joinable()) tarea.join();
}

}  // namespace tendora::marco

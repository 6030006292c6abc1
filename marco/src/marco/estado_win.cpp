#include "marco/estado.hpp"

#include <algorithm>

#include "marco/protocolo.hpp"

namespace tendora::marco {

namespace {

using Reloj = std::chrono::steady_clock;

// A reload closes the page's stream and opens a new one; only a longer silence means the
// page is gone.
constexpr auto GRACIA_PAGINA = std::chrono::seconds(5);
// A write is what reveals a closed stream, so this also bounds how late a lost page is seen.
constexpr auto LATIDO = std::chrono::seconds(1);

void avisar_al_bucle(Estado& e) { SetEvent(e.despertar.get()); }

ErrorComando cerrando() { return {"la aplicación se está cerrando"}; }

}  // namespace

std::string origen(const Estado& e) { return "http://127.0.0.1:" + std::to_string(e.puerto); }

std::string direccion(const Estado& e) { return origen(e) + "/" + e.secreto + std::string(RUTA_PAGINA); }

Respuesta encargar(Estado& e, Invocacion invocacion) {
    std::future<Respuesta> respuesta;
    {
        std::lock_guard cerrojo(e.mutex);
        if (e.terminado) return cerrando();
        e.encargos.push_back(Encargo{std::move(invocacion), {}});
        respuesta = e.encargos.back().respuesta.get_future();
    }
    avisar_al_bucle(e);
    return respuesta.get();
}

Flujos::iterator abrir_flujo(Estado& e) {
    std::lock_guard cerrojo(e.mutex);
    e.hubo_flujo = true;
    // Dropped streams come back within a second, well inside the grace period.
    return e.flujos.insert(e.flujos.end(), Flujo{"retry: 1000\n\n"});
}

void cerrar_flujo(Estado& e, Flujos::iterator flujo) {
    {
        std::lock_guard cerrojo(e.mutex);
        e.flujos.erase(flujo);
        if (e.flujos.empty()) e.sin_flujos_desde = Reloj::now();
    }
    avisar_al_bucle(e);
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
        if (e.terminado || e.flujos.empty()) return false;
        for (auto& flujo : e.flujos) flujo.push_back(*mensaje);
    }
    e.hay_mensajes.notify_all();
    return true;
}

void pedir_salida(Estado& e, int codigo) {
    {
        std::lock_guard cerrojo(e.mutex);
        if (!e.salida) e.salida = codigo;
    }
    avisar_al_bucle(e);
}

void fallar(Estado& e, Fallo fallo) {
    {
        std::lock_guard cerrojo(e.mutex);
        if (!e.fallo) e.fallo = std::move(fallo);
    }
    avisar_al_bucle(e);
}

std::optional<Encargo> tomar_encargo(Estado& e) {
    std::lock_guard cerrojo(e.mutex);
    if (e.encargos.empty()) return std::nullopt;
    Encargo encargo = std::move(e.encargos.front());
    e.encargos.pop_front();
    return encargo;
}

std::optional<Resultado<int>> desenlace(Estado& e) {
    std::lock_guard cerrojo(e.mutex);
    if (e.fallo) return Resultado<int>(*e.fallo);
    if (e.salida) return Resultado<int>(*e.salida);
    if (e.hubo_flujo && e.flujos.empty() && Reloj::now() - e.sin_flujos_desde >= GRACIA_PAGINA) {
        return Resultado<int>(0);
    }
    return std::nullopt;
}

DWORD espera_maxima(Estado& e) {
    std::lock_guard cerrojo(e.mutex);
    if (!e.hubo_flujo || !e.flujos.empty()) return INFINITE;
    const auto queda = GRACIA_PAGINA - (Reloj::now() - e.sin_flujos_desde);
    // Rounded up, so the loop does not wake a moment early and spin.
    return static_cast<DWORD>(std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(queda).count()));
}

void terminar(Estado& e) {
    std::deque<Encargo> pendientes;
    {
        std::lock_guard cerrojo(e.mutex);
        e.terminado = true;
        pendientes.swap(e.encargos);
    }
    for (auto& encargo : pendientes) encargo.respuesta.set_value(cerrando());
    e.hay_mensajes.notify_all();
}

}  // namespace tendora::marco

// The run's decisions, apart from any window: when it ends and how, what a task may do,
// commands on their way to the loop and back, events for streams that come and go, and
// that every change the loop must look at wakes it.
#include "marco/estado.hpp"

#include <gtest/gtest.h>

namespace tendora::marco {
namespace {

using namespace std::chrono_literals;

// A run with no window: the loop's wake-ups are counted.
struct Corrida {
    Corrida()
        : estado(
              configuracion(), nullptr, "s",
              [this] {
                  std::lock_guard cerrojo(mutex);
                  ++avisos;
                  cambio.notify_all();
              },
              EstadoWinPropio(nullptr, nullptr)) {}
    ~Corrida() {
        soltar_tarea();
        terminar(estado);
    }

    static const Configuracion& configuracion() {
        static const Configuracion c;  // a load may take 30 s
        return c;
    }
    int avisos_dados() {
        std::lock_guard cerrojo(mutex);
        return avisos;
    }
    // Starts a task that runs until soltar_tarea or oir_fin_de_tarea, and ends with "fin".
    bool tarea() {
        const bool iniciada = iniciar_tarea(estado, [this] {
            std::unique_lock cerrojo(mutex);
            cambio.wait(cerrojo, [this] { return suelta; });
            return Evento{"fin", nullptr};
        });
        std::lock_guard cerrojo(mutex);
        corriendo = corriendo || iniciada;
        return iniciada;
    }
    // Lets the task end and waits until it has told the loop.
    void soltar_tarea() {
        std::unique_lock cerrojo(mutex);
        if (!corriendo) return;
        suelta = true;
        cambio.notify_all();
        const int antes = avisos;
        // A task that never tells the loop would leave it asleep: a failure, not a hang.
        EXPECT_TRUE(cambio.wait_for(cerrojo, 10s, [&] { return avisos > antes; })) << "la tarea no despertó al bucle";
        suelta = corriendo = false;
    }
    // Lets the task end and waits only until the open stream has its last event, as a page
    // that acts on it at once: the task's thread may not have told the loop yet.
    void oir_fin_de_tarea() {
        {
            std::lock_guard cerrojo(mutex);
            suelta = true;
        }
        cambio.notify_all();
        std::string oido;
        // Each wait ends within a second, with a keep-alive at least.
        for (int i = 0; i < 10 && oido.find("event: fin\n") == std::string::npos; ++i) {
            oido += esperar_mensajes(estado, **flujo).value_or("");
        }
        EXPECT_NE(oido.find("event: fin\n"), std::string::npos) << "no llegó el último evento de la tarea";
        std::lock_guard cerrojo(mutex);
        suelta = corriendo = false;
    }

    std::mutex mutex;
    std::condition_variable cambio;
    int avisos = 0;
    bool suelta = false;
    bool corriendo = false;
    Estado estado;
    std::optional<Flujos::iterator> flujo;
};

// The outcome as text: nothing, the exit code, or the Fallo.
std::string texto(const std::optional<Resultado<int>>& fin) {
    if (!fin) return "";
    return *fin ? std::to_string(fin->valor()) : fin->fallo().texto_completo();
}

TEST(Estado, ComoYCuandoTerminaLaCorrida) {
    enum Tipo { Salir, Fallar, Tarea, TareaRechazada, Soltar, Oir, Cargar, Flujo, Terminar };
    struct Paso {
        Tipo tipo;
        int valor = 0;  // the code; for Cargar, how many seconds ago the load began
    };
    struct Caso {
        const char* caso;
        std::vector<Paso> pasos;
        std::string desenlace;
        bool acabando;
        int avisos;
    };
    const std::string NO_CARGO = "la página del instalador no cargó en 30 s";
    const Caso casos[] = {
        {"nada pedido", {}, "", false, 0},
        {"salir", {{Salir, 3}}, "3", true, 1},
        {"el primer código queda", {{Salir, 3}, {Salir, 4}}, "3", true, 2},
        {"un fallo", {{Fallar, 1}}, "fallo 1", true, 1},
        {"el primer fallo queda", {{Fallar, 1}, {Fallar, 2}}, "fallo 1", true, 2},
        {"un fallo gana a la salida pedida antes", {{Salir, 0}, {Fallar, 1}}, "fallo 1", true, 2},
        {"y a la pedida después", {{Fallar, 1}, {Salir, 0}}, "fallo 1", true, 2},
        {"una tarea retiene la salida", {{Tarea}, {Salir, 0}}, "", true, 1},
        {"hasta que acaba", {{Tarea}, {Salir, 0}, {Soltar}}, "0", true, 2},
        {"una tarea retiene un fallo", {{Tarea}, {Fallar, 1}}, "", true, 1},
        {"hasta que acaba", {{Tarea}, {Fallar, 1}, {Soltar}}, "fallo 1", true, 2},
        {"una tarea acabada no termina la corrida", {{Tarea}, {Soltar}}, "", false, 1},
        {"una tarea a la vez", {{Tarea}, {TareaRechazada}, {Soltar}, {Tarea}, {Soltar}}, "", false, 2},
        {"oído su último evento, otra tarea empieza en seguida", {{Flujo}, {Tarea}, {Oir}, {Tarea}}, "", false, 2},
        {"y el fin de la anterior no suelta a la nueva", {{Flujo}, {Tarea}, {Oir}, {Tarea}, {Salir, 0}}, "", true, 3},
        {"ninguna tarea tras pedir la salida", {{Salir, 0}, {TareaRechazada}}, "0", true, 1},
        {"ninguna tarea tras un fallo", {{Fallar, 1}, {TareaRechazada}}, "fallo 1", true, 1},
        {"ninguna tarea tras terminar", {{Terminar}, {TareaRechazada}}, "", false, 0},
        {"una carga a tiempo", {{Cargar, 29}}, "", false, 0},
        {"una carga vencida", {{Cargar, 30}}, NO_CARGO, true, 0},
        {"una página que cargó no vence", {{Flujo}, {Cargar, 30}}, "", false, 1},
        {"el fallo de antes queda", {{Fallar, 1}, {Cargar, 30}}, "fallo 1", true, 1},
        {"una carga vencida gana a la salida", {{Salir, 0}, {Cargar, 30}}, NO_CARGO, true, 1},
        {"una tarea retiene la carga vencida", {{Tarea}, {Cargar, 30}}, "", true, 0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        Corrida r;
        for (const auto& p : c.pasos) {
            switch (p.tipo) {
                case Salir: pedir_salida(r.estado, p.valor); break;
                case Fallar: fallar(r.estado, Fallo("fallo " + std::to_string(p.valor))); break;
                case Tarea: EXPECT_TRUE(r.tarea()); break;
                case TareaRechazada: EXPECT_FALSE(r.tarea()); break;
                case Soltar: r.soltar_tarea(); break;
                case Oir: r.oir_fin_de_tarea(); break;
                case Cargar:
                    r.estado.cargando_desde = std::chrono::steady_clock::now() - std::chrono::seconds(p.valor);
                    break;
                case Flujo: r.flujo = abrir_flujo(r.estado, std::nullopt); break;
                case Terminar: terminar(r.estado); break;
            }
        }
        EXPECT_EQ(texto(desenlace(r.estado)), c.desenlace);
        EXPECT_EQ(acabando(r.estado), c.acabando);
        EXPECT_EQ(r.avisos_dados(), c.avisos);
    }
}

TEST(Estado, LaEsperaDelBucleLlegaHastaElPlazoDeLaCarga) {
    Corrida r;
    EXPECT_EQ(espera_maxima(r.estado), std::nullopt);
    r.estado.cargando_desde = std::chrono::steady_clock::now() - 10s;
    const auto espera = espera_maxima(r.estado);
    ASSERT_TRUE(espera);
    EXPECT_LE(*espera, 20000ms);
    EXPECT_GT(*espera, 19000ms);
    r.estado.cargando_desde = std::chrono::steady_clock::now() - 31s;
    EXPECT_EQ(espera_maxima(r.estado), 0ms);
}

TEST(Estado, UnComandoVaAlBucleYVuelveConSuRespuesta) {
    Corrida r;
    EXPECT_FALSE(tomar_encargo(r.estado));
    auto respuesta = std::async(std::launch::async, [&] { return encargar(r.estado, {"eco", Json::object()}); });
    {
        std::unique_lock cerrojo(r.mutex);
        r.cambio.wait(cerrojo, [&] { return r.avisos == 1; });
    }
    auto encargo = tomar_encargo(r.estado);
    ASSERT_TRUE(encargo);
    EXPECT_EQ(encargo->invocacion.comando, "eco");
    encargo->respuesta.set_value(Json(7));
    EXPECT_EQ(std::get<Json>(respuesta.get()), Json(7));

    // One waiting when the run ends, and one sent afterwards: both told so, neither run.
    auto pendiente = std::async(std::launch::async, [&] { return encargar(r.estado, {"eco", Json::object()}); });
    {
        std::unique_lock cerrojo(r.mutex);
        r.cambio.wait(cerrojo, [&] { return r.avisos == 2; });
    }
    terminar(r.estado);
    EXPECT_EQ(std::get<ErrorComando>(pendiente.get()).mensaje, "la aplicación se está cerrando");
    EXPECT_EQ(std::get<ErrorComando>(encargar(r.estado, {"eco", Json::object()})).mensaje,
              "la aplicación se está cerrando");
    EXPECT_FALSE(tomar_encargo(r.estado));
}

TEST(Estado, UnFlujoRecibeLoSuyoYAlVolverLoQuePerdio) {
    Corrida r;
    EXPECT_FALSE(difundir(r.estado, "antes", 1));  // kept, though nobody heard it
    auto primero = abrir_flujo(r.estado, std::nullopt);
    EXPECT_EQ(esperar_mensajes(r.estado, *primero), "id: 1\nretry: 1000\n\n");
    EXPECT_FALSE(difundir(r.estado, "con\nsalto", 1));
    EXPECT_TRUE(difundir(r.estado, "a", 2));
    EXPECT_TRUE(difundir(r.estado, "b", 3));
    EXPECT_EQ(esperar_mensajes(r.estado, *primero), "id: 2\nevent: a\ndata: 2\n\nid: 3\nevent: b\ndata: 3\n\n");
    cerrar_flujo(r.estado, primero);

    // A reconnection gets what came after the last it saw, a first connection nothing of it.
    auto vuelta = abrir_flujo(r.estado, 1);
    auto nuevo = abrir_flujo(r.estado, std::nullopt);
    EXPECT_EQ(esperar_mensajes(r.estado, *vuelta),
              "id: 3\nretry: 1000\n\nid: 2\nevent: a\ndata: 2\n\nid: 3\nevent: b\ndata: 3\n\n");
    EXPECT_EQ(esperar_mensajes(r.estado, *nuevo), "id: 3\nretry: 1000\n\n");
    cerrar_flujo(r.estado, nuevo);
    cerrar_flujo(r.estado, vuelta);

    // Only the latest 64 are kept for a reconnection.
    for (int i = 0; i < 70; ++i) difundir(r.estado, "n", i);
    auto tarde = abrir_flujo(r.estado, 0);
    const std::string recibido = *esperar_mensajes(r.estado, *tarde);
    EXPECT_EQ(recibido.find("\nid: 9\n"), std::string::npos) << recibido;
    EXPECT_NE(recibido.find("\nid: 10\nevent: n\ndata: 6\n"), std::string::npos) << recibido;
    EXPECT_TRUE(recibido.ends_with("id: 73\nevent: n\ndata: 69\n\n")) << recibido;

    // The run's end ends every stream and every event after it.
    terminar(r.estado);
    EXPECT_EQ(esperar_mensajes(r.estado, *tarde), std::nullopt);
    EXPECT_FALSE(difundir(r.estado, "tarde", 1));
    cerrar_flujo(r.estado, tarde);
}

}  // namespace
}  // namespace tendora::marco

// The window shell: one native window showing an embedded page, named commands from the
// page, events to it. The page is served on loopback and shown by the system's web view
// inside the window; the API is what any backend offers the installer.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "fallo/fallo.hpp"

namespace tendora::marco {

// Objects keep their keys in the order written, the order the page expects.
using Json = nlohmann::ordered_json;

// The one window: frameless, neither resizable nor maximizable, centred, created hidden
// (the start-up hook shows it). Sizes are logical pixels, scaled to the monitor.
struct ConfigVentana {
    std::string etiqueta = "principal";
    std::string titulo;
    int ancho = 720;
    int alto = 480;
    // The web view must have loaded the page by then, or the run fails.
    std::chrono::seconds plazo_carga{30};
};

// One embedded file, served at `ruta` (e.g. "/index.html").
struct Activo {
    std::string ruta;
    std::string tipo;  // Content-Type
    std::span<const std::uint8_t> datos;
};

// Pixels as RGBA rows, top row first.
struct Imagen {
    int ancho = 0;
    int alto = 0;
    std::span<const std::uint8_t> rgba;
};

struct Configuracion {
    std::string identificador;  // names the web view's data folders
    ConfigVentana ventana;
    Imagen icono;  // the window's icon, 16 × 16
    // The page's policy before the shell extends it ("default-src 'self'; ...").
    std::string politica;
    // SHA-256 of the page's inline script, base64, computed when the page was embedded.
    std::string hash_script;
    std::vector<Activo> activos;
};

// A command's failure as the page sees it: its promise is rejected with this text.
struct ErrorComando {
    std::string mensaje;
};
ErrorComando comando_no_encontrado(std::string_view comando);
ErrorComando argumento_invalido(std::string_view comando, std::string_view argumento, std::string_view motivo);

using Respuesta = std::variant<Json, ErrorComando>;

struct Invocacion {
    std::string comando;
    Json argumentos;  // an object whose keys are the argument names
};

// An event for the page: its name and what it carries.
struct Evento {
    std::string nombre;
    Json carga;
};

class Aplicacion;

// The installer's commands; nothing means "not mine": the shell answers command-not-found.
// Runs on the event-loop thread, one command at a time.
using Manejador = std::function<std::optional<Respuesta>(const Aplicacion&, const Invocacion&)>;

class Ventana {
public:
    void mostrar() const;
    void enfocar() const;

private:
    friend class Aplicacion;
    explicit Ventana(std::shared_ptr<struct Estado> estado) : estado_(std::move(estado)) {}
    std::shared_ptr<struct Estado> estado_;
};

// A handle on the running application; cheap to copy, usable from any thread.
class Aplicacion {
public:
    // Delivers the event to every listener of the page; false when it could not be.
    bool emitir(std::string_view evento, const Json& carga) const;
    // Ends the event loop; ejecutar then returns this code.
    void salir(int codigo) const;
    std::optional<Ventana> ventana(std::string_view etiqueta) const;
    // The system's folder picker, modal to the window; nothing when cancelled. Event-loop
    // thread only.
    std::optional<std::string> elegir_carpeta() const;
    // Runs `trabajo` on the run's task thread; false while another runs or the run is ending.
    // The event it returns is its last, sent as the task stops counting as running: a page
    // that hears it may start the next one at once. The run does not end, however it is
    // asked to, until the task has returned; a close meanwhile hides the window. Event-loop
    // thread only.
    bool iniciar_tarea(std::function<Evento()> trabajo) const;

private:
    friend Resultado<int> ejecutar(const Configuracion&, Manejador, std::function<void(const Aplicacion&)>);
    explicit Aplicacion(std::shared_ptr<struct Estado> estado) : estado_(std::move(estado)) {}
    std::shared_ptr<struct Estado> estado_;
};

// Creates the window and runs the event loop on the calling thread until the window is
// closed (0) or salir(code) is called (code). A Fallo when the shell cannot start, or when
// the web view fails, its browser dies, or the page does not load in time.
// With TENDORA_SETUP_DIRECCION naming a file, the window is made just the same but holds no
// web view: once it is shown, the page's address goes into that file for a browser of the
// caller's (automation and tests).
Resultado<int> ejecutar(const Configuracion& configuracion, Manejador manejador,
                        std::function<void(const Aplicacion&)> al_iniciar);

// Whether the web runtime the window needs can be found and loaded here (always, in the
// automation mode above, whose window holds no view); if not, why.
Resultado<> runtime_utilizable();

}  // namespace tendora::marco

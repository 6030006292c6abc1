/*
 * Answers the installer page's commands and runs its install as a task. The page's call enters at
 * manejar, which picks the handler by the command's name. An install's parameters are checked
 * first; then the task starts and the command is answered, so the outcome travels as an event, not
 * as the answer. Bad parameters come back as a command error, a failed install as an "error"
 * event.
 */
#include "puente.hpp"

#include "bitacora/bitacora.hpp"
#include "lanzador/lanzador.hpp"
#include "previa/previa.hpp"
#include "producto/producto.hpp"
#include "webview2/webview2.hpp"

namespace tendora::puente {
namespace {

// The order decides which missing key is reported first and matches the array form's positions.
// Each row must hold its key and the NUL: "crearEscritorio" has 15 characters and fills all 16.
constexpr char CLAVES[3][16] = {"carpeta", "crearEscritorio", "crearMenu"};

// The string alternative is the reason for refusal. Types are tested before any conversion, so a
// wrong one yields that text, not an exception from get. An empty folder passes here.
std::variant<ParametrosInstalar, std::string> de_valores(const marco::Json& carpeta, const marco::Json& escritorio,
                                                         const marco::Json& menu) {
    if (!carpeta.is_string()) return std::string("«carpeta» debe ser un texto");
    if (!escritorio.is_boolean()) return std::string("«crearEscritorio» debe ser verdadero o falso");
    if (!menu.is_boolean()) return std::string("«crearMenu» debe ser verdadero o falso");
    return ParametrosInstalar{carpeta.get<std::string>(), escritorio.get<bool>(), menu.get<bool>()};
}

std::optional<marco::Respuesta> instalar_en_hilo(const marco::Aplicacion& app, const marco::Invocacion& inv) {
    const auto it = inv.argumentos.find("parametros");
    if (it == inv.argumentos.end()) return marco::argumento_invalido(inv.comando, "parametros", "falta");
    auto leidos = leer_parametros(*it);
    if (auto* motivo = std::get_if<std::string>(&leidos)) {
        return marco::argumento_invalido(inv.comando, "parametros", *motivo);
    }
    // The task owns copies of the choices and of the application handle until it returns its
    // last event; the shell does not end the run before that.
    const bool iniciada = app.iniciar_tarea([app, p = std::get<ParametrosInstalar>(std::move(leidos))] {
        // The inner lambda refers to the task's own copy of the handle, which lives through this
        // synchronous call.
        return instalar_y_avisar(
            p, [&app](std::string_view evento, const marco::Json& carga) { return app.emitir(evento, carga); });
    });
    if (!iniciada) return marco::ErrorComando{"ya hay una instalación en curso"};
    // Null means the install was started, not that it finished.
    return marco::Json(nullptr);
}

std::optional<marco::Respuesta> abrir_app(const marco::Aplicacion& app, const marco::Invocacion& inv) {
    const auto it = inv.argumentos.find("carpeta");
    if (it == inv.argumentos.end()) return marco::argumento_invalido(inv.comando, "carpeta", "falta");
    if (!it->is_string()) return marco::argumento_invalido(inv.comando, "carpeta", "debe ser un texto");
    // A failed launch is only logged: the installer still exits with 0 and the page still gets
    // null.
    if (auto lanzada = lanzar_app(it->get<std::string>(), {}); !lanzada) {
        bitacora("Aviso: no se pudo abrir Tendora al terminar (" + lanzada.fallo().texto_corto() + ")");
    }
    app.salir(0);
    return marco::Json(nullptr);
}

}  // namespace

marco::Json estado_inicial() {
    auto carpeta = carpeta_instalacion(Argumentos{});
    marco::Json estado = marco::Json::object();
    estado["carpeta"] = carpeta ? carpeta.valor() : std::string("%LOCALAPPDATA%\\Tendora");
    estado["webview2"] = webview2_instalado();
    estado["version"] = std::string(VERSION_PRODUCTO);
    return estado;
}

std::variant<ParametrosInstalar, std::string> leer_parametros(const marco::Json& valor) {
    if (valor.is_array()) {
        // Values go by position: ["C:\\T", true, false] means that folder, a desktop shortcut and
        // no menu entry.
        if (valor.size() != 3) return std::string("se esperaban 3 elementos");
        return de_valores(valor[0], valor[1], valor[2]);
    }
    if (!valor.is_object()) return std::string("se esperaba un objeto");
    // Presence is settled first because operator[] on a const object cannot add a missing key.
    for (const char* clave : CLAVES) {
        if (!valor.contains(clave)) return "falta «" + std::string(clave) + "»";
    }
    return de_valores(valor["carpeta"], valor["crearEscritorio"], valor["crearMenu"]);
}

// Options the page does not offer keep their defaults.
Argumentos argumentos_de(const ParametrosInstalar& p) {
    Argumentos a;
    a.carpeta = p.carpeta;
    a.crear_escritorio = p.crear_escritorio;
    a.crear_menu = p.crear_menu;
    return a;
}

marco::Json informe_json(const Informe& informe) {
    marco::Json j = marco::Json::object();
    j["carpeta"] = informe.carpeta;
    j["accesoEscritorio"] = informe.acceso_escritorio;
    j["accesoMenu"] = informe.acceso_menu;
    j["webview2"] = informe.webview2;
    return j;
}

marco::Json error_json(const Fallo& fallo) {
    marco::Json j = marco::Json::object();
    j["mensaje"] = fallo.texto_completo();
    return j;
}

// What `emitir` returns is ignored, so an undelivered event does not stop the install. Exceptions
// become the "error" event here, since manejar's handler does not cover the task.
marco::Evento instalar_y_avisar(const ParametrosInstalar& p, const Emisor& emitir, const Etapas& etapas) noexcept {
    try {
        auto resultado = instalar(
            argumentos_de(p), [&](std::string_view texto) { emitir("progreso", marco::Json(std::string(texto))); },
            etapas,
            [&](int porcentaje) {
                // The inner pair makes this an object: 40 gives {"porcentaje": 40}.
                emitir("avance", marco::Json{{"porcentaje", porcentaje}});
            });
        if (resultado) return {"listo", informe_json(resultado.valor())};
        return {"error", error_json(resultado.fallo())};
    } catch (const std::exception& e) {
        return {"error", error_json(Fallo(std::string("fallo interno del instalador: ") + e.what()))};
    } catch (...) {
        return {"error", error_json(Fallo("fallo interno del instalador"))};
    }
}

std::optional<marco::Respuesta> manejar(const marco::Aplicacion& app, const marco::Invocacion& inv) {
    try {
        if (inv.comando == "cmd_estado_inicial") return estado_inicial();
        if (inv.comando == "cmd_elegir_carpeta") {
            auto carpeta = app.elegir_carpeta();
            return carpeta ? marco::Json(*carpeta) : marco::Json(nullptr);
        }
        if (inv.comando == "cmd_instalar") return instalar_en_hilo(app, inv);
        if (inv.comando == "cmd_abrir_app") return abrir_app(app, inv);
    } catch (const std::exception& e) {
        return marco::ErrorComando{std::string("fallo interno del instalador: ") + e.what()};
    }
    // An empty optional means the command was not recognised; a null Json is a real answer.
    return std::nullopt;
}

}  // namespace tendora::puente

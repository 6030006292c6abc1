/*
 * Translates between JSON text and the shell's commands, answers and events. A command's body is
 * read twice: leer_invocacion extracts the name and arguments, and argumento_con_clave_repetida
 * walks the text again for repeated keys, which the parsed value no longer shows. Answers and
 * events are both written through volcar. Malformed JSON throws in neither reading.
 */
#include "marco/protocolo.hpp"

#include <set>
#include <vector>

namespace tendora::marco {

namespace {

// Text from the installer may hold invalid UTF-8 (a path's display form never does, but
// nothing guarantees it): replaced rather than thrown.
std::string volcar(const Json& valor) { return valor.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

ErrorComando comando_no_encontrado(std::string_view comando) {
    return {"no existe el comando \"" + std::string(comando) + "\""};
}

ErrorComando argumento_invalido(std::string_view comando, std::string_view argumento, std::string_view motivo) {
    std::string mensaje =
        "argumento \"" + std::string(argumento) + "\" no válido en el comando \"" + std::string(comando) + "\"";
    if (!motivo.empty()) mensaje += ": " + std::string(motivo);
    return {std::move(mensaje)};
}

std::optional<Invocacion> leer_invocacion(std::string_view cuerpo) {
    // With exceptions turned off, a syntax error gives a discarded value, which is not an object
    // and so fails the next check.
    Json peticion = Json::parse(cuerpo, nullptr, false);
    if (!peticion.is_object()) return std::nullopt;
    auto comando = peticion.find("comando");
    if (comando == peticion.end() || !comando->is_string()) return std::nullopt;
    auto argumentos = peticion.find("argumentos");
    // Left out, the arguments become an empty object, so an Invocacion from here always holds an
    // object; an explicit null is refused below.
    if (argumentos == peticion.end()) return Invocacion{comando->get<std::string>(), Json::object()};
    if (!argumentos->is_object()) return std::nullopt;
    return Invocacion{comando->get<std::string>(), std::move(*argumentos)};
}

std::optional<std::string> argumento_con_clave_repetida(std::string_view cuerpo) {
    // The stack's size is the depth: 1 is the root, 2 the argument names, 3 or more the inside of
    // an argument. In {"argumentos":{"a":{"b":1,"b":2}}} the second "b" arrives at depth 3 and the
    // result is "a", not "b".
    std::vector<std::optional<std::set<std::string>>> abiertos;  // one per open container; arrays hold none
    std::string clave_raiz;
    std::string argumento;
    std::optional<std::string> hallado;
    auto revisar = [&](int, Json::parse_event_t evento, Json& valor) {
        switch (evento) {
            case Json::parse_event_t::object_start: abiertos.emplace_back(std::set<std::string>{}); break;
            case Json::parse_event_t::array_start: abiertos.emplace_back(std::nullopt); break;
            case Json::parse_event_t::object_end:
            case Json::parse_event_t::array_end:
                if (!abiertos.empty()) abiertos.pop_back();
                break;
            case Json::parse_event_t::key: {
                if (abiertos.empty() || !abiertos.back()) break;
                const std::string clave = valor.get<std::string>();
                // Remembers which root member the deeper keys belong to, since the walk itself
                // does not tell.
                if (abiertos.size() == 1) clave_raiz = clave;
                const bool en_argumentos = abiertos.size() >= 2 && clave_raiz == "argumentos";
                // Set before the insertion below, so an argument given twice reports its own name;
                // deeper keys leave it as it is.
                if (abiertos.size() == 2 && en_argumentos) argumento = clave;
                // The insertion comes first in the condition so that it runs for every key.
                // hallado keeps the first repetition when there are several.
                if (!abiertos.back()->insert(clave).second && en_argumentos && !hallado) hallado = argumento;
                break;
            }
            case Json::parse_event_t::value: break;
        }
        return true;
    };
    // Only the walk matters; the parsed value is dropped.
    [[maybe_unused]] const Json recorrido = Json::parse(cuerpo, revisar, false);
    return hallado;
}

std::string cuerpo_respuesta(const Respuesta& respuesta) {
    // The page tells failure from success by the member's name, so a command whose value is null
    // still gives {"ok":null}.
    if (const auto* error = std::get_if<ErrorComando>(&respuesta)) return volcar(Json{{"error", error->mensaje}});
    return volcar(Json{{"ok", std::get<Json>(respuesta)}});
}

std::optional<std::string> mensaje_evento(std::string_view evento, const Json& carga) {
    // A line break in the name would end its field, and what follows would be read as another
    // field of the event.
    if (evento.empty() || evento.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
    // Compact JSON never spans lines: one data field is enough.
    return "event: " + std::string(evento) + "\ndata: " + volcar(carga) + "\n\n";
}

}  // namespace tendora::marco

#include "marco/protocolo.hpp"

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
    std::string mensaje = "argumento \"" + std::string(argumento) + "\" no válido en el comando \"" +
                          std::string(comando) + "\"";
    if (!motivo.empty()) mensaje += ": " + std::string(motivo);
    return {std::move(mensaje)};
}

std::optional<Invocacion> leer_invocacion(std::string_view cuerpo) {
    Json peticion = Json::parse(cuerpo, nullptr, false);
    if (!peticion.is_object()) return std::nullopt;
    auto comando = peticion.find("comando");
    if (comando == peticion.end() || !comando->is_string()) return std::nullopt;
    auto argumentos = peticion.find("argumentos");
    if (argumentos == peticion.end()) return Invocacion{comando->get<std::string>(), Json::object()};
    if (!argumentos->is_object()) return std::nullopt;
    return Invocacion{comando->get<std::string>(), std::move(*argumentos)};
}

std::string cuerpo_respuesta(const Respuesta& respuesta) {
    if (const auto* error = std::get_if<ErrorComando>(&respuesta)) return volcar(Json{{"error", error->mensaje}});
    return volcar(Json{{"ok", std::get<Json>(respuesta)}});
}

std::optional<std::string> mensaje_evento(std::string_view evento, const Json& carga) {
    if (evento.empty() || evento.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
    // Compact JSON never spans lines: one data field is enough.
    return "event: " + std::string(evento) + "\ndata: " + volcar(carga) + "\n\n";
}

}  // namespace tendora::marco

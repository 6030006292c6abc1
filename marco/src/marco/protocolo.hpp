// What travels between the page and the shell: the IPC body and answer, the event-stream
// messages, and the reserved names. Portable.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "marco/marco.hpp"

namespace tendora::marco {

// Paths below the per-launch prefix "/<secret>".
inline constexpr std::string_view RUTA_PAGINA = "/index.html";
inline constexpr std::string_view RUTA_IPC = "/ipc";
inline constexpr std::string_view RUTA_EVENTOS = "/eventos";

// Commands with this prefix belong to the shell; the installer's handler never sees them.
inline constexpr std::string_view PREFIJO_INTEGRADOS = "marco:";

// {"comando": "...", "argumentos": {...}}; "argumentos" may be left out. Nothing when the
// body is not that.
std::optional<Invocacion> leer_invocacion(std::string_view cuerpo);

// The argument in which some object holds a key twice (or the argument given twice):
// a JSON parser keeps only the last of them, so this is judged on the text.
std::optional<std::string> argumento_con_clave_repetida(std::string_view cuerpo);

// {"ok": <value>} or {"error": "<text>"}.
std::string cuerpo_respuesta(const Respuesta& respuesta);

// One server-sent event: "event: <name>", "data: <json>" and a blank line. Nothing for a
// name the format cannot carry (empty, or with a line break).
std::optional<std::string> mensaje_evento(std::string_view evento, const Json& carga);

}  // namespace tendora::marco

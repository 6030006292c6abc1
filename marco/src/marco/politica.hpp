// Who the page's server serves and what each request gets: a function of what arrived on
// the connection and of what the server knows of itself. Portable, so it is tested natively
// and fuzzed; the sockets, the threads and the event loop are in servidor_win.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "marco/http.hpp"
#include "marco/marco.hpp"

namespace tendora::marco {

// What the server knows of itself when it decides.
struct Sitio {
    const Configuracion& configuracion;  // the assets, the page's policy and script hash, the icon
    std::string_view secreto;
    int puerto;
};

// "http://127.0.0.1:<port>": the page's origin.
std::string origen_local(int puerto);

// Whether `url` lies on the page's origin: origen_local(puerto) exactly, alone or followed by
// a path. The one rule for an Origin field and for where the web view may navigate. Judged
// on the text as a browser writes it, so another scheme, port, host or spelling of it (a
// userinfo, upper case, a default port) is another origin.
bool en_origen_local(std::string_view url, int puerto);

// An answer written whole. No CORS headers, ever: a foreign origin can read nothing.
struct Contestacion {
    int codigo = 200;
    std::string tipo;  // Content-Type; none when empty
    std::string cuerpo;
    std::vector<http::Campo> campos;  // besides the ones every answer carries
    // A request refused before it was read whole: answered, then the connection ends.
    bool despedir = false;
};

// A command from the page, to be run on the event loop; its answer is contestar_comando's.
struct Comando {
    Invocacion invocacion;
};

// The event stream: held open, resuming after the event the page saw last (a reconnection).
struct Eventos {
    std::optional<std::uint64_t> ultimo_visto;
    bool trozos = true;  // chunked; an HTTP/1.0 client reads until the connection closes
};

using Decision = std::variant<Contestacion, Comando, Eventos>;

// The fate of what was read, which must not be `falta`. Host pins the name the page was
// loaded by (no DNS rebinding); a foreign page's request shows its Origin; every path starts
// with the secret; commands come only from the page's origin, as JSON. `nonce` is a fresh
// one for this request, used only by the page; empty when none could be made (500).
Decision decidir(const Sitio& sitio, const http::Lectura& lectura, std::string_view nonce);

Contestacion contestar_comando(const Respuesta& respuesta);

// The bytes of an answer: its head with the fields every answer carries and its length,
// "Connection: close" unless `mantener`, and the body unless `cabeza_sola` (HEAD).
std::string respuesta(const Contestacion& c, bool cabeza_sola, bool mantener);

// The event stream's head; its messages follow as chunks, or plain when not `trozos`.
std::string cabeza_eventos(bool trozos);

}  // namespace tendora::marco

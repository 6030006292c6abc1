/*
 * Turns a request already read into an answer, a command for the event loop or an event stream to
 * open, without touching a socket. decidir settles refused reads first, then checks Host, Origin
 * and the secret, and only then chooses by method and by the path left after the secret. A
 * command's result comes back through contestar_comando; respuesta and cabeza_eventos produce the
 * bytes to write. Nothing here keeps state between calls.
 */
#include "marco/politica.hpp"

#include <charconv>

#include "marco/pagina.hpp"
#include "marco/protocolo.hpp"
#include "texto/texto.hpp"

namespace tendora::marco {

namespace {

Contestacion con_codigo(int codigo) {
    Contestacion c;
    c.codigo = codigo;
    return c;
}

// Takes as long whatever the content, so timing tells nothing about the secret.
bool iguales_sin_pistas(std::string_view a, std::string_view b) {
    // tras_secreto passes equal lengths, so this only keeps the loop from indexing past the end of
    // b.
    if (a.size() != b.size()) return false;
    unsigned diferencia = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diferencia |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diferencia == 0;
}

// The path after "/<secret>", which must start it; nothing when it does not.
std::optional<std::string_view> tras_secreto(const Sitio& s, std::string_view ruta) {
    const std::size_t largo = 1 + s.secreto.size();
    // With a secret of four characters largo is 5: "/abcd/ipc" has its slashes at 0 and 5 and
    // yields "/ipc", while "/abcd" alone is too short. The size test comes first so that both
    // indexes exist.
    if (ruta.size() <= largo || ruta[0] != '/' || ruta[largo] != '/') return std::nullopt;
    if (!iguales_sin_pistas(ruta.substr(1, s.secreto.size()), s.secreto)) return std::nullopt;
    return ruta.substr(largo);
}

bool campo_es(const http::Peticion& p, std::string_view nombre, std::string_view valor) {
    const auto hallado = p.campo(nombre);
    // A repeated field reads as absent, so two Host fields fail even when both hold the right
    // value.
    return hallado && *hallado == valor;
}

// Sent by the page itself: one Origin field, on its origin.
bool de_la_pagina(const Sitio& s, const http::Peticion& p) {
    const auto origen = p.campo("Origin");
    return origen && en_origen_local(*origen, s.puerto);
}

// The path below the secret, for a request that may be served at all.
std::optional<std::string_view> admitida(const Sitio& s, const http::Peticion& p) {
    if (!campo_es(p, "Host", "127.0.0.1:" + std::to_string(s.puerto))) return std::nullopt;
    // Counted rather than read, because a repeated Origin would look like none and pass. A request
    // without the field goes on.
    if (p.cuantos("Origin") > 0 && !de_la_pagina(s, p)) return std::nullopt;
    return tras_secreto(s, p.ruta);
}

// A foreign page cannot send this type without a preflight, which gets no CORS headers.
bool es_json(std::string_view tipo) {
    // Without a ';' find gives npos and substr keeps the whole text, so "application/json;
    // charset=utf-8" and the bare type both match.
    return mayusculas_ascii(recortar_blancos(tipo.substr(0, tipo.find(';')))) == "APPLICATION/JSON";
}

Contestacion servir_pagina(const Sitio& s, const Activo& pagina, std::string_view nonce) {
    if (nonce.empty()) return con_codigo(500);
    const auto& c = s.configuracion;
    const std::string_view texto(reinterpret_cast<const char*>(pagina.datos.data()), pagina.datos.size());
    // The shell's script lands before the page's <meta charset>, perhaps beyond the bytes a
    // browser scans for it: the header names the charset instead.
    std::string tipo = pagina.tipo;
    if (mayusculas_ascii(tipo).find("CHARSET=") == std::string::npos) tipo += "; charset=utf-8";
    return {200,
            std::move(tipo),
            preparar_pagina(texto, nonce, c.icono),
            {{"Content-Security-Policy", ampliar_politica(c.politica, nonce, c.hash_script, origen_local(s.puerto))}}};
}

Contestacion servir_activo(const Sitio& s, std::string_view ruta, std::string_view nonce) {
    for (const auto& activo : s.configuracion.activos) {
        if (activo.ruta != ruta) continue;
        if (ruta == RUTA_PAGINA) return servir_pagina(s, activo, nonce);
        return {
            200, activo.tipo, std::string(reinterpret_cast<const char*>(activo.datos.data()), activo.datos.size()), {}};
    }
    return con_codigo(404);
}

Decision atender_ipc(const Sitio& s, const http::Peticion& p) {
    // Stricter than admitida: here a missing Origin is refused too, and a missing type becomes
    // empty text, which es_json rejects.
    if (!de_la_pagina(s, p) || !es_json(p.campo("Content-Type").value_or(""))) {
        return con_codigo(403);
    }
    auto invocacion = leer_invocacion(p.cuerpo);
    if (!invocacion) return con_codigo(400);
    // Needs the raw body, as parsing has already dropped the earlier value. The answer is a 200
    // carrying an error, so the page sees a failed command and not a failed request.
    if (auto argumento = argumento_con_clave_repetida(p.cuerpo)) {
        return contestar_comando(argumento_invalido(invocacion->comando, *argumento, "una clave aparece dos veces"));
    }
    return Comando{std::move(*invocacion)};
}

// The last event a reconnecting stream saw; nothing for a first connection.
std::optional<std::uint64_t> ultimo_visto(const http::Peticion& p) {
    const auto texto = p.campo("Last-Event-ID");
    if (!texto) return std::nullopt;
    std::uint64_t id = 0;
    const auto [fin, error] = std::from_chars(texto->data(), texto->data() + texto->size(), id);
    // "12a" stops before its end and a number beyond 64 bits sets the error; both count as a first
    // connection.
    if (error != std::errc() || fin != texto->data() + texto->size()) return std::nullopt;
    return id;
}

std::vector<http::Campo> campos_comunes() {
    return {{"Cache-Control", "no-store"}, {"Referrer-Policy", "no-referrer"}, {"X-Content-Type-Options", "nosniff"}};
}

}  // namespace

std::string origen_local(int puerto) { return "http://127.0.0.1:" + std::to_string(puerto); }

bool en_origen_local(std::string_view url, int puerto) {
    const std::string origen = origen_local(puerto);
    return url.starts_with(origen) && (url.size() == origen.size() || url[origen.size()] == '/');
}

Decision decidir(const Sitio& sitio, const http::Lectura& lectura, std::string_view nonce) {
    if (lectura.estado != http::Lectura::Estado::lista) {
        Contestacion c = con_codigo(lectura.codigo);
        c.despedir = true;
        return c;
    }
    const http::Peticion& p = lectura.peticion;
    const auto ruta = admitida(sitio, p);
    // Decided before any route is looked at, so a request without the secret gets the same 403
    // whether or not its path exists.
    if (!ruta) return con_codigo(403);
    if (p.metodo == "GET" && *ruta == RUTA_EVENTOS) return Eventos{ultimo_visto(p), !p.version_10};
    if (p.metodo == "POST" && *ruta == RUTA_IPC) return atender_ipc(sitio, p);
    if (p.metodo == "GET" || p.metodo == "HEAD") return servir_activo(sitio, *ruta, nonce);
    return con_codigo(404);
}

Contestacion contestar_comando(const Respuesta& r) { return {200, "application/json", cuerpo_respuesta(r), {}}; }

std::string respuesta(const Contestacion& c, bool cabeza_sola, bool mantener) {
    auto campos = campos_comunes();
    campos.insert(campos.end(), c.campos.begin(), c.campos.end());
    if (!c.tipo.empty()) campos.push_back({"Content-Type", c.tipo});
    // States the body's size even when cabeza_sola leaves the body out.
    campos.push_back({"Content-Length", std::to_string(c.cuerpo.size())});
    if (!mantener) campos.push_back({"Connection", "close"});
    std::string salida = http::cabeza_respuesta(c.codigo, campos);
    if (!cabeza_sola) salida += c.cuerpo;
    return salida;
}

std::string cabeza_eventos(bool trozos) {
    auto campos = campos_comunes();
    campos.push_back({"Content-Type", "text/event-stream"});
    // Without chunks the stream has no end marker, so closing the connection is what ends it.
    campos.push_back(trozos ? http::Campo{"Transfer-Encoding", "chunked"} : http::Campo{"Connection", "close"});
    return http::cabeza_respuesta(200, campos);
}

}  // namespace tendora::marco

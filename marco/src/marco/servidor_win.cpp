// httplib first: it brings winsock2.h, which must come before windows.h.
#include <httplib.h>

#include <atomic>
#include <charconv>
#include <thread>

#include "marco/azar.hpp"
#include "marco/pagina.hpp"
#include "marco/protocolo.hpp"
#include "marco/servidor.hpp"
#include "texto/texto.hpp"

namespace tendora::marco {

namespace {

using httplib::Request;
using httplib::Response;
using Trato = httplib::Server::HandlerResponse;

// Each event stream and each command waiting for the loop holds a thread, and a browser
// keeps up to six idle connections that hold one each until their keep-alive ends.
constexpr std::size_t HILOS = 16;
constexpr std::size_t CUERPO_MAXIMO = 1 << 20;
// A connection that sends its request slowly, or none, gives its thread back this soon.
constexpr time_t ESPERA_LECTURA_S = 2;
constexpr time_t ESPERA_ESCRITURA_S = 5;
constexpr std::size_t OCTETOS_NONCE = 16;

// Takes as long whatever the content, so timing tells nothing about the secret.
bool iguales_sin_pistas(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned diferencia = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diferencia |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diferencia == 0;
}

// The path after "/<secret>", which must start it; nothing when it does not.
std::optional<std::string_view> tras_secreto(const Estado& e, std::string_view ruta) {
    const std::size_t largo = 1 + e.secreto.size();
    if (ruta.size() <= largo || ruta[0] != '/' || ruta[largo] != '/') return std::nullopt;
    if (!iguales_sin_pistas(ruta.substr(1, e.secreto.size()), e.secreto)) return std::nullopt;
    return ruta.substr(largo);
}

bool cabecera_es(const Request& req, const char* nombre, std::string_view valor) {
    return req.get_header_value_count(nombre) == 1 && req.get_header_value(nombre) == valor;
}

// The path below the secret, for a request that may be served at all. Host pins the name
// the page was loaded by (no DNS rebinding); a foreign page's request shows its Origin.
std::optional<std::string_view> admitida(const Estado& e, const Request& req) {
    if (!cabecera_es(req, "Host", "127.0.0.1:" + std::to_string(e.puerto))) return std::nullopt;
    if (req.has_header("Origin") && !cabecera_es(req, "Origin", origen(e))) return std::nullopt;
    return tras_secreto(e, req.path);
}

// A foreign page cannot send this type without a preflight, which gets no CORS headers.
bool es_json(std::string_view tipo) {
    return mayusculas_ascii(recortar_blancos(tipo.substr(0, tipo.find(';')))) == "APPLICATION/JSON";
}

void servir_pagina(const Estado& e, const Activo& pagina, Response& res) {
    auto nonce = hex_aleatorio(OCTETOS_NONCE);
    if (!nonce) {
        res.status = 500;
        return;
    }
    const auto& c = e.configuracion;
    res.set_header("Content-Security-Policy", ampliar_politica(c.politica, nonce.valor(), c.hash_script, origen(e)));
    const std::string_view texto(reinterpret_cast<const char*>(pagina.datos.data()), pagina.datos.size());
    // The shell's script lands before the page's <meta charset>, perhaps beyond the bytes a
    // browser scans for it: the header names the charset instead.
    std::string tipo = pagina.tipo;
    if (mayusculas_ascii(tipo).find("CHARSET=") == std::string::npos) tipo += "; charset=utf-8";
    res.set_content(preparar_pagina(texto, nonce.valor(), c.icono), tipo);
}

void servir_activo(const Estado& e, std::string_view ruta, Response& res) {
    for (const auto& activo : e.configuracion.activos) {
        if (activo.ruta != ruta) continue;
        if (ruta == RUTA_PAGINA) return servir_pagina(e, activo, res);
        res.set_content(reinterpret_cast<const char*>(activo.datos.data()), activo.datos.size(), activo.tipo.c_str());
        return;
    }
    res.status = 404;
}

// The last event a reconnecting stream saw; nothing for a first connection.
std::optional<std::uint64_t> ultimo_visto(const Request& req) {
    if (!req.has_header("Last-Event-ID")) return std::nullopt;
    const std::string texto = req.get_header_value("Last-Event-ID");
    std::uint64_t id = 0;
    const auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), id);
    if (error != std::errc() || fin != texto.data() + texto.size()) return std::nullopt;
    return id;
}

void abrir_eventos(Estado& e, const Request& req, Response& res) {
    const auto flujo = abrir_flujo(e, ultimo_visto(req));
    res.set_chunked_content_provider(
        "text/event-stream",
        [&e, flujo](std::size_t, httplib::DataSink& sink) {
            const auto texto = esperar_mensajes(e, *flujo);
            return texto && sink.write(texto->data(), texto->size());
        },
        [&e, flujo](bool) { cerrar_flujo(e, flujo); });
}

void atender_ipc(Estado& e, const Request& req, Response& res) {
    if (!cabecera_es(req, "Origin", origen(e)) || !es_json(req.get_header_value("Content-Type"))) {
        res.status = 403;
        return;
    }
    auto invocacion = leer_invocacion(req.body);
    if (!invocacion) {
        res.status = 400;
        return;
    }
    if (auto argumento = argumento_con_clave_repetida(req.body)) {
        res.set_content(cuerpo_respuesta(argumento_invalido(invocacion->comando, *argumento, "una clave aparece dos veces")),
                        "application/json");
        return;
    }
    res.set_content(cuerpo_respuesta(encargar(e, std::move(*invocacion))), "application/json");
}

void configurar(httplib::Server& http, Estado& e) {
    http.new_task_queue = [] { return new httplib::ThreadPool(HILOS); };
    // An idle connection holds its thread, and stopping the server waits for it.
    http.set_keep_alive_timeout(1);
    http.set_payload_max_length(CUERPO_MAXIMO);
    http.set_read_timeout(ESPERA_LECTURA_S, 0);
    http.set_write_timeout(ESPERA_ESCRITURA_S, 0);
    // No CORS headers, ever: a foreign origin can read nothing.
    http.set_default_headers({
        {"Cache-Control", "no-store"},
        {"Referrer-Policy", "no-referrer"},
        {"X-Content-Type-Options", "nosniff"},
    });
    // Everything but the IPC call is answered here, where no regular expression sees the
    // path; the IPC call goes on to its route because its body is read there.
    http.set_pre_routing_handler([&e](const Request& req, Response& res) {
        const auto ruta = admitida(e, req);
        if (!ruta) {
            res.status = 403;
        } else if (req.method == "POST" && *ruta == RUTA_IPC) {
            return Trato::Unhandled;
        } else if (req.method == "GET" && *ruta == RUTA_EVENTOS) {
            abrir_eventos(e, req, res);
        } else if (req.method == "GET" || req.method == "HEAD") {
            servir_activo(e, *ruta, res);
        } else {
            res.status = 404;
        }
        return Trato::Handled;
    });
    // The secret is hexadecimal: nothing in it is special to the pattern.
    http.Post("/" + e.secreto + std::string(RUTA_IPC),
              [&e](const Request& req, Response& res) { atender_ipc(e, req, res); });
    // Without this httplib would copy the exception's text into a header.
    http.set_exception_handler([](const Request&, Response& res, std::exception_ptr) { res.status = 500; });
}

}  // namespace

struct Servidor::Interno {
    httplib::Server http;
    std::thread hilo;
    std::atomic<bool> acabado{false};
};

Servidor::Servidor(std::unique_ptr<Interno> interno) : interno_(std::move(interno)) {}

Servidor::~Servidor() {
    interno_->http.stop();
    interno_->hilo.join();
}

Resultado<std::unique_ptr<Servidor>> Servidor::iniciar(Estado& e) {
    auto interno = std::make_unique<Interno>();
    Interno& i = *interno;
    configurar(i.http, e);
    const int puerto = i.http.bind_to_any_port("127.0.0.1");
    // httplib keeps no error code, and the socket call's own is gone by now.
    if (puerto <= 0) return Fallo("no se pudo escuchar en 127.0.0.1");
    e.puerto = puerto;
    i.hilo = std::thread([&i] {
        i.http.listen_after_bind();
        i.acabado = true;
    });
    std::unique_ptr<Servidor> servidor(new Servidor(std::move(interno)));
    // stop() only takes effect once the accept loop runs.
    while (!i.http.is_running() && !i.acabado) std::this_thread::yield();
    if (i.acabado) return Fallo("el servidor de la ventana se detuvo al arrancar");
    return servidor;
}

}  // namespace tendora::marco

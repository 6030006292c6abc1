// winsock2.h first: windows.h, which the shell's headers bring, must come after it.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "marco/azar.hpp"
#include "marco/http.hpp"
#include "marco/pagina.hpp"
#include "marco/protocolo.hpp"
#include "marco/servidor.hpp"
#include "texto/texto.hpp"
#include "win/recurso.hpp"

namespace tendora::marco {

namespace {

using namespace std::chrono_literals;
using Reloj = std::chrono::steady_clock;
using Milisegundos = std::chrono::milliseconds;

// Each event stream and each command waiting for the loop holds a thread, and a browser
// keeps up to six idle connections that hold one each until their keep-alive ends.
constexpr std::size_t HILOS = 16;
// Connections accepted while every thread is busy wait for one; beyond this many they are closed.
constexpr std::size_t EN_ESPERA_MAXIMO = 256;
// A connection that sends its request's head slowly, or none, gives its thread back this soon;
// so does one that stops in the middle of a body.
constexpr Milisegundos ESPERA_LECTURA = 2s;
constexpr DWORD ESPERA_ESCRITURA_MS = 5000;
// An idle connection holds its thread, and stopping the server waits for it.
constexpr Milisegundos ESPERA_INACTIVA = 1s;
constexpr std::size_t BLOQUE_LECTURA = 64 << 10;
constexpr std::size_t OCTETOS_NONCE = 16;

// Here rather than with the other owners: their header would need winsock2.h before windows.h.
using Enchufe = win::Propio<SOCKET, &closesocket, -1>;

Fallo fallo_red(std::string mensaje) {
    return Fallo(std::move(mensaje), fallo_sistema(static_cast<std::uint32_t>(WSAGetLastError())));
}

// What a request is answered with. No CORS headers, ever: a foreign origin can read nothing.
struct Contestacion {
    int codigo = 200;
    std::string tipo;  // Content-Type; none when empty
    std::string cuerpo;
    std::vector<http::Campo> campos;  // besides the ones every answer carries
};

Contestacion con_codigo(int codigo) {
    Contestacion c;
    c.codigo = codigo;
    return c;
}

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

bool campo_es(const http::Peticion& p, std::string_view nombre, std::string_view valor) {
    const auto hallado = p.campo(nombre);
    return hallado && *hallado == valor;
}

// The path below the secret, for a request that may be served at all. Host pins the name
// the page was loaded by (no DNS rebinding); a foreign page's request shows its Origin.
std::optional<std::string_view> admitida(const Estado& e, const http::Peticion& p) {
    if (!campo_es(p, "Host", "127.0.0.1:" + std::to_string(e.puerto))) return std::nullopt;
    if (p.cuantos("Origin") > 0 && !campo_es(p, "Origin", origen(e))) return std::nullopt;
    return tras_secreto(e, p.ruta);
}

// A foreign page cannot send this type without a preflight, which gets no CORS headers.
bool es_json(std::string_view tipo) {
    return mayusculas_ascii(recortar_blancos(tipo.substr(0, tipo.find(';')))) == "APPLICATION/JSON";
}

Contestacion servir_pagina(const Estado& e, const Activo& pagina) {
    auto nonce = hex_aleatorio(OCTETOS_NONCE);
    if (!nonce) return con_codigo(500);
    const auto& c = e.configuracion;
    const std::string_view texto(reinterpret_cast<const char*>(pagina.datos.data()), pagina.datos.size());
    // The shell's script lands before the page's <meta charset>, perhaps beyond the bytes a
    // browser scans for it: the header names the charset instead.
    std::string tipo = pagina.tipo;
    if (mayusculas_ascii(tipo).find("CHARSET=") == std::string::npos) tipo += "; charset=utf-8";
    return {200,
            std::move(tipo),
            preparar_pagina(texto, nonce.valor(), c.icono),
            {{"Content-Security-Policy", ampliar_politica(c.politica, nonce.valor(), c.hash_script, origen(e))}}};
}

Contestacion servir_activo(const Estado& e, std::string_view ruta) {
    for (const auto& activo : e.configuracion.activos) {
        if (activo.ruta != ruta) continue;
        if (ruta == RUTA_PAGINA) return servir_pagina(e, activo);
        return {
            200, activo.tipo, std::string(reinterpret_cast<const char*>(activo.datos.data()), activo.datos.size()), {}};
    }
    return con_codigo(404);
}

Contestacion atender_ipc(Estado& e, const http::Peticion& p) {
    if (!campo_es(p, "Origin", origen(e)) || !es_json(p.campo("Content-Type").value_or(""))) return con_codigo(403);
    auto invocacion = leer_invocacion(p.cuerpo);
    if (!invocacion) return con_codigo(400);
    if (auto argumento = argumento_con_clave_repetida(p.cuerpo)) {
        return {200,
                "application/json",
                cuerpo_respuesta(argumento_invalido(invocacion->comando, *argumento, "una clave aparece dos veces")),
                {}};
    }
    return {200, "application/json", cuerpo_respuesta(encargar(e, std::move(*invocacion))), {}};
}

// The last event a reconnecting stream saw; nothing for a first connection.
std::optional<std::uint64_t> ultimo_visto(const http::Peticion& p) {
    const auto texto = p.campo("Last-Event-ID");
    if (!texto) return std::nullopt;
    std::uint64_t id = 0;
    const auto [fin, error] = std::from_chars(texto->data(), texto->data() + texto->size(), id);
    if (error != std::errc() || fin != texto->data() + texto->size()) return std::nullopt;
    return id;
}

std::vector<http::Campo> campos_comunes() {
    return {{"Cache-Control", "no-store"}, {"Referrer-Policy", "no-referrer"}, {"X-Content-Type-Options", "nosniff"}};
}

// One accepted connection: what has arrived and not been read yet, and the writes.
class Conexion {
public:
    explicit Conexion(Enchufe enchufe) : enchufe_(std::move(enchufe)) {}

    std::string recibido;

    // More bytes into `recibido`; false when none came within `espera` or the peer is gone.
    bool recibir(Milisegundos espera) {
        if (espera <= 0ms) return false;
        fd_set legibles;
        FD_ZERO(&legibles);
        FD_SET(enchufe_.get(), &legibles);
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(espera).count();
        timeval limite{static_cast<long>(us / 1000000), static_cast<long>(us % 1000000)};
        if (select(0, &legibles, nullptr, nullptr, &limite) != 1) return false;
        const std::size_t antes = recibido.size();
        recibido.resize(antes + BLOQUE_LECTURA);
        const int n = recv(enchufe_.get(), recibido.data() + antes, static_cast<int>(BLOQUE_LECTURA), 0);
        recibido.resize(antes + static_cast<std::size_t>(n > 0 ? n : 0));
        return n > 0;
    }

    // All of it, or false (the peer is gone or read nothing for the write time-out).
    bool escribir(std::string_view datos) {
        while (!datos.empty()) {
            const auto largo = static_cast<int>(std::min<std::size_t>(datos.size(), 1 << 30));
            const int n = send(enchufe_.get(), datos.data(), largo, 0);
            if (n <= 0) return false;
            datos.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // After a refusal the peer may still be sending the rest of its request; closing with
    // unread bytes would reset the connection before it read the answer.
    void despedir() {
        shutdown(enchufe_.get(), SD_SEND);
        const auto hasta = Reloj::now() + ESPERA_LECTURA;
        for (recibido.clear(); recibir(std::chrono::ceil<Milisegundos>(hasta - Reloj::now())); recibido.clear()) {
        }
    }

private:
    Enchufe enchufe_;
};

Contestacion contestar(Estado& e, const http::Peticion& p) {
    const auto ruta = admitida(e, p);
    if (!ruta) return con_codigo(403);
    if (p.metodo == "POST" && *ruta == RUTA_IPC) return atender_ipc(e, p);
    if (p.metodo == "GET" || p.metodo == "HEAD") return servir_activo(e, *ruta);
    return con_codigo(404);
}

// Writes the answer; false when the connection is to end.
bool enviar(Conexion& c, const Contestacion& r, bool cabeza_sola, bool mantener) {
    auto campos = campos_comunes();
    campos.insert(campos.end(), r.campos.begin(), r.campos.end());
    if (!r.tipo.empty()) campos.push_back({"Content-Type", r.tipo});
    campos.push_back({"Content-Length", std::to_string(r.cuerpo.size())});
    if (!mantener) campos.push_back({"Connection", "close"});
    std::string salida = http::cabeza_respuesta(r.codigo, campos);
    if (!cabeza_sola) salida += r.cuerpo;
    return c.escribir(salida) && mantener;
}

// Holds the connection until the run ends or the peer goes; the stream's end ends it.
void transmitir_eventos(Estado& e, Conexion& c, const http::Peticion& p) {
    struct Cierre {
        Estado& e;
        Flujos::iterator flujo;
        ~Cierre() { cerrar_flujo(e, flujo); }
    } const cierre{e, abrir_flujo(e, ultimo_visto(p))};
    Flujo& flujo = *cierre.flujo;
    // A client that cannot read chunks reads until the connection closes.
    const bool trozos = !p.version_10;
    auto campos = campos_comunes();
    campos.push_back({"Content-Type", "text/event-stream"});
    campos.push_back(trozos ? http::Campo{"Transfer-Encoding", "chunked"} : http::Campo{"Connection", "close"});
    if (!c.escribir(http::cabeza_respuesta(200, campos))) return;
    while (const auto texto = esperar_mensajes(e, flujo)) {
        if (!c.escribir(trozos ? http::trozo(*texto) : *texto)) return;
    }
    if (trozos) (void)c.escribir(http::FIN_TROZOS);
}

// Serves one request; false when the connection is to end.
bool atender_peticion(Estado& e, Conexion& c, const http::Peticion& p) {
    if (p.metodo == "GET" && admitida(e, p) == RUTA_EVENTOS) {
        transmitir_eventos(e, c, p);
        return false;
    }
    Contestacion r;
    try {
        r = contestar(e, p);
    } catch (...) {
        // Nothing of the exception reaches the peer.
        r = con_codigo(500);
    }
    return enviar(c, r, p.metodo == "HEAD", p.mantener);
}

// Requests one after the other on the same connection, until it ends or `parando`.
void atender(Estado& e, Enchufe enchufe, const std::atomic<bool>& parando) {
    Conexion c(std::move(enchufe));
    for (bool primera = true; !parando; primera = false) {
        if (!primera && c.recibido.empty() && !c.recibir(ESPERA_INACTIVA)) return;
        const auto hasta = Reloj::now() + ESPERA_LECTURA;
        http::Lectura l;
        while ((l = http::leer_peticion(c.recibido)).estado == http::Lectura::Estado::falta) {
            // Once the head is whole, a body only has to keep arriving.
            const bool cabeza = c.recibido.find("\r\n\r\n") != std::string::npos;
            const auto espera = cabeza ? ESPERA_LECTURA : std::chrono::ceil<Milisegundos>(hasta - Reloj::now());
            if (!c.recibir(espera)) return;
        }
        if (l.estado == http::Lectura::Estado::rechazada) {
            (void)enviar(c, con_codigo(l.codigo), false, false);
            c.despedir();
            return;
        }
        c.recibido.erase(0, l.consumidos);
        if (!atender_peticion(e, c, l.peticion)) return;
    }
}

}  // namespace

struct Servidor::Interno {
    explicit Interno(Estado& e) : estado(e) {}
    // Stops accepting, closes what waits for a thread and joins every thread; connections
    // being served end on their own (an idle one within ESPERA_INACTIVA).
    ~Interno() {
        if (parar) SetEvent(parar.get());
        if (aceptador.joinable()) aceptador.join();
        {
            std::lock_guard cerrojo(mutex);
            parando = true;
            en_espera.clear();
        }
        hay_conexion.notify_all();
        for (auto& hilo : hilos) hilo.join();
        hilos.clear();
        escucha = Enchufe();
        if (winsock) WSACleanup();
    }

    void aceptar() noexcept;
    void trabajar() noexcept;

    Estado& estado;
    bool winsock = false;
    Enchufe escucha;
    win::ObjetoNucleo parar;         // manual-reset: the server is stopping
    win::ObjetoNucleo hay_entrante;  // signalled by the listening socket
    std::thread aceptador;
    std::vector<std::thread> hilos;
    std::mutex mutex;
    std::condition_variable hay_conexion;
    std::deque<Enchufe> en_espera;
    std::atomic<bool> parando{false};
};

void Servidor::Interno::aceptar() noexcept {
    const HANDLE esperas[] = {parar.get(), hay_entrante.get()};
    while (WaitForMultipleObjects(2, esperas, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
        WSANETWORKEVENTS sucesos;
        WSAEnumNetworkEvents(escucha.get(), hay_entrante.get(), &sucesos);
        for (;;) {
            Enchufe entrante(accept(escucha.get(), nullptr, nullptr));
            if (!entrante) break;
            // It inherits the listening socket's event selection and non-blocking mode.
            u_long bloqueante = 0;
            if (WSAEventSelect(entrante.get(), nullptr, 0) != 0 ||
                ioctlsocket(entrante.get(), FIONBIO, &bloqueante) != 0) {
                continue;
            }
            // The application started after an install gets none of the installer's handles.
            SetHandleInformation(reinterpret_cast<HANDLE>(entrante.get()), HANDLE_FLAG_INHERIT, 0);
            const BOOL sin_demora = TRUE;  // event-stream chunks go out as they are written
            setsockopt(entrante.get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&sin_demora),
                       sizeof sin_demora);
            setsockopt(entrante.get(), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ESPERA_ESCRITURA_MS),
                       sizeof ESPERA_ESCRITURA_MS);
            try {
                std::lock_guard cerrojo(mutex);
                if (en_espera.size() >= EN_ESPERA_MAXIMO) continue;
                en_espera.push_back(std::move(entrante));
            } catch (...) {
                continue;  // closed unserved
            }
            hay_conexion.notify_one();
        }
    }
}

void Servidor::Interno::trabajar() noexcept {
    for (;;) {
        Enchufe conexion;
        {
            std::unique_lock cerrojo(mutex);
            hay_conexion.wait(cerrojo, [this] { return parando || !en_espera.empty(); });
            if (parando) return;
            conexion = std::move(en_espera.front());
            en_espera.pop_front();
        }
        try {
            atender(estado, std::move(conexion), parando);
        } catch (...) {
            // The connection is closed; the thread serves the next one.
        }
    }
}

Servidor::Servidor(std::unique_ptr<Interno> interno) : interno_(std::move(interno)) {}

Servidor::~Servidor() = default;

Resultado<std::unique_ptr<Servidor>> Servidor::iniciar(Estado& e) {
    auto interno = std::make_unique<Interno>(e);
    Interno& i = *interno;
    WSADATA datos;
    if (const int r = WSAStartup(MAKEWORD(2, 2), &datos); r != 0) {
        return Fallo("no se pudo iniciar la red", fallo_sistema(static_cast<std::uint32_t>(r)));
    }
    i.winsock = true;
    i.escucha = Enchufe(
        WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
    if (!i.escucha) return fallo_red("no se pudo crear el socket del servidor");
    // No other program may take the same port while the page is served.
    const BOOL exclusivo = TRUE;
    setsockopt(i.escucha.get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusivo),
               sizeof exclusivo);
    sockaddr_in direccion{};
    direccion.sin_family = AF_INET;
    direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    direccion.sin_port = 0;  // the system picks a free one
    int largo = sizeof direccion;
    if (bind(i.escucha.get(), reinterpret_cast<const sockaddr*>(&direccion), sizeof direccion) != 0 ||
        listen(i.escucha.get(), SOMAXCONN) != 0 ||
        getsockname(i.escucha.get(), reinterpret_cast<sockaddr*>(&direccion), &largo) != 0) {
        return fallo_red("no se pudo escuchar en 127.0.0.1");
    }
    i.parar = win::ObjetoNucleo(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    i.hay_entrante = win::ObjetoNucleo(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!i.parar || !i.hay_entrante) {
        return Fallo("no se pudo crear un evento del servidor", fallo_sistema(GetLastError()));
    }
    if (WSAEventSelect(i.escucha.get(), i.hay_entrante.get(), FD_ACCEPT) != 0) {
        return fallo_red("no se pudo esperar conexiones en 127.0.0.1");
    }
    e.puerto = ntohs(direccion.sin_port);
    try {
        for (std::size_t n = 0; n < HILOS; ++n) i.hilos.emplace_back([&i] { i.trabajar(); });
        i.aceptador = std::thread([&i] { i.aceptar(); });
    } catch (...) {
        return Fallo("no se pudieron crear los hilos del servidor");
    }
    return std::unique_ptr<Servidor>(new Servidor(std::move(interno)));
}

}  // namespace tendora::marco

// winsock2.h first: windows.h, which the shell's headers bring, must come after it.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

#include "marco/azar.hpp"
#include "marco/http.hpp"
#include "marco/politica.hpp"
#include "marco/servidor.hpp"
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
// An idle connection holds its thread until then, or until the server stops.
constexpr Milisegundos ESPERA_INACTIVA = 1s;
// How soon a connection waiting for bytes sees the server stopping: select cannot also wait
// for the stop event, so it waits in slices this long.
constexpr Milisegundos TRAMO_ESPERA = 50ms;
// Under load Wine 8 now and then leaves the listening socket's event unsignalled while a
// connection waits, and every later one with it (seen: a page whose last requests were never
// answered): accept is tried as well each time the wait for it runs out.
constexpr DWORD TRAMO_ACEPTAR_MS = 100;
constexpr std::size_t BLOQUE_LECTURA = 64 << 10;
constexpr std::size_t OCTETOS_NONCE = 16;

// Here rather than with the other owners: their header would need winsock2.h before windows.h.
using Enchufe = win::Propio<SOCKET, &closesocket, -1>;

// Called on the failing line: nothing runs before the error is read.
Fallo fallo_red(std::string_view mensaje) {
    const int error = WSAGetLastError();
    return Fallo(std::string(mensaje), fallo_sistema(static_cast<std::uint32_t>(error)));
}

// A new event; on failure, the reason captured at once.
Resultado<win::ObjetoNucleo> nuevo_evento(bool manual) {
    win::ObjetoNucleo evento(CreateEventW(nullptr, manual, FALSE, nullptr));
    if (!evento) {
        Fallo causa = ultimo_fallo_sistema();
        return Fallo("no se pudo crear un evento del servidor", std::move(causa));
    }
    return evento;
}

// One accepted connection: what has arrived and not been read yet, and the writes.
class Conexion {
public:
    Conexion(Enchufe enchufe, const std::atomic<bool>& parando) : enchufe_(std::move(enchufe)), parando_(parando) {}

    std::string recibido;

    // More bytes into `recibido`; false when none came within `espera`, the peer is gone or
    // the server is stopping (a browser's spare connection, which may never send a byte,
    // would otherwise hold the stop for the whole wait).
    bool recibir(Milisegundos espera) {
        const auto hasta = Reloj::now() + espera;
        for (;;) {
            const auto queda = std::chrono::ceil<Milisegundos>(hasta - Reloj::now());
            if (parando_ || queda <= 0ms) return false;
            fd_set legibles;
            FD_ZERO(&legibles);
            FD_SET(enchufe_.get(), &legibles);
            const auto us =
                std::chrono::duration_cast<std::chrono::microseconds>(std::min(queda, TRAMO_ESPERA)).count();
            timeval limite{0, static_cast<long>(us)};
            const int listos = select(0, &legibles, nullptr, nullptr, &limite);
            if (listos == 1) break;
            if (listos != 0) return false;
        }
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
    const std::atomic<bool>& parando_;
};

// Writes the answer; false when the connection is to end.
bool enviar(Conexion& c, const Contestacion& r, bool cabeza_sola, bool mantener) {
    return c.escribir(respuesta(r, cabeza_sola, mantener)) && mantener;
}

// Holds the connection until the run ends or the peer goes; the stream's end ends it.
void transmitir_eventos(Estado& e, Conexion& c, const Eventos& pedido) {
    struct Cierre {
        Estado& e;
        Flujos::iterator flujo;
        ~Cierre() { cerrar_flujo(e, flujo); }
    } const cierre{e, abrir_flujo(e, pedido.ultimo_visto)};
    Flujo& flujo = *cierre.flujo;
    if (!c.escribir(cabeza_eventos(pedido.trozos))) return;
    while (const auto texto = esperar_mensajes(e, flujo)) {
        if (!c.escribir(pedido.trozos ? http::trozo(*texto) : *texto)) return;
    }
    if (pedido.trozos) (void)c.escribir(http::FIN_TROZOS);
}

// Serves what was read, as the policy decides; false when the connection is to end.
bool atender_lectura(Estado& e, Conexion& c, const http::Lectura& l) {
    Decision decision;
    try {
        // A fresh nonce per request; only the page uses it, and without one it is not served.
        const auto nonce = hex_aleatorio(OCTETOS_NONCE);
        decision = decidir(Sitio{e.configuracion, e.secreto, e.puerto}, l, nonce ? nonce.valor() : "");
        if (auto* comando = std::get_if<Comando>(&decision)) {
            decision = contestar_comando(encargar(e, std::move(comando->invocacion)));
        }
    } catch (...) {
        // Nothing of the exception reaches the peer.
        decision = Contestacion{500, {}, {}, {}, false};
    }
    if (const auto* eventos = std::get_if<Eventos>(&decision)) {
        transmitir_eventos(e, c, *eventos);
        return false;
    }
    const auto& r = std::get<Contestacion>(decision);
    if (r.despedir) {
        (void)enviar(c, r, false, false);
        c.despedir();
        return false;
    }
    return enviar(c, r, l.peticion.metodo == "HEAD", l.peticion.mantener);
}

// Requests one after the other on the same connection, until it ends or `parando`.
void atender(Estado& e, Enchufe enchufe, const std::atomic<bool>& parando) {
    Conexion c(std::move(enchufe), parando);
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
        c.recibido.erase(0, l.consumidos);
        if (!atender_lectura(e, c, l)) return;
    }
}

}  // namespace

struct Servidor::Interno {
    explicit Interno(Estado& e) : estado(e) {}
    // Stops accepting, closes what waits for a thread and joins every thread; a connection
    // being served ends once its answer is written, one waiting for bytes within TRAMO_ESPERA.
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
    for (;;) {
        const DWORD despierto = WaitForMultipleObjects(2, esperas, FALSE, TRAMO_ACEPTAR_MS);
        if (despierto == WAIT_OBJECT_0 + 1) {
            WSANETWORKEVENTS sucesos;
            WSAEnumNetworkEvents(escucha.get(), hay_entrante.get(), &sucesos);
        } else if (despierto != WAIT_TIMEOUT) {
            return;  // the stop, or a wait that failed
        }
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
    auto parar = nuevo_evento(true);
    if (!parar) return std::move(parar).fallo();
    i.parar = std::move(parar).valor();
    auto hay_entrante = nuevo_evento(false);
    if (!hay_entrante) return std::move(hay_entrante).fallo();
    i.hay_entrante = std::move(hay_entrante).valor();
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

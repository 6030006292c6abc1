/*
 * Speaks just enough HTTP/1.1 over blocking Winsock sockets to send one request and read its
 * answer. Both enviar() and recibir_cuerpo() go through conversar(), which connects, sends the
 * text built by texto_pedido(), gathers bytes until the head is whole, parses it with
 * leer_cabeza() and passes the rest on, through Trozos when the body is chunked. The socket in use
 * is published under the mutex, so detener() can interrupt a blocked read from another thread.
 * Closing the socket is left to conversar() alone.
 */
#include "cliente.hpp"

#include <ws2tcpip.h>

#include <cctype>
#include <charconv>

namespace prueba {

namespace {

// Winsock for the whole test program, whether or not a server runs.
void iniciar_winsock() {
    // A function-local static: the first call starts Winsock, even with several threads calling at
    // once, and the cleanup runs at program exit.
    static const struct Winsock {
        Winsock() {
            WSADATA datos;
            WSAStartup(MAKEWORD(2, 2), &datos);
        }
        ~Winsock() { WSACleanup(); }
    } winsock;
}

bool iguales_sin_caja(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // std::tolower is undefined for negative values, which a plain char holds for bytes above
        // 0x7f; hence the casts.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool hay_campo(const Campos& campos, std::string_view nombre) {
    for (const auto& c : campos) {
        if (iguales_sin_caja(c.first, nombre)) return true;
    }
    return false;
}

std::string texto_pedido(const PedidoHttp& p, int puerto) {
    std::string texto = p.metodo + " " + p.ruta + " HTTP/1.1\r\n";
    if (!hay_campo(p.campos, "Host")) texto += "Host: 127.0.0.1:" + std::to_string(puerto) + "\r\n";
    for (const auto& [nombre, valor] : p.campos) texto += nombre + ": " + valor + "\r\n";
    // A POST without a body still declares a length of 0, while other methods leave the field out
    // when there is nothing to send.
    if (!p.cuerpo.empty() || p.metodo == "POST") texto += "Content-Length: " + std::to_string(p.cuerpo.size()) + "\r\n";
    // Asking the server to close marks the end of a body that is not chunked, since conversar()
    // never looks at Content-Length.
    return texto + "Connection: close\r\n\r\n" + p.cuerpo;
}

// "HTTP/1.1 200 OK" and "Nombre: valor" lines.
bool leer_cabeza(std::string_view cabeza, RespuestaHttp& r) {
    const auto fin_linea = cabeza.find("\r\n");
    const auto linea = cabeza.substr(0, fin_linea);
    // 12 is the 9 characters of "HTTP/1.1 " plus three status digits, so the fixed offsets below
    // stay inside the line.
    if (!linea.starts_with("HTTP/1.1 ") || linea.size() < 12) return false;
    const auto [resto, error] = std::from_chars(linea.data() + 9, linea.data() + 12, r.estado);
    if (error != std::errc() || resto != linea.data() + 12) return false;
    // The caller passes the head with the line break of its last field, so each line here ends in
    // "\r\n" and the loop stops exactly at the end.
    for (auto i = fin_linea + 2; i < cabeza.size();) {
        const auto fin = cabeza.find("\r\n", i);
        const auto campo = cabeza.substr(i, fin - i);
        const auto dos_puntos = campo.find(':');
        if (dos_puntos == std::string_view::npos) return false;
        auto valor = campo.substr(dos_puntos + 1);
        while (!valor.empty() && valor.front() == ' ') valor.remove_prefix(1);
        r.campos.emplace_back(std::string(campo.substr(0, dos_puntos)), std::string(valor));
        i = fin + 2;
    }
    return true;
}

// Hands on the data of each whole chunk; `acabado` once the last one came.
class Trozos {
public:
    // Only a reference is kept, so the function must outlive this object.
    explicit Trozos(const std::function<void(std::string_view)>& recibir) : recibir_(recibir) {}
    bool acabado = false;

    void alimentar(std::string_view datos) {
        pendiente_ += datos;
        for (;;) {
            const auto linea = pendiente_.find("\r\n");
            if (linea == std::string::npos) return;
            std::size_t largo = 0;
            // The size is hexadecimal, and parsing stops at the first other character, so an
            // extension after ";" is ignored.
            std::from_chars(pendiente_.data(), pendiente_.data() + linea, largo, 16);
            if (largo == 0) {
                acabado = true;
                return;
            }
            // An incomplete chunk stays in `pendiente_` and is parsed again from its size line
            // when more data arrives. For "5\r\nhola!\r\n" the chunk is whole at 1 + 2 + 5 + 2 =
            // 10 bytes; "hola!" is handed on and those 10 bytes are dropped.
            if (pendiente_.size() < linea + 2 + largo + 2) return;
            recibir_(std::string_view(pendiente_).substr(linea + 2, largo));
            pendiente_.erase(0, linea + 2 + largo + 2);
        }
    }

private:
    const std::function<void(std::string_view)>& recibir_;
    std::string pendiente_;
};

}  // namespace

std::string RespuestaHttp::campo(std::string_view nombre) const {
    for (const auto& c : campos) {
        if (iguales_sin_caja(c.first, nombre)) return c.second;
    }
    return {};
}

bool RespuestaHttp::tiene(std::string_view nombre) const { return hay_campo(campos, nombre); }

bool conectar_local(SOCKET s, int puerto) {
    const DWORD espera_ms = 30000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&espera_ms), sizeof espera_ms);
    sockaddr_in destino{};
    destino.sin_family = AF_INET;
    destino.sin_port = htons(static_cast<u_short>(puerto));
    destino.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect(s, reinterpret_cast<const sockaddr*>(&destino), sizeof destino) == 0;
}

bool Cliente::conversar(const PedidoHttp& pedido, RespuestaHttp& cabeza,
                        const std::function<void(std::string_view)>& recibir) {
    iniciar_winsock();
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return false;
    {
        std::lock_guard cerrojo(mutex_);
        // Once detener() has been called this client makes no more requests: the flag is never
        // reset.
        if (detenido_) {
            closesocket(s);
            return false;
        }
        // Stored under the same lock as the check, so detener() either finds this socket or has
        // its flag seen above.
        abierto_ = s;
    }
    bool leida = false;
    if (conectar_local(s, puerto_)) {
        // A refused request may be answered before all of it is sent: the answer is read anyway.
        const std::string texto = texto_pedido(pedido, puerto_);
        for (std::size_t enviado = 0; enviado < texto.size();) {
            const int n = send(s, texto.data() + enviado, static_cast<int>(texto.size() - enviado), 0);
            if (n <= 0) break;
            enviado += static_cast<std::size_t>(n);
        }
        std::string recibido;
        std::optional<Trozos> trozos;
        char bloque[16384];
        for (int n; (n = recv(s, bloque, sizeof bloque, 0)) > 0;) {
            if (leida) {
                trozos ? trozos->alimentar({bloque, static_cast<std::size_t>(n)})
                       : recibir({bloque, static_cast<std::size_t>(n)});
            } else {
                recibido.append(bloque, static_cast<std::size_t>(n));
                const auto fin = recibido.find("\r\n\r\n");
                // The head can arrive in pieces, even split inside the blank line, so the search
                // runs over everything received so far.
                if (fin == std::string::npos) continue;
                // fin + 2 keeps the last field's line break, which leer_cabeza() relies on; the
                // body starts at fin + 4, after the blank line.
                if (!leer_cabeza(std::string_view(recibido).substr(0, fin + 2), cabeza)) break;
                leida = true;
                if (iguales_sin_caja(cabeza.campo("Transfer-Encoding"), "chunked")) trozos.emplace(recibir);
                const auto resto = std::string_view(recibido).substr(fin + 4);
                trozos ? trozos->alimentar(resto) : recibir(resto);
            }
            // The last chunk ends the body even if the server keeps the connection open.
            if (trozos && trozos->acabado) break;
        }
    }
    std::lock_guard cerrojo(mutex_);
    // Cleared and closed under one lock, so detener() cannot shut down a handle the system has
    // already given to another socket.
    abierto_ = INVALID_SOCKET;
    closesocket(s);
    // True once a head was read, even if the body was then cut short by a timeout, an error or
    // detener().
    return leida;
}

std::optional<RespuestaHttp> Cliente::enviar(const PedidoHttp& pedido) {
    RespuestaHttp r;
    if (!conversar(pedido, r, [&r](std::string_view datos) { r.cuerpo += datos; })) return std::nullopt;
    return r;
}

std::optional<RespuestaHttp> Cliente::post(std::string ruta, Campos campos, std::string cuerpo, std::string tipo) {
    campos.emplace_back("Content-Type", std::move(tipo));
    return enviar({"POST", std::move(ruta), std::move(campos), std::move(cuerpo)});
}

bool Cliente::recibir_cuerpo(const PedidoHttp& pedido, const std::function<void(std::string_view)>& recibir) {
    RespuestaHttp cabeza;
    return conversar(pedido, cabeza, recibir);
}

void Cliente::detener() {
    std::lock_guard cerrojo(mutex_);
    detenido_ = true;
    // Shutting down wakes a recv() blocked on another thread, whereupon conversar() leaves its
    // loop and closes the socket itself.
    if (abierto_ != INVALID_SOCKET) shutdown(abierto_, SD_BOTH);
}

}  // namespace prueba

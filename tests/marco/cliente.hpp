// An HTTP client as small as the tests need, written apart from the server's own reading
// of HTTP so that a fault in it does not hide itself: one connection per request.
#pragma once

// winsock2.h before windows.h.
#include <winsock2.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace prueba {

using Campos = std::vector<std::pair<std::string, std::string>>;

// Connects `s` to the server on 127.0.0.1 with a 30 s receive timeout (a server that keeps
// a connection open shows as a timeout, not a hang); false when the connection failed.
bool conectar_local(SOCKET s, int puerto);

struct RespuestaHttp {
    int estado = 0;
    Campos campos;
    std::string cuerpo;  // without its chunked framing

    // The first field of this name (any case); empty when there is none.
    std::string campo(std::string_view nombre) const;
    bool tiene(std::string_view nombre) const;
};

struct PedidoHttp {
    std::string metodo = "GET";
    std::string ruta;
    Campos campos;  // a Host among them replaces the right one
    std::string cuerpo;
};

class Cliente {
public:
    explicit Cliente(int puerto) : puerto_(puerto) {}
    Cliente(const Cliente& otro) : puerto_(otro.puerto_) {}

    // Nothing when the connection failed or the answer could not be read.
    std::optional<RespuestaHttp> enviar(const PedidoHttp& pedido);
    std::optional<RespuestaHttp> get(std::string ruta) { return enviar({"GET", std::move(ruta), {}, {}}); }
    std::optional<RespuestaHttp> post(std::string ruta, Campos campos, std::string cuerpo, std::string tipo);
    // Hands the body's bytes to `recibir` as they arrive, until the connection ends or
    // detener() is called from another thread; false when no answer head came.
    bool recibir_cuerpo(const PedidoHttp& pedido, const std::function<void(std::string_view)>& recibir);
    void detener();

private:
    // The head into `cabeza`, then the body to `recibir`; false when no head came.
    bool conversar(const PedidoHttp& pedido, RespuestaHttp& cabeza,
                   const std::function<void(std::string_view)>& recibir);

    int puerto_;
    std::mutex mutex_;  // guards the two below
    SOCKET abierto_ = INVALID_SOCKET;
    bool detenido_ = false;
};

}  // namespace prueba

// The little of HTTP/1.1 the page's server speaks: a request read from the bytes received so
// far, and a response's head and chunks written out. Portable; the sockets are elsewhere.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tendora::marco::http {

// A head (request line and fields) longer than this is refused with 431.
inline constexpr std::size_t CABEZA_MAXIMA = 16 << 10;
// A body longer than this is refused with 413, before any of it is read.
inline constexpr std::size_t CUERPO_MAXIMO = 1 << 20;

struct Campo {
    std::string nombre;
    std::string valor;
};

struct Peticion {
    std::string metodo;
    // The target's path, percent-decoded, without its query.
    std::string ruta;
    std::vector<Campo> campos;  // values without their surrounding blanks
    std::string cuerpo;
    // Whether the client keeps the connection for another request.
    bool mantener = true;
    // An HTTP/1.0 client, which cannot read a chunked body.
    bool version_10 = false;

    // How many fields have this name (compared without regard to case).
    std::size_t cuantos(std::string_view nombre) const;
    // The value of the one field with this name; nothing when it is absent or repeated.
    std::optional<std::string_view> campo(std::string_view nombre) const;
};

struct Lectura {
    enum class Estado { falta, lista, rechazada };
    Estado estado = Estado::falta;
    Peticion peticion;           // when lista
    std::size_t consumidos = 0;  // when lista: the request's bytes, from the start of `datos`
    int codigo = 0;              // when rechazada: 400, 413 or 431, for the answer before closing
};

// The request at the start of `datos`. `falta` while more bytes could still make it whole.
// Refused: a malformed request line or field, a version other than 1.0 and 1.1, a target
// that is not a path, a body framed by Transfer-Encoding or by contradicting lengths (400);
// a body longer than `cuerpo_maximo` (413); a head longer than CABEZA_MAXIMA (431).
Lectura leer_peticion(std::string_view datos, std::size_t cuerpo_maximo = CUERPO_MAXIMO);

// "HTTP/1.1 <codigo> <frase>", the fields and the blank line.
std::string cabeza_respuesta(int codigo, std::span<const Campo> campos);

// One chunk of a chunked body; empty data would end the body, so it gives nothing.
std::string trozo(std::string_view datos);
inline constexpr std::string_view FIN_TROZOS = "0\r\n\r\n";

}  // namespace tendora::marco::http

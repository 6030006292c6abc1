/*
 * Reads one HTTP request from the start of a byte buffer and formats response heads and chunks,
 * keeping no state between calls. A read finds the blank line that ends the head, takes the
 * request line and then the fields, and derives the body's length from them before copying the
 * body. Malformed input ends the read with a status code; missing bytes give an empty `falta`, and
 * a later call parses again from the first byte.
 */
#include "marco/http.hpp"

#include <charconv>

#include "texto/texto.hpp"

namespace tendora::marco::http {

namespace {

constexpr std::string_view FIN_LINEA = "\r\n";
constexpr std::string_view FIN_CABEZA = "\r\n\r\n";

bool es_tchar(char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool es_token(std::string_view texto) {
    if (texto.empty()) return false;
    for (const char c : texto) {
        if (!es_tchar(c)) return false;
    }
    return true;
}

// Visible characters, blanks and bytes beyond ASCII; no control character (a lone CR, NUL).
bool es_valor(std::string_view texto) {
    for (const char c : texto) {
        // Plain char may be signed: without the cast a byte such as 0xC3 could be negative and
        // pass for a control character.
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7f) return false;
    }
    return true;
}

bool iguales_sin_caja(std::string_view a, std::string_view b) {
    return a.size() == b.size() && mayusculas_ascii(a) == mayusculas_ascii(b);
}

int valor_hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX sequences decoded; a '%' not followed by two hex digits stays as it is.
std::string decodificar(std::string_view ruta) {
    std::string salida;
    salida.reserve(ruta.size());
    for (std::size_t i = 0; i < ruta.size(); ++i) {
        if (ruta[i] == '%' && i + 2 < ruta.size()) {
            const int alto = valor_hex(ruta[i + 1]);
            const int bajo = valor_hex(ruta[i + 2]);
            if (alto >= 0 && bajo >= 0) {
                salida.push_back(static_cast<char>(alto * 16 + bajo));
                // With the loop's own step this passes all three characters. Decoded text is not
                // looked at again: "%2541" gives "%41", not "A".
                i += 2;
                continue;
            }
        }
        salida.push_back(ruta[i]);
    }
    return salida;
}

Lectura rechazo(int codigo) {
    Lectura l;
    l.estado = Lectura::Estado::rechazada;
    l.codigo = codigo;
    return l;
}

// "GET /ruta HTTP/1.1": false when it is not that.
bool leer_linea_peticion(std::string_view linea, Peticion& p) {
    const auto primer = linea.find(' ');
    if (primer == std::string_view::npos) return false;
    const auto segundo = linea.find(' ', primer + 1);
    if (segundo == std::string_view::npos) return false;
    const auto metodo = linea.substr(0, primer);
    const auto destino = linea.substr(primer + 1, segundo - primer - 1);
    // The rest of the line: a third space ends up here and fails the version comparison, while two
    // spaces after the method leave `destino` empty.
    const auto version = linea.substr(segundo + 1);
    if (!es_token(metodo) || destino.empty() || destino[0] != '/') return false;
    for (const char c : destino) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    }
    if (version != "HTTP/1.1" && version != "HTTP/1.0") return false;
    p.version_10 = version == "HTTP/1.0";
    p.metodo = std::string(metodo);
    // The query is cut off before decoding, so an encoded "%3F" stays in the path as '?' instead
    // of starting a query.
    p.ruta = decodificar(destino.substr(0, destino.find('?')));
    return true;
}

// "Nombre: valor"; no blank before the colon, no folded continuation.
bool leer_campo(std::string_view linea, Peticion& p) {
    const auto dos_puntos = linea.find(':');
    if (dos_puntos == std::string_view::npos || !es_token(linea.substr(0, dos_puntos))) return false;
    const auto valor = linea.substr(dos_puntos + 1);
    if (!es_valor(valor)) return false;
    p.campos.push_back({std::string(linea.substr(0, dos_puntos)), std::string(recortar_blancos(valor))});
    return true;
}

// Looks for one whole item of a comma-separated list, ignoring case and blanks: "Upgrade,
// Keep-Alive" holds "keep-alive".
bool contiene_palabra(std::string_view lista, std::string_view palabra) {
    while (!lista.empty()) {
        const auto coma = lista.find(',');
        if (iguales_sin_caja(recortar_blancos(lista.substr(0, coma)), palabra)) return true;
        if (coma == std::string_view::npos) break;
        lista.remove_prefix(coma + 1);
    }
    return false;
}

// The body's length: 0 without Content-Length; nothing when it cannot be trusted.
std::optional<std::size_t> largo_cuerpo(const Peticion& p) {
    if (p.cuantos("Transfer-Encoding") > 0) return std::nullopt;
    std::optional<std::size_t> largo;
    for (const auto& c : p.campos) {
        if (!iguales_sin_caja(c.nombre, "Content-Length")) continue;
        std::size_t n = 0;
        const auto* fin = c.valor.data() + c.valor.size();
        const auto [resto, error] = std::from_chars(c.valor.data(), fin, n);
        // The whole value must be a number that fits: "12x" stops short of `fin`, "-1" does not
        // parse, an overflow sets `error`. Repeated fields pass while they agree: 5 and 5 give 5,
        // 5 and 6 give nothing.
        if (c.valor.empty() || error != std::errc() || resto != fin || (largo && *largo != n)) return std::nullopt;
        largo = n;
    }
    return largo.value_or(0);
}

std::string_view frase(int codigo) {
    switch (codigo) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 413: return "Payload Too Large";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        default: return "Unknown";
    }
}

}  // namespace

std::size_t Peticion::cuantos(std::string_view nombre) const {
    std::size_t n = 0;
    for (const auto& c : campos) n += iguales_sin_caja(c.nombre, nombre) ? 1 : 0;
    return n;
}

// The view points into `campos`, so it holds only while those fields stay unchanged.
std::optional<std::string_view> Peticion::campo(std::string_view nombre) const {
    std::optional<std::string_view> hallado;
    for (const auto& c : campos) {
        if (!iguales_sin_caja(c.nombre, nombre)) continue;
        if (hallado) return std::nullopt;
        hallado = c.valor;
    }
    return hallado;
}

Lectura leer_peticion(std::string_view datos, std::size_t cuerpo_maximo) {
    // The blank line must fit whole within the first CABEZA_MAXIMA bytes. Until that many have
    // arrived its absence means `falta`; from then on, 431.
    const auto fin_cabeza = datos.substr(0, CABEZA_MAXIMA).find(FIN_CABEZA);
    if (fin_cabeza == std::string_view::npos) {
        return datos.size() >= CABEZA_MAXIMA ? rechazo(431) : Lectura{};
    }
    Lectura l;
    Peticion& p = l.peticion;
    // Keeps the last line's CRLF, so each pass of the loop finds one and `fin` is never npos. For
    // "GET / HTTP/1.1" and a blank line, `fin_cabeza` is 14, `cabeza` takes 16 bytes and the loop
    // runs once.
    std::string_view cabeza = datos.substr(0, fin_cabeza + FIN_LINEA.size());
    for (bool primera = true; !cabeza.empty(); primera = false) {
        const auto fin = cabeza.find(FIN_LINEA);
        const auto linea = cabeza.substr(0, fin);
        cabeza.remove_prefix(fin + FIN_LINEA.size());
        if (linea.find('\n') != std::string_view::npos) return rechazo(400);
        if (primera ? !leer_linea_peticion(linea, p) : !leer_campo(linea, p)) return rechazo(400);
    }
    const auto largo = largo_cuerpo(p);
    if (!largo) return rechazo(400);
    if (*largo > cuerpo_maximo) return rechazo(413);
    const std::size_t inicio_cuerpo = fin_cabeza + FIN_CABEZA.size();
    // Cannot wrap: the blank line was found inside `datos`, so `inicio_cuerpo` is at most its
    // size.
    if (datos.size() - inicio_cuerpo < *largo) return Lectura{};
    p.cuerpo = std::string(datos.substr(inicio_cuerpo, *largo));
    const auto conexion = p.campo("Connection");
    // HTTP/1.1 connections stay open unless the client says close; HTTP/1.0 ones close unless it
    // asks for keep-alive.
    p.mantener = p.version_10 ? conexion && contiene_palabra(*conexion, "keep-alive")
                              : !(conexion && contiene_palabra(*conexion, "close"));
    l.estado = Lectura::Estado::lista;
    // Bytes beyond this count are not looked at; they may already belong to the next request.
    l.consumidos = inicio_cuerpo + *largo;
    return l;
}

// Adds no field of its own: the body's length or chunking must come in `campos`.
std::string cabeza_respuesta(int codigo, std::span<const Campo> campos) {
    std::string cabeza = "HTTP/1.1 " + std::to_string(codigo) + " " + std::string(frase(codigo)) + "\r\n";
    for (const auto& c : campos) cabeza += c.nombre + ": " + c.valor + "\r\n";
    cabeza += FIN_LINEA;
    return cabeza;
}

std::string trozo(std::string_view datos) {
    if (datos.empty()) return {};
    // Two hex digits per byte of size_t, with no room for a NUL since to_chars writes none. For 26
    // bytes of data the chunk is "1a", CRLF, the data, CRLF.
    char hex[2 * sizeof(std::size_t)];
    const auto [fin, error] = std::to_chars(hex, hex + sizeof hex, datos.size(), 16);
    (void)error;  // the buffer holds any size_t in hexadecimal
    std::string salida(hex, fin);
    salida += FIN_LINEA;
    salida += datos;
    salida += FIN_LINEA;
    return salida;
}

}  // namespace tendora::marco::http

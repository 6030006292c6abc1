// Requests as the page's server reads them from the bytes received so far, and its answers'
// framing.
#include "marco/http.hpp"

#include <gtest/gtest.h>

namespace tendora::marco::http {
namespace {

using namespace std::literals;
using Estado = Lectura::Estado;

// Several tests cut and join these two, so the body of POST has to stay exactly as long as its
// Content-Length: five bytes, with nothing after them.
const std::string GET = "GET /s/index.html HTTP/1.1\r\nHost: 127.0.0.1:80\r\n\r\n";
const std::string POST = "POST /s/ipc HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\nhola!";

TEST(Http, PeticionesBienFormadas) {
    const auto l = leer_peticion(POST);
    ASSERT_EQ(l.estado, Estado::lista);
    EXPECT_EQ(l.peticion.metodo, "POST");
    EXPECT_EQ(l.peticion.ruta, "/s/ipc");
    EXPECT_EQ(l.peticion.cuerpo, "hola!");
    // The count covers the request line, the fields, the blank line and the body, so it is where a
    // following request would start.
    EXPECT_EQ(l.consumidos, POST.size());
    EXPECT_TRUE(l.peticion.mantener);

    // Names without regard to case; values without their blanks; a repeated field has no one value.
    const auto c = leer_peticion("GET / HTTP/1.1\r\nhOsT:  a b \t\r\nX: 1\r\nx: 2\r\nVacio:\r\n\r\n");
    ASSERT_EQ(c.estado, Estado::lista);
    EXPECT_EQ(c.peticion.campo("Host"), "a b");
    EXPECT_EQ(c.peticion.cuantos("X"), 2u);
    // campo gives nullopt both for a repeated field and for an absent one; cuantos tells them
    // apart, with 2 here and 0 for Origin. A field present without a value is an empty string
    // instead.
    EXPECT_EQ(c.peticion.campo("X"), std::nullopt);
    EXPECT_EQ(c.peticion.campo("Vacio"), "");
    EXPECT_EQ(c.peticion.campo("Origin"), std::nullopt);
    EXPECT_EQ(c.peticion.cuantos("Origin"), 0u);
}

TEST(Http, RutaDecodificadaSinConsulta) {
    // An escape needs two hexadecimal digits, so "/%4" stays as it is. An escaped slash becomes a
    // real one in ruta, which can therefore hold more separators than the request showed. The
    // "/%00" row needs the s suffix, since a plain literal would end at the NUL.
    const std::pair<const char*, std::string> casos[] = {
        {"/a/b.html", "/a/b.html"},
        {"/a%2Fb%20c", "/a/b c"},
        {"/%41%6a?x=%41", "/Aj"},
        {"/a?", "/a"},
        {"/100%", "/100%"},  // not an escape: left as it is
        {"/%4", "/%4"},
        {"/%zz%", "/%zz%"},
        {"/%00", "/\0"s},
    };
    for (const auto& [destino, ruta] : casos) {
        const auto l = leer_peticion("GET "s + destino + " HTTP/1.1\r\n\r\n");
        ASSERT_EQ(l.estado, Estado::lista) << destino;
        EXPECT_EQ(l.peticion.ruta, ruta) << destino;
    }
}

TEST(Http, ConexionQueSigueOSeCierra) {
    // HTTP/1.1 keeps the connection unless told to close, and HTTP/1.0 closes it unless told to
    // keep it. Connection is read as a comma-separated list without regard to case, so "Upgrade,
    // CLOSE" closes.
    const std::pair<const char*, bool> casos[] = {
        {"GET / HTTP/1.1\r\n\r\n", true},
        {"GET / HTTP/1.1\r\nConnection: close\r\n\r\n", false},
        {"GET / HTTP/1.1\r\nConnection: Upgrade, CLOSE\r\n\r\n", false},
        {"GET / HTTP/1.0\r\n\r\n", false},
        {"GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", true},
    };
    for (const auto& [texto, mantener] : casos) {
        const auto l = leer_peticion(texto);
        ASSERT_EQ(l.estado, Estado::lista) << texto;
        EXPECT_EQ(l.peticion.mantener, mantener) << texto;
        // The expected version comes from the text itself, so a new row must not contain "1.0"
        // anywhere but in its version.
        EXPECT_EQ(l.peticion.version_10, std::string_view(texto).find("1.0") != std::string_view::npos) << texto;
    }
}

TEST(Http, FaltaHastaQueLlegaEntera) {
    for (const auto& texto : {GET, POST}) {
        // For POST the last five prefixes already have the whole head and lack only part of the
        // body; they must still answer falta, not a request with a short body.
        for (std::size_t n = 0; n < texto.size(); ++n) {
            EXPECT_EQ(leer_peticion(texto.substr(0, n)).estado, Estado::falta) << n << " octetos de " << texto;
        }
    }
    // Pipelined: the first request is read alone, and what follows is the next one.
    const std::string dos = POST + GET;
    const auto primera = leer_peticion(dos);
    ASSERT_EQ(primera.estado, Estado::lista);
    // Stops the test here if the count is wrong, because the next read starts at that offset.
    ASSERT_EQ(primera.consumidos, POST.size());
    const auto segunda = leer_peticion(std::string_view(dos).substr(primera.consumidos));
    ASSERT_EQ(segunda.estado, Estado::lista);
    EXPECT_EQ(segunda.peticion.metodo, "GET");
}

TEST(Http, RechazadasConSuCodigo) {
    // The codes separate malformed requests (400), a declared body over the limit (413) and a head
    // over the limit (431). A length with too many digits to fit an integer is 400, not 413. The
    // last two rows never end their head, yet they are refused at once instead of answering falta,
    // since no ending could still fit within CABEZA_MAXIMA.
    const std::pair<std::string, int> casos[] = {
        {"GET /\r\n\r\n", 400},
        {"GET  / HTTP/1.1\r\n\r\n", 400},
        {"GET / HTTP/1.1 \r\n\r\n", 400},
        {"GET / HTTP/2\r\n\r\n", 400},
        {"GET / http/1.1\r\n\r\n", 400},
        {"G(T / HTTP/1.1\r\n\r\n", 400},
        {"GET http://127.0.0.1/ HTTP/1.1\r\n\r\n", 400},
        {"GET * HTTP/1.1\r\n\r\n", 400},
        {"GET /a\x01 HTTP/1.1\r\n\r\n", 400},
        {"\r\nGET / HTTP/1.1\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nHost : h\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nSin dos puntos\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nA: 1\r\n plegada\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nA: 1\nB: 2\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nA: x\ry\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nA: \0\r\n\r\n"s, 400},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhola!\r\n0\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: identity\r\n\r\nhola!", 400},
        {"POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhola!!", 400},
        {"POST / HTTP/1.1\r\nContent-Length: +5\r\n\r\nhola!", 400},
        {"POST / HTTP/1.1\r\nContent-Length: 5 5\r\n\r\nhola!", 400},
        {"POST / HTTP/1.1\r\nContent-Length:\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", 400},
        // Refused before any of the body has come.
        {"POST / HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n", 413},
        {"GET / HTTP/1.1\r\nX: " + std::string(CABEZA_MAXIMA, 'a'), 431},
        {std::string(CABEZA_MAXIMA, 'G'), 431},
    };
    for (const auto& [texto, codigo] : casos) {
        const auto l = leer_peticion(texto);
        // Only the first 80 bytes go into the message, because the rows built from CABEZA_MAXIMA
        // are long.
        EXPECT_EQ(l.estado, Estado::rechazada) << texto.substr(0, 80);
        EXPECT_EQ(l.codigo, codigo) << texto.substr(0, 80);
    }
    // The same length twice is one length; the limit itself is within it.
    const auto doble = leer_peticion("POST / HTTP/1.1\r\nContent-Length: 2\r\ncontent-length: 2\r\n\r\nok");
    ASSERT_EQ(doble.estado, Estado::lista);
    EXPECT_EQ(doble.peticion.cuerpo, "ok");
    // The declared length is one less than in the 413 row above. With no body yet the answer is
    // falta, and it turns to lista once CUERPO_MAXIMO bytes follow.
    const std::string justo = "POST / HTTP/1.1\r\nContent-Length: 1048576\r\n\r\n";
    EXPECT_EQ(leer_peticion(justo).estado, Estado::falta);
    EXPECT_EQ(leer_peticion(justo + std::string(CUERPO_MAXIMO, 'x')).estado, Estado::lista);
}

TEST(Http, CabezaEnElLimite) {
    // The longest head that fits, and one byte more.
    const std::string inicio = "GET / HTTP/1.1\r\nX: ";
    // The 4 leaves room for the two line ends that close the head, so the limit counts them too.
    const std::string cabe = inicio + std::string(CABEZA_MAXIMA - inicio.size() - 4, 'a') + "\r\n\r\n";
    ASSERT_EQ(cabe.size(), CABEZA_MAXIMA);
    EXPECT_EQ(leer_peticion(cabe).estado, Estado::lista);
    // Taking off 3 instead of 4 adds one letter. This head is complete and well formed, and is
    // refused for its size alone.
    const std::string no_cabe = inicio + std::string(CABEZA_MAXIMA - inicio.size() - 3, 'a') + "\r\n\r\n";
    EXPECT_EQ(leer_peticion(no_cabe).codigo, 431);
}

TEST(Http, Respuestas) {
    const Campo campos[] = {{"Content-Type", "text/plain"}, {"Content-Length", "0"}};
    // Fields come out in the order given and nothing is added to them: with none, only the status
    // line and the blank line remain, so the caller has to supply any Content-Length.
    EXPECT_EQ(cabeza_respuesta(200, campos),
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(cabeza_respuesta(413, {}), "HTTP/1.1 413 Payload Too Large\r\n\r\n");
    EXPECT_EQ(cabeza_respuesta(431, {}), "HTTP/1.1 431 Request Header Fields Too Large\r\n\r\n");

    // The size is in lowercase hexadecimal and counts only the data, not the line end after it:
    // "data: 1" and its two newlines make 9 bytes, and 255 bytes give ff.
    EXPECT_EQ(trozo("data: 1\n\n"), "9\r\ndata: 1\n\n\r\n");
    EXPECT_EQ(trozo(std::string(255, 'x')).substr(0, 4), "ff\r\n");
    EXPECT_EQ(trozo(""), "");  // it would end the body
}

}  // namespace
}  // namespace tendora::marco::http

// The page's server: what it serves, what it refuses, and how commands are answered.
#include "marcha.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "marco/estado_win.hpp"
#include "marco/servidor.hpp"

namespace {

namespace marco = tendora::marco;
using prueba::conectar_local;
using prueba::Json;
using prueba::Marcha;

// Takes exactly 32 lowercase hexadecimal digits between the quotes. Anything else gives an empty
// string, which the tests treat as no nonce.
std::string nonce_de(const std::string& politica) {
    std::smatch m;
    return std::regex_search(politica, m, std::regex("'nonce-([0-9a-f]{32})'")) ? m[1].str() : std::string();
}

TEST(Servidor, PaginaConLaPoliticaAmpliadaYUnNonceNuevoEnCadaCarga) {
    Marcha m;
    auto cliente = m.cliente();
    auto primera = cliente.get(m.ruta("/index.html"));
    auto segunda = cliente.get(m.ruta("/index.html"));
    ASSERT_TRUE(primera && segunda);
    ASSERT_EQ(primera->estado, 200);

    const std::string politica = primera->campo("Content-Security-Policy");
    const std::string nonce = nonce_de(politica);
    ASSERT_FALSE(nonce.empty()) << politica;
    EXPECT_EQ(politica, "default-src 'self'; style-src 'self' 'nonce-" + nonce +
                            "'; font-src 'self'; img-src 'self' data:; connect-src 'self' " + m.origen() +
                            "; script-src 'self' 'nonce-" + nonce + "' 'sha256-" +
                            prueba::sha256_base64(prueba::SCRIPT_PAGINA) + "'");
    EXPECT_EQ(primera->campo("Cache-Control"), "no-store");
    EXPECT_EQ(primera->campo("Content-Type"), "text/html; charset=utf-8");

    const std::string& pagina = primera->cuerpo;
    EXPECT_NE(pagina.find("<head><script nonce=\"" + nonce + "\">"), std::string::npos) << pagina;
    // The drag region, in a style the policy admits by the same nonce.
    EXPECT_NE(pagina.find("</script><style nonce=\"" + nonce + "\">[data-marco-arrastre]{app-region:drag;"),
              std::string::npos)
        << pagina;
    EXPECT_NE(pagina.find("\"__MARCO__\""), std::string::npos);
    EXPECT_NE(pagina.find("<style nonce=\"" + nonce + "\">"), std::string::npos);
    EXPECT_EQ(pagina.find("__MARCO_NONCE__"), std::string::npos);
    // Untouched, so its hash still holds.
    EXPECT_NE(pagina.find("<script>" + prueba::SCRIPT_PAGINA + "</script>"), std::string::npos);

    const std::string otro = nonce_de(segunda->campo("Content-Security-Policy"));
    EXPECT_FALSE(otro.empty());
    EXPECT_NE(otro, nonce);
    EXPECT_NE(segunda->cuerpo.find("<style nonce=\"" + otro + "\">"), std::string::npos);
}

TEST(Servidor, ActivoExactoConSuTipo) {
    Marcha m;
    auto r = m.cliente().get(m.ruta(prueba::RUTA_LOGO));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->estado, 200);
    EXPECT_EQ(r->campo("Content-Type"), "image/png");
    const auto logo = prueba::logo();
    // Built from iterators and not from a pointer, so the NUL inside the image does not cut the
    // expected text short.
    EXPECT_EQ(r->cuerpo, std::string(logo.begin(), logo.end()));
    EXPECT_FALSE(r->tiene("Content-Security-Policy"));
}

// Who is refused what is decided by the portable policy (tests/nativo/politica_test.cpp);
// here, what the sockets add.

struct Llamada {
    std::string comando;
    std::optional<Json> argumentos;
    // The whole answer is compared: an object with "ok" or with "error", and nothing else beside
    // it.
    Json respuesta;
};

TEST(Servidor, ComandosRespondidosPorElManejadorOPorElMarco) {
    const Json nulo = {{"ok", nullptr}};
    // Between them the entries show that arguments left out reach the handler as an empty object,
    // that command names are case-sensitive, and that an exception in the handler becomes an error
    // answer instead of ending the run.
    const Llamada LLAMADAS[] = {
        {"eco",
         Json{{"texto", "ñandú €"}, {"lista", {1, true, nullptr}}},
         {{"ok", {{"texto", "ñandú €"}, {"lista", {1, true, nullptr}}}}}},
        {"eco", std::nullopt, {{"ok", Json::object()}}},
        {"sumar", Json{{"a", 2}, {"b", 3}}, {{"ok", 5}}},
        {"sumar",
         Json{{"a", "dos"}, {"b", 3}},
         {{"error", "argumento \"a\" no válido en el comando \"sumar\": se espera un número"}}},
        {"Sumar", Json{{"a", 2}, {"b", 3}}, {{"error", "no existe el comando \"Sumar\""}}},
        {"otro", std::nullopt, {{"error", "no existe el comando \"otro\""}}},
        {"explota", std::nullopt, {{"error", "el comando \"explota\" falló: sin querer"}}},
        {"marco:minimizar", std::nullopt, nulo},
        // The window is dragged by its drag region natively, never through a command.
        {"marco:arrastrar", std::nullopt, {{"error", "no existe el comando \"marco:arrastrar\""}}},
        // Reserved: the installer's handler would answer "fugado".
        {"marco:otro", std::nullopt, {{"error", "no existe el comando \"marco:otro\""}}},
    };
    // One run serves all the calls, so those after "explota" and "marco:minimizar" also show that
    // the server goes on answering after a throw and with the window minimised.
    Marcha m;
    for (const auto& l : LLAMADAS) {
        SCOPED_TRACE(l.comando);
        EXPECT_EQ(m.invocar(l.comando, l.argumentos), l.respuesta);
    }
}

// What would hold the server's threads is cut short: a body past the limit is refused
// unread, and a connection that never finishes its request is closed.
TEST(Servidor, NiCuerposEnormesNiConexionesMudasSeQuedan) {
    Marcha m;
    // 2 << 20 is 2,097,152 letters, more than the server accepts in a body.
    const std::string enorme = R"({"comando":"eco","argumentos":{"x":")" + std::string(2 << 20, 'a') + "\"}}";
    auto r = m.cliente().post(m.ruta("/ipc"), {{"Origin", m.origen()}}, enorme, "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->estado, 413);

    SOCKET muda = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(muda, INVALID_SOCKET);
    ASSERT_TRUE(conectar_local(muda, m.puerto()));
    // Five bytes of a request line with no line break, so the server is left waiting for the rest.
    ASSERT_EQ(send(muda, "GET /", 5, 0), 5);
    char octeto = 0;
    // recv gives 0 when the other side closes in order, and a negative value on a timeout or a
    // reset, so just the orderly close passes.
    EXPECT_EQ(recv(muda, &octeto, 1, 0), 0) << "la conexión siguió abierta";  // closed, not timed out
    closesocket(muda);
    // After both abuses an ordinary call still gets its answer.
    EXPECT_EQ(m.invocar("sumar", Json{{"a", 1}, {"b", 1}}), Json({{"ok", 2}}));
}

// Stopping does not wait out the read time-out (2 s) of a connection in the middle of a
// request, as a browser's spare one stays: the server closes it well within half of that.
// The server alone: the run's end also waits for Wine to take its window down.
TEST(Servidor, ParaSinEsperarAUnaConexionAMedias) {
    auto creado = marco::crear_estado(prueba::configuracion(), nullptr, std::string(64, 'a'));
    ASSERT_TRUE(creado) << creado.fallo().texto_completo();
    marco::Estado& e = *creado.valor();
    auto iniciado = marco::Servidor::iniciar(e);
    ASSERT_TRUE(iniciado) << iniciado.fallo().texto_completo();
    auto servidor = std::move(iniciado).valor();

    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(s, INVALID_SOCKET);
    ASSERT_TRUE(conectar_local(s, e.puerto));
    // One whole request, answered, shows that a thread serves this connection; the start of
    // the next leaves it waiting for the rest.
    const std::string logo = "GET /" + e.secreto + std::string(prueba::RUTA_LOGO) +
                             " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(e.puerto) + "\r\n\r\n";
    ASSERT_EQ(send(s, logo.data(), static_cast<int>(logo.size()), 0), static_cast<int>(logo.size()));
    const auto bytes = prueba::logo();
    const std::string cuerpo(bytes.begin(), bytes.end());
    std::string recibido;
    char bloque[4096];
    for (int n; !recibido.ends_with(cuerpo) && (n = recv(s, bloque, sizeof bloque, 0)) > 0;) {
        recibido.append(bloque, static_cast<std::size_t>(n));
    }
    ASSERT_TRUE(recibido.ends_with(cuerpo)) << recibido;
    ASSERT_EQ(send(s, "GET /", 5, 0), 5);

    const DWORD medio_plazo_ms = 1000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&medio_plazo_ms), sizeof medio_plazo_ms);
    std::thread parar([&] {
        marco::terminar(e);
        servidor.reset();
    });
    char octeto = 0;
    EXPECT_EQ(recv(s, &octeto, 1, 0), 0) << "la conexión siguió abierta (error " << WSAGetLastError() << ")";
    parar.join();
    closesocket(s);
}

// Everything the server sends back on one connection until it closes it.
std::string conversar_crudo(int puerto, const std::string& texto) {
    // Failures come back as text that no check accepts: "sin socket", an empty string when
    // connecting or sending fails, or the closing mark when the server leaves the connection open
    // until the read times out.
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return "sin socket";
    std::string recibido;
    if (conectar_local(s, puerto) &&
        send(s, texto.data(), static_cast<int>(texto.size()), 0) == static_cast<int>(texto.size())) {
        char bloque[4096];
        for (int n; (n = recv(s, bloque, sizeof bloque, 0)) > 0;) recibido.append(bloque, static_cast<std::size_t>(n));
        if (WSAGetLastError() == WSAETIMEDOUT) recibido += "[la conexión siguió abierta]";
    }
    closesocket(s);
    return recibido;
}

std::size_t veces(const std::string& texto, const std::string& trozo) {
    std::size_t n = 0;
    for (auto i = texto.find(trozo); i != std::string::npos; i = texto.find(trozo, i + 1)) ++n;
    return n;
}

// What a browser never sends is refused and the connection closed; what it does (requests
// one after another, HEAD) is answered on the same connection until it falls idle.
TEST(Servidor, ConexionesComoLasVeElSocket) {
    Marcha m;
    const std::string host = "Host: 127.0.0.1:" + std::to_string(m.puerto()) + "\r\n";
    // Stops before the blank line that ends a request, so that each case can add its own header
    // fields; a complete request needs one more line break.
    const std::string logo = "GET " + m.ruta(prueba::RUTA_LOGO) + " HTTP/1.1\r\n" + host;
    struct Caso {
        const char* caso;
        std::string enviado;
        std::string estado;
    };
    // Each request is wrong in one way. The last one announces 2,000,000 bytes and sends none, so
    // the refusal has to come from the header alone.
    const Caso casos[] = {
        {"cuerpo por trozos",
         "POST " + m.ruta("/ipc") + " HTTP/1.1\r\n" + host +
             "Transfer-Encoding: chunked\r\n\r\n5\r\nhola!\r\n0\r\n\r\n",
         "400 "},
        {"línea de petición rota", "GET/ HTTP/1.1\r\n" + host + "\r\n", "400 "},
        {"campo sin dos puntos", logo + "Sin dos puntos\r\n\r\n", "400 "},
        {"cabeza enorme", logo + "X: " + std::string(20000, 'a') + "\r\n\r\n", "431 "},
        {"cuerpo anunciado enorme",
         "POST " + m.ruta("/ipc") + " HTTP/1.1\r\n" + host + "Content-Length: 2000000\r\n\r\n", "413 "},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const auto recibido = conversar_crudo(m.puerto(), c.enviado);
        EXPECT_TRUE(recibido.starts_with("HTTP/1.1 " + c.estado)) << recibido;
        EXPECT_NE(recibido.find("\r\nConnection: close\r\n"), std::string::npos) << recibido;
        // One answer and no more: bytes left over from a refused request, such as the chunks, must
        // not be read as the next one.
        EXPECT_EQ(veces(recibido, "HTTP/1.1 "), 1u) << recibido;
    }

    const auto bytes = prueba::logo();
    const std::string cuerpo(bytes.begin(), bytes.end());
    const std::string largo = "Content-Length: " + std::to_string(cuerpo.size()) + "\r\n";
    // substr(3) drops "GET" and keeps the space after it, giving the same request with HEAD. The
    // three requests go out in a single send, so the server must find where each one ends.
    const auto recibido = conversar_crudo(m.puerto(), logo + "\r\n" + "HEAD" + logo.substr(3) + "\r\n" + logo + "\r\n");
    EXPECT_EQ(veces(recibido, "HTTP/1.1 200 OK\r\n"), 3u) << recibido;
    // HEAD announces the same length as GET, so the length appears three times but the image
    // twice.
    EXPECT_EQ(veces(recibido, largo), 3u) << recibido;
    EXPECT_EQ(veces(recibido, cuerpo), 2u) << recibido;  // HEAD gets none
    // Nothing may follow the last image. The mark for a connection left open would come after it
    // and fail here, so this also checks that the idle connection was closed.
    EXPECT_TRUE(recibido.ends_with(cuerpo)) << recibido;
    EXPECT_EQ(recibido.find("Connection: close"), std::string::npos) << recibido;
}

}  // namespace

// Who the page's server serves and what each request gets, from the bytes that arrived.
#include "marco/politica.hpp"

#include <gtest/gtest.h>

namespace tendora::marco {
namespace {

// Made of letters so that its upper-case form is a different text, which one of the cases needs.
const std::string SECRETO(64, 'a');
// The same port is written out in the host and the origin below; the three must change together.
constexpr int PUERTO = 4321;
const std::string HOST = "127.0.0.1:4321";
const std::string ORIGEN = "http://127.0.0.1:4321";
const std::string COMANDO_ECO = R"({"comando":"eco","argumentos":{}})";

// A view, not a copy: the text must outlive the configuration that holds it, as the constants
// below do.
std::span<const std::uint8_t> octetos(std::string_view texto) {
    return {reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()};
}

// Holds the nonce marker once and an inline script. The hash in the configuration is a fixed "h",
// not worked out from this script.
const std::string PAGINA = "<html><head><style nonce=\"__MARCO_NONCE__\"></style></head><script>1</script></html>";
// Four bytes, since the escape ends at the "P"; the written answer is later checked for that
// length.
const std::string LOGO = "\x89PNG";

Configuracion configuracion() {
    Configuracion c;
    c.politica = "default-src 'self'; style-src 'self'; connect-src 'self'; script-src 'self'";
    c.hash_script = "h";
    c.activos = {{"/index.html", "text/html", octetos(PAGINA)}, {"/assets/logo.png", "image/png", octetos(LOGO)}};
    return c;
}

using Campos = std::vector<std::pair<std::string, std::string>>;
const Campos SOLO_HOST = {{"Host", HOST}};

// A request as it arrives. `ruta` is below the secret; with a leading "!", taken as it is.
std::string pedido(std::string_view metodo, std::string_view ruta, const Campos& campos = SOLO_HOST,
                   const std::string& cuerpo = "", std::string_view version = "HTTP/1.1") {
    // "/index.html" becomes "/aaa.../index.html", while "!/index.html" stays "/index.html". The
    // mark lets a case leave the secret out or write it wrongly.
    const std::string destino = ruta.starts_with('!') ? std::string(ruta.substr(1)) : "/" + SECRETO + std::string(ruta);
    std::string texto = std::string(metodo) + " " + destino + " " + std::string(version) + "\r\n";
    for (const auto& [nombre, valor] : campos) texto += nombre + ": " + valor + "\r\n";
    // The length is added by itself for any body, so the case with a chunked body carries both
    // this field and Transfer-Encoding.
    if (!cuerpo.empty()) texto += "Content-Length: " + std::to_string(cuerpo.size()) + "\r\n";
    return texto + "\r\n" + cuerpo;
}

// Takes the bytes through the real reader before deciding, so the cases cover both steps together.
Decision decidir_bytes(const std::string& recibido, std::string_view nonce = "n0nce") {
    const Configuracion c = configuracion();
    const http::Lectura l = http::leer_peticion(recibido);
    // A request cut short would be waited for, not judged, so each case must arrive complete. The
    // message is trimmed because some requests are very long.
    EXPECT_NE(l.estado, http::Lectura::Estado::falta) << recibido.substr(0, 200);
    return decidir(Sitio{c, SECRETO, PUERTO}, l, nonce);
}

// The code of a written answer; 0 for a command or the event stream.
int codigo(const Decision& d) {
    const auto* c = std::get_if<Contestacion>(&d);
    return c ? c->codigo : 0;
}

std::string ipc(Campos campos, const std::string& cuerpo = COMANDO_ECO) {
    // The right host goes in front of whatever fields the case gives, so a case about a wrong host
    // must call `pedido` directly. The list was taken by value and the caller's stays as it was.
    campos.insert(campos.begin(), {"Host", HOST});
    return pedido("POST", "/ipc", campos, cuerpo);
}

// With the JSON type below, this is what a command needs besides the host and the secret; cases
// leave out or alter one of them at a time.
const std::pair<std::string, std::string> DE_LA_PAGINA = {"Origin", ORIGEN};
const std::pair<std::string, std::string> COMO_JSON = {"Content-Type", "application/json"};

TEST(Politica, QuienEsServidoYConQueCodigo) {
    std::string otro_secreto = SECRETO;
    otro_secreto.back() = 'b';
    struct Caso {
        const char* caso;
        std::string enviado;
        int codigo;  // 0: a command for the loop, or the event stream
    };
    const Caso casos[] = {
        {"la página", pedido("GET", "/index.html"), 200},
        {"el logo por HEAD", pedido("HEAD", "/assets/logo.png"), 200},
        {"página sin secreto", pedido("GET", "!/index.html"), 403},
        {"página con otro secreto", pedido("GET", "!/" + otro_secreto + "/index.html"), 403},
        {"secreto en mayúsculas", pedido("GET", "!/" + std::string(64, 'A') + "/index.html"), 403},
        {"secreto sin barra detrás", pedido("GET", "!/" + SECRETO), 403},
        {"secreto pegado al nombre", pedido("GET", "!/" + SECRETO + "index.html"), 403},
        {"Host por nombre", pedido("GET", "/index.html", {{"Host", "localhost:4321"}}), 403},
        {"Host sin puerto", pedido("GET", "/index.html", {{"Host", "127.0.0.1"}}), 403},
        {"Host de otro sitio", pedido("GET", "/index.html", {{"Host", "ejemplo.test"}}), 403},
        {"sin Host", pedido("GET", "/index.html", {}), 403},
        {"Host repetido", pedido("GET", "/index.html", {{"Host", HOST}, {"Host", HOST}}), 403},
        {"activo pedido desde otro origen",
         pedido("GET", "/assets/logo.png", {{"Host", HOST}, {"Origin", "http://ejemplo.test"}}), 403},
        {"eventos pedidos desde otro origen",
         pedido("GET", "/eventos", {{"Host", HOST}, {"Origin", "http://ejemplo.test"}}), 403},
        {"IPC sin Origin", ipc({COMO_JSON}), 403},
        {"IPC con Origin por nombre", ipc({{"Origin", "http://localhost:4321"}, COMO_JSON}), 403},
        {"IPC con Origin de puerto más largo", ipc({{"Origin", ORIGEN + "0"}, COMO_JSON}), 403},
        {"IPC con Origin de otro esquema", ipc({{"Origin", "https://127.0.0.1:4321"}, COMO_JSON}), 403},
        {"eventos pedidos desde un puerto prefijo",
         pedido("GET", "/eventos", {{"Host", HOST}, {"Origin", "http://127.0.0.1:432"}}), 403},
        {"IPC con Origin null", ipc({{"Origin", "null"}, COMO_JSON}), 403},
        {"IPC con Origin repetido", ipc({DE_LA_PAGINA, DE_LA_PAGINA, COMO_JSON}), 403},
        {"IPC como texto", ipc({DE_LA_PAGINA, {"Content-Type", "text/plain"}}), 403},
        {"IPC como formulario", ipc({DE_LA_PAGINA, {"Content-Type", "application/x-www-form-urlencoded"}}), 403},
        {"IPC sin secreto", pedido("POST", "!/ipc", {{"Host", HOST}, DE_LA_PAGINA, COMO_JSON}, COMANDO_ECO), 403},
        {"IPC con otro Host",
         pedido("POST", "/ipc", {{"Host", "localhost:4321"}, DE_LA_PAGINA, COMO_JSON}, COMANDO_ECO), 403},
        {"ruta que no es un activo", pedido("GET", "/otra.html"), 404},
        {"activo con otra caja", pedido("GET", "/ASSETS/logo.png"), 404},
        {"subida de carpeta", pedido("GET", "/assets/../index.html"), 404},
        {"IPC por GET", pedido("GET", "/ipc"), 404},
        {"eventos por HEAD", pedido("HEAD", "/eventos"), 404},
        {"página por POST", pedido("POST", "/index.html", {{"Host", HOST}, DE_LA_PAGINA, COMO_JSON}, COMANDO_ECO), 404},
        {"IPC por PUT", pedido("PUT", "/ipc", {{"Host", HOST}, DE_LA_PAGINA, COMO_JSON}, COMANDO_ECO), 404},
        {"IPC con JSON roto", ipc({DE_LA_PAGINA, COMO_JSON}, "{\"comando\":"), 400},
        {"IPC sin comando", ipc({DE_LA_PAGINA, COMO_JSON}, R"({"argumentos":{}})"), 400},
        {"IPC con argumentos en lista", ipc({DE_LA_PAGINA, COMO_JSON}, R"({"comando":"eco","argumentos":[1]})"), 400},
        {"IPC", ipc({DE_LA_PAGINA, COMO_JSON}), 0},
        {"IPC con tipo y juego de caracteres", ipc({DE_LA_PAGINA, {"Content-Type", "application/json; charset=utf-8"}}),
         0},
        {"eventos", pedido("GET", "/eventos"), 0},
    };
    // Refused while reading, whoever asks: the answer, then the connection closed.
    const Caso al_leer[] = {
        {"cuerpo por trozos", pedido("POST", "/ipc", {{"Host", HOST}, {"Transfer-Encoding", "chunked"}}, "0\r\n\r\n"),
         400},
        {"cabeza enorme", pedido("GET", "/index.html", {{"Host", HOST}, {"X", std::string(20000, 'a')}}), 431},
        {"cuerpo de más de 1 MiB", ipc({DE_LA_PAGINA, COMO_JSON}, std::string((1 << 20) + 1, ' ')), 413},
        {"versión desconocida", pedido("GET", "/index.html", {{"Host", HOST}}, "", "HTTP/2.0"), 400},
    };
    for (const bool despedir : {false, true}) {
        for (const auto& c : despedir ? std::span<const Caso>(al_leer) : std::span<const Caso>(casos)) {
            SCOPED_TRACE(c.caso);
            const Decision d = decidir_bytes(c.enviado);
            EXPECT_EQ(codigo(d), c.codigo);
            if (const auto* r = std::get_if<Contestacion>(&d)) {
                EXPECT_EQ(r->despedir, despedir);
                if (r->codigo >= 400) {
                    EXPECT_TRUE(r->cuerpo.empty());
                    EXPECT_TRUE(r->campos.empty());  // no policy, no CORS
                }
            }
        }
    }
}

// The one origin rule, for an Origin field and for the web view's navigations: the page's
// origin as a browser writes it, alone or followed by a path; nothing that merely looks alike.
TEST(Politica, SoloElOrigenDeLaPaginaEsElSuyo) {
    struct Caso {
        const char* url;
        bool propio;
    };
    const Caso casos[] = {
        {"http://127.0.0.1:4321", true},
        {"http://127.0.0.1:4321/", true},
        {"http://127.0.0.1:4321/aaaa/index.html", true},
        {"http://127.0.0.1:43210/", false},  // a longer port
        {"http://127.0.0.1:43210", false},
        {"http://127.0.0.1:432/", false},  // a prefix of the port
        {"http://127.0.0.1:432", false},
        {"http://127.0.0.1:04321/", false},
        {"http://127.0.0.1:4321:80/", false},
        {"http://127.0.0.1/", false},
        {"https://127.0.0.1:4321/", false},  // another scheme
        {"ws://127.0.0.1:4321/", false},
        {"HTTP://127.0.0.1:4321/", false},  // the scheme, and the host by name, in another case
        {"http://localhost:4321/", false},  // another name for the address
        {"http://LOCALHOST:4321/", false},
        {"http://127.0.0.2:4321/", false},
        {"http://127.0.0.1.:4321/", false},
        {"http://127.0.0.1:4321@ejemplo.test/", false},  // a userinfo: the host is the other one
        {"http://127.0.0.1:4321:x@ejemplo.test/", false},
        {"http://yo@127.0.0.1:4321/", false},  // a userinfo before the page's own host
        {"http://127.0.0.1:4321.ejemplo.test/", false},
        {"http://127.0.0.1:4321?x", false},
        {"http://127.0.0.1:4321#x", false},
        {"http://127.0.0.1:4321\\x", false},
        {"//127.0.0.1:4321/", false},
        {"127.0.0.1:4321/", false},
        {"null", false},
        {"", false},
    };
    for (const auto& c : casos) EXPECT_EQ(en_origen_local(c.url, PUERTO), c.propio) << c.url;
    EXPECT_FALSE(en_origen_local("http://127.0.0.1:4321/", 432));
    EXPECT_FALSE(en_origen_local("http://127.0.0.1:432/", 4321));
}

TEST(Politica, LaPaginaLlevaElNonceDeSuCargaYSinNonceNoSeSirve) {
    const Decision d = decidir_bytes(pedido("GET", "/index.html"), "abc123");
    const auto& r = std::get<Contestacion>(d);
    EXPECT_EQ(r.tipo, "text/html; charset=utf-8");
    ASSERT_EQ(r.campos.size(), 1u);
    EXPECT_EQ(r.campos[0].nombre, "Content-Security-Policy");
    EXPECT_NE(r.campos[0].valor.find("script-src 'self' 'nonce-abc123' 'sha256-h'"), std::string::npos)
        << r.campos[0].valor;
    EXPECT_NE(r.campos[0].valor.find("connect-src 'self' " + ORIGEN), std::string::npos) << r.campos[0].valor;
    EXPECT_NE(r.cuerpo.find("<style nonce=\"abc123\">"), std::string::npos) << r.cuerpo;
    EXPECT_EQ(r.cuerpo.find("__MARCO_NONCE__"), std::string::npos);

    EXPECT_EQ(codigo(decidir_bytes(pedido("GET", "/index.html"), "")), 500);
    // Other files need none.
    EXPECT_EQ(codigo(decidir_bytes(pedido("GET", "/assets/logo.png"), "")), 200);
}

TEST(Politica, ComandosYEventosLlevanLoQueElAnfitrionNecesita) {
    const Decision comando =
        decidir_bytes(ipc({DE_LA_PAGINA, COMO_JSON}, R"({"comando":"sumar","argumentos":{"a":2}})"));
    // Stops if it is anything else, because the next lines take the command out.
    ASSERT_TRUE(std::holds_alternative<Comando>(comando));
    EXPECT_EQ(std::get<Comando>(comando).invocacion.comando, "sumar");
    EXPECT_EQ(std::get<Comando>(comando).invocacion.argumentos, Json({{"a", 2}}));

    // Judged on the text, answered without the loop.
    const auto repetida = std::get<Contestacion>(
        decidir_bytes(ipc({DE_LA_PAGINA, COMO_JSON}, R"({"comando":"eco","argumentos":{"a":1,"a":2}})")));
    // Unlike the bare refusals of the first test, this answer has a JSON body that tells the page
    // what was wrong with its command. Repeating a key can be seen only in the text, since a
    // parsed object would keep one of the two.
    EXPECT_EQ(repetida.tipo, "application/json");
    EXPECT_NE(repetida.cuerpo.find("una clave aparece dos veces"), std::string::npos) << repetida.cuerpo;

    struct Caso {
        const char* caso;
        std::string enviado;
        // Empty when the client gave no usable number, so a first connection and a bad id look the
        // same.
        std::optional<std::uint64_t> ultimo_visto;
        bool trozos;
    };
    // "7x" is dropped whole, not read as 7. The HTTP/1.0 client gets no chunks, because that
    // version does not know them.
    const Caso casos[] = {
        {"primera conexión", pedido("GET", "/eventos"), std::nullopt, true},
        {"reconexión", pedido("GET", "/eventos", {{"Host", HOST}, {"Last-Event-ID", "7"}}), 7, true},
        {"id que no es un número", pedido("GET", "/eventos", {{"Host", HOST}, {"Last-Event-ID", "7x"}}), std::nullopt,
         true},
        {"cliente HTTP/1.0", pedido("GET", "/eventos", {{"Host", HOST}}, "", "HTTP/1.0"), std::nullopt, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const Decision d = decidir_bytes(c.enviado);
        // The fields below exist only in this alternative, so the test stops here if the decision
        // is another.
        ASSERT_TRUE(std::holds_alternative<Eventos>(d));
        EXPECT_EQ(std::get<Eventos>(d).ultimo_visto, c.ultimo_visto);
        EXPECT_EQ(std::get<Eventos>(d).trozos, c.trozos);
    }
}

TEST(Politica, RespuestaEscrita) {
    const Contestacion logo{200, "image/png", LOGO, {}, false};
    // The second argument leaves out the body, for HEAD, and the third says whether the connection
    // stays open.
    const std::string entera = respuesta(logo, false, true);
    EXPECT_TRUE(entera.starts_with("HTTP/1.1 200 OK\r\n")) << entera;
    for (const char* campo :
         {"Cache-Control: no-store\r\n", "Referrer-Policy: no-referrer\r\n", "X-Content-Type-Options: nosniff\r\n",
          "Content-Type: image/png\r\n", "Content-Length: 4\r\n"}) {
        // Each field is looked for with its line end, so a longer value would not pass; their
        // order is left free.
        EXPECT_NE(entera.find(campo), std::string::npos) << campo;
    }
    EXPECT_TRUE(entera.ends_with("\r\n\r\n" + LOGO));
    // HTTP/1.1 keeps the connection open by default, so nothing needs to be said.
    EXPECT_EQ(entera.find("Connection:"), std::string::npos);
    EXPECT_EQ(entera.find("Access-Control"), std::string::npos);

    // HEAD: the same head, no body; a connection that ends says so.
    const std::string cabeza = respuesta(logo, true, false);
    // Ending in the blank line proves that no body follows.
    EXPECT_TRUE(cabeza.ends_with("Connection: close\r\n\r\n")) << cabeza;
    // The length is still that of the image, though none of its bytes are sent.
    EXPECT_NE(cabeza.find("Content-Length: 4\r\n"), std::string::npos);

    // The stream has no known length, so its end must be marked some other way: by chunks when the
    // client understands them, and otherwise by closing the connection.
    EXPECT_NE(cabeza_eventos(true).find("Transfer-Encoding: chunked\r\n"), std::string::npos);
    EXPECT_NE(cabeza_eventos(false).find("Connection: close\r\n"), std::string::npos);
    EXPECT_EQ(cabeza_eventos(false).find("Transfer-Encoding"), std::string::npos);
}

}  // namespace
}  // namespace tendora::marco

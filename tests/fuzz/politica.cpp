// Who the page's server serves, decided on whatever a connection sent: only a request with
// the right Host and the secret is served at all, only the page's own origin reaches the
// loop with a command, and no answer carries a CORS header.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "marco/politica.hpp"
#include "sitio.hpp"

namespace {

using namespace tendora::marco;

// Short, so that the fuzzer reaches past it.
constexpr std::string_view SECRETO = "c0ffee";
constexpr int PUERTO = 8080;
constexpr std::string_view PAGINA = "<html><head></head><script>1</script></html>";

std::span<const std::uint8_t> octetos(std::string_view texto) {
    return {reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()};
}

const Configuracion& configuracion() {
    static const Configuracion c = [] {
        Configuracion c;
        c.politica = "default-src 'self'";
        c.hash_script = "h";
        c.activos = {{"/index.html", "text/html", octetos(PAGINA)}, {"/a.png", "image/png", octetos("png")}};
        return c;
    }();
    return c;
}

bool admitida(const http::Peticion& p) { return p.campo("Host") == "127.0.0.1:8080" && p.ruta.starts_with("/c0ffee/"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    const std::string_view recibido(reinterpret_cast<const char*>(datos), largo);
    const http::Lectura l = http::leer_peticion(recibido, 64);
    if (l.estado == http::Lectura::Estado::falta) return 0;
    const Decision d = decidir(Sitio{configuracion(), SECRETO, PUERTO}, l, "n");
    const bool lista = l.estado == http::Lectura::Estado::lista;
    if (const auto* c = std::get_if<Contestacion>(&d)) {
        if (c->despedir == lista) std::abort();
        if (c->codigo != 403 && lista && !admitida(l.peticion)) std::abort();
        const std::string texto = respuesta(*c, false, true);
        if (texto.find("Access-Control") != std::string::npos) std::abort();
    } else {
        if (!lista || !admitida(l.peticion)) std::abort();
        if (std::holds_alternative<Comando>(d) &&
            (l.peticion.metodo != "POST" ||
             !prueba::del_sitio(l.peticion.campo("Origin").value_or(""), "127.0.0.1:8080"))) {
            std::abort();
        }
        if (std::holds_alternative<Eventos>(d) && l.peticion.metodo != "GET") std::abort();
    }
    return 0;
}

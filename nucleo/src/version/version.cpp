#include "version/version.hpp"

#include <charconv>

namespace tendora {
namespace {

// The numbers of `texto`, at least `minimo` of them; nothing on anything else.
std::optional<Version> numeros(std::string_view texto, std::size_t minimo) {
    Version v{};
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i > 0) {
            if (texto.empty() && i >= minimo) return v;
            if (!texto.starts_with('.')) return std::nullopt;
            texto.remove_prefix(1);
        }
        const auto [resto, error] = std::from_chars(texto.data(), texto.data() + texto.size(), v[i]);
        if (error != std::errc()) return std::nullopt;
        texto.remove_prefix(static_cast<std::size_t>(resto - texto.data()));
    }
    if (!texto.empty()) return std::nullopt;
    return v;
}

}  // namespace

std::optional<Version> leer_version(std::string_view texto) { return numeros(texto, 1); }

std::optional<Version> version_de_carpeta(std::string_view carpeta) {
    const std::size_t barra = carpeta.find_last_of("\\/");
    return numeros(barra == std::string_view::npos ? carpeta : carpeta.substr(barra + 1), 4);
}

bool anterior_a_la_minima(std::string_view carpeta) {
    const auto v = version_de_carpeta(carpeta);
    return v && *v < VERSION_MINIMA;
}

std::string texto_version(const Version& v) {
    std::string texto;
    for (unsigned n : v) texto += (texto.empty() ? "" : ".") + std::to_string(n);
    return texto;
}

Decision decidir(std::optional<Version> instalada, const Version& nueva, bool permitir_anterior) noexcept {
    if (!instalada || *instalada < nueva) return Decision::Instalar;
    if (*instalada == nueva) return Decision::Reparar;
    return permitir_anterior ? Decision::InstalarAnterior : Decision::Rechazar;
}

}  // namespace tendora

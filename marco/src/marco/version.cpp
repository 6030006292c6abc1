/*
 * Parses a runtime version from the end of a folder path, checks it against the minimum, and
 * formats versions as text.
 */
#include "marco/version.hpp"

#include <charconv>

namespace tendora::marco {

std::optional<Version> version_de_carpeta(std::string_view carpeta) {
    const std::size_t barra = carpeta.find_last_of("\\/");
    std::string_view nombre = barra == std::string_view::npos ? carpeta : carpeta.substr(barra + 1);
    Version v{};
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i > 0) {
            if (!nombre.starts_with('.')) return std::nullopt;
            nombre.remove_prefix(1);
        }
        // Fails on a sign, a space, a missing number or one too big for unsigned, so "120..1.2"
        // gives nothing.
        const auto [resto, error] = std::from_chars(nombre.data(), nombre.data() + nombre.size(), v[i]);
        if (error != std::errc()) return std::nullopt;
        nombre.remove_prefix(static_cast<std::size_t>(resto - nombre.data()));
    }
    if (!nombre.empty()) return std::nullopt;
    return v;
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

}  // namespace tendora::marco

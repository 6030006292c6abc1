#include "cuenta/cuenta.hpp"

#include <array>
#include <utility>

namespace tendora {

std::optional<std::string_view> cuenta_de_servicio(std::string_view sid) noexcept {
    // The system writes SIDs in one canonical form, so the text is compared as it is.
    constexpr std::array<std::pair<std::string_view, std::string_view>, 3> SERVICIOS = {{
        {"S-1-5-18", "SYSTEM"},
        {"S-1-5-19", "LOCAL SERVICE"},
        {"S-1-5-20", "NETWORK SERVICE"},
    }};
    for (const auto& [conocido, nombre] : SERVICIOS) {
        if (sid == conocido) return nombre;
    }
    return std::nullopt;
}

}  // namespace tendora

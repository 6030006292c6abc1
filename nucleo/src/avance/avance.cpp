#include "avance/avance.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace tendora {
namespace {

// The page's fixed points around each stretch.
struct Tramos {
    int desde;
    int hasta;
};

constexpr Tramos limites(Tramo tramo) {
    switch (tramo) {
        case Tramo::Preparacion: return {0, 15};
        case Tramo::Cambio: return {50, 75};
    }
    return {0, 0};
}

}  // namespace

int porcentaje(Tramo tramo, std::uint64_t hechos, std::uint64_t total) noexcept {
    const auto [desde, hasta] = limites(tramo);
    if (total == 0) return desde;
    hechos = std::min(hechos, total);
    const auto ancho = static_cast<std::uint64_t>(hasta - desde);
    // Past any real size both are halved until the product fits; the percent hardly moves.
    while (total > std::numeric_limits<std::uint64_t>::max() / ancho) {
        total /= 2;
        hechos /= 2;
    }
    return std::min(desde + static_cast<int>(ancho * hechos / total), hasta - 1);
}

Obra::Obra(Cuenta cuenta, std::uint64_t prevista) : cuenta_(std::move(cuenta)), total_(prevista) {}

void Obra::hecho(std::uint64_t bytes) {
    const std::lock_guard cerrado(cerrojo_);
    hechos_ += bytes;
    cuenta_(hechos_, total_);
}

void Obra::sobra(std::uint64_t bytes) {
    const std::lock_guard cerrado(cerrojo_);
    // What is done is never more than the whole, whatever is said to be left over.
    total_ = std::max(total_ - std::min(bytes, total_), hechos_);
    cuenta_(hechos_, total_);
}

Avance::Avance(Tramo tramo, std::function<void(int)> avisar)
    : tramo_(tramo), avisar_(std::move(avisar)), ultimo_(limites(tramo).desde) {}

void Avance::operator()(std::uint64_t hechos, std::uint64_t total) {
    const int ahora = porcentaje(tramo_, hechos, total);
    if (ahora <= ultimo_) return;
    ultimo_ = ahora;
    avisar_(ahora);
}

}  // namespace tendora

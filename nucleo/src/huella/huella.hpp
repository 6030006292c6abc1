// The archive's SHA-256 as the installer computes it: through the processor's SHA
// instructions, else the system's own provider (CNG), the same digest either way.
#pragma once

#include <cstdint>
#include <span>

#include "fallo/fallo.hpp"
#include "huella/sha256.hpp"

namespace tendora {

Resultado<Sha256> calcular_sha256(std::span<const std::uint8_t> datos, const AvisoHuella& aviso = {});
Resultado<Sha256> sha256_del_sistema(std::span<const std::uint8_t> datos, const AvisoHuella& aviso = {});

}  // namespace tendora

// SHA-256 through the processor's SHA instructions. The payload's check runs before anything
// is closed or written, so its speed is the install's; where the instructions are missing
// the system's own hashing does it (huella.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace tendora {

using Sha256 = std::array<std::uint8_t, 32>;

// Empty when the processor lacks the instructions, or the build targets another one.
std::optional<Sha256> sha256_por_instrucciones(std::span<const std::uint8_t> datos) noexcept;

}  // namespace tendora

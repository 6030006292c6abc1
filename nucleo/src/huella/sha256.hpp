// SHA-256 through the processor's SHA instructions. The payload's check runs before anything
// is closed or written, so its speed is the install's; where the instructions are missing
// the system's own hashing does it (huella.hpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace tendora {

using Sha256 = std::array<std::uint8_t, 32>;

// Hears the bytes hashed since it last heard, slice after slice: on a payload of hundreds of
// megabytes the hash is part of the install's long work, and the bar moves by it.
using AvisoHuella = std::function<void(std::uint64_t bytes)>;
inline constexpr std::size_t TROZO_HUELLA = std::size_t{1} << 20;

// Empty when the processor lacks the instructions, or the build targets another one.
std::optional<Sha256> sha256_por_instrucciones(std::span<const std::uint8_t> datos,
                                               const AvisoHuella& aviso = {}) noexcept;

}  // namespace tendora

// A registry value's data as text. Portable, so the decoding is tested natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tendora {

// Registry value types, as the registry numbers them.
inline constexpr std::uint32_t TIPO_REG_SZ = 1;
inline constexpr std::uint32_t TIPO_REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t TIPO_REG_MULTI_SZ = 7;

// Text of the three string types (UTF-16LE; an odd last byte is ignored; ill-formed
// sequences become U+FFFD; every trailing NUL removed; for REG_MULTI_SZ the remaining
// NULs become line feeds). Any other type gives nothing.
std::optional<std::string> texto_de_valor_registro(std::uint32_t tipo, std::span<const std::uint8_t> datos);

}  // namespace tendora

// Bounds-checked views and little-endian fields: the only way the reader looks at the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tendora::zip {

using Bytes = std::span<const std::uint8_t>;

// The `n` bytes at `pos`, or nothing when they do not all lie in `b`. Written so that
// no sum can wrap, whatever the two values.
inline std::optional<Bytes> tramo(Bytes b, std::uint64_t pos, std::uint64_t n) {
    if (pos > b.size() || n > b.size() - pos) return std::nullopt;
    return b.subspan(static_cast<std::size_t>(pos), static_cast<std::size_t>(n));
}

// Fields at fixed offsets of a view whose length the caller has already checked.
inline std::uint16_t u16(Bytes b, std::size_t i) { return static_cast<std::uint16_t>(b[i] | (b[i + 1] << 8)); }

inline std::uint32_t u32(Bytes b, std::size_t i) {
    return static_cast<std::uint32_t>(u16(b, i)) | (static_cast<std::uint32_t>(u16(b, i + 2)) << 16);
}

inline std::uint64_t u64(Bytes b, std::size_t i) {
    return static_cast<std::uint64_t>(u32(b, i)) | (static_cast<std::uint64_t>(u32(b, i + 4)) << 32);
}

}  // namespace tendora::zip

// The uninstall registration's values that need no system: its size and date. Portable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tendora {

// EstimatedSize: whole KiB, capped at what a DWORD holds.
std::uint32_t tamano_estimado(std::uint64_t bytes) noexcept;

// InstallDate for a moment in seconds since 1970-01-01 UTC: the UTC date as YYYYMMDD;
// nothing before 1970.
std::optional<std::string> fecha_instalacion(std::int64_t segundos_unix);

}  // namespace tendora

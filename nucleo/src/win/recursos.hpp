// The data embedded in this executable's resources (RCDATA), as the build put it there.
#pragma once

#include <cstdint>
#include <span>

namespace tendora::win {

// The RCDATA resource `nombre` of this executable, mapped with the image for the life of
// the process; empty when it is missing.
std::span<const std::uint8_t> recurso_propio(const wchar_t* nombre) noexcept;

}  // namespace tendora::win

// The application carried inside the installer, and its unpacking into the install folder.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "fallo/fallo.hpp"

namespace tendora {

// The archive embedded at build time, read in place from the executable's image; empty
// when the image carries none.
std::span<const std::uint8_t> paquete_interno() noexcept;

// Creates the folder and unpacks every entry of the embedded archive into it; returns the
// archive's entry count. Nothing is deleted; entries written before a failure stay.
Resultado<std::uint64_t> extraer_paquete(std::string_view carpeta);

// The same for any archive block.
Resultado<std::uint64_t> extraer_bloque(std::span<const std::uint8_t> bloque, std::string_view carpeta);

}  // namespace tendora

// The application carried inside the installer, and its unpacking into the install folder.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "fallo/fallo.hpp"

namespace tendora {

using Sha256 = std::array<std::uint8_t, 32>;

// The archive embedded at build time, read in place from the executable's image; empty
// when the image carries none.
std::span<const std::uint8_t> paquete_interno() noexcept;
// Its SHA-256 as the build computed it, kept beside it in the image; empty when missing.
std::span<const std::uint8_t> huella_interna() noexcept;

// SHA-256 through the system's own provider (CNG).
Resultado<Sha256> calcular_sha256(std::span<const std::uint8_t> datos);

// Everything that can be known about the embedded archive before anything is closed or
// written: its SHA-256 against the recorded one, its directory and every entry's name.
// Writes nothing.
Resultado<> comprobar_paquete(std::string_view carpeta);
Resultado<> comprobar_bloque(std::span<const std::uint8_t> bloque, std::span<const std::uint8_t> huella,
                             std::string_view carpeta);

// Creates the folder and unpacks every entry of the embedded archive into it; returns the
// archive's entry count. Nothing is deleted. Every entry is decoded beside its place under
// a temporary name and, once all are whole, moved over the old file: after a failure each
// file of the folder is either the old one or the new one, and no temporary name is left.
Resultado<std::uint64_t> extraer_paquete(std::string_view carpeta);

// The same for any archive block.
Resultado<std::uint64_t> extraer_bloque(std::span<const std::uint8_t> bloque, std::string_view carpeta);

// Whether a file name has the shape of the temporary names the unpacking uses.
bool es_nombre_temporal(std::string_view nombre);

}  // namespace tendora

// The embedded application unpacked beside the install folder, ready for the swap.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "cambio/cambio.hpp"
#include "fallo/fallo.hpp"
#include "inventario/inventario.hpp"
#include "paquete/paquete.hpp"

namespace tendora {

// Checks the archive against `huella` (when given) and that the folder's disk has room for
// what differs, before it writes anything; then creates the folder and decodes. Fails on a
// damaged archive, a refused name, a link that leads out, a damaged entry, a full disk or a
// folder holding files where this version has a file, with nothing of the installed version
// touched. `anterior` is the folder's record as the caller read it (the version was decided
// on it): the files it names that this version lacks are removed. `cuenta` hears the
// preparation's work as it goes (avance/avance.hpp, Obra).
Resultado<Preparado> preparar_paquete(
    const Paquete& paquete, std::string_view carpeta, const InventarioHallado& anterior,
    std::optional<std::span<const std::uint8_t>> huella = std::nullopt,
    const Cuenta& cuenta = [](std::uint64_t, std::uint64_t) {});
// The same, with the folder's record read here.
Resultado<Preparado> preparar_bloque(std::span<const std::uint8_t> bloque, std::string_view carpeta,
                                     std::optional<std::span<const std::uint8_t>> huella = std::nullopt);

// Prepares, swaps and confirms at once, with nobody to close and nothing to register in
// between; returns the archive's entry count.
Resultado<std::uint64_t> extraer_bloque(std::span<const std::uint8_t> bloque, std::string_view carpeta);

}  // namespace tendora

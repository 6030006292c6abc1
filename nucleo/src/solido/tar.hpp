// The tar members a solid payload may hold: ustar headers and pax records. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fallo/fallo.hpp"

namespace tendora::solido {

inline constexpr std::size_t BLOQUE_TAR = 512;

// The kinds of member that are read; every other (links, devices, folders, GNU names, global
// pax records) is refused by leer_cabecera.
enum class Tipo : std::uint8_t { Archivo, Pax };

struct Cabecera {
    Tipo tipo = Tipo::Archivo;
    std::string nombre;  // the prefix field, "/" and the name field, as a ustar reader joins them
    std::uint64_t tamano = 0;
};

// Whether a block is all zeros: the tar's end is two of them.
bool es_bloque_vacio(std::span<const std::uint8_t, BLOQUE_TAR> bloque) noexcept;

// One ustar header: its checksum, magic and version, octal size and kind.
Resultado<Cabecera> leer_cabecera(std::span<const std::uint8_t, BLOQUE_TAR> bloque);

// The path that a pax extended header's records give; they may carry nothing else.
Resultado<std::string> leer_pax(std::string_view registros);

// Room the content of `tamano` bytes takes in the tar: whole blocks.
constexpr std::uint64_t relleno_tar(std::uint64_t tamano) { return (BLOQUE_TAR - tamano % BLOQUE_TAR) % BLOQUE_TAR; }

}  // namespace tendora::solido

// Whether a listed entry is a link, from what its folder's listing says. Portable: no system
// call, so the native tests take it too.
#pragma once

#include <cstdint>

namespace tendora::win {

// A symbolic link or junction, never to be followed: a reparse point whose tag substitutes
// its name. Wine lists the Unix links it shows as reparse points with tag 0, a tag that
// never occurs on Windows; taking it as a link keeps them unfollowed there too.
constexpr bool es_enlace(std::uint32_t atributos, std::uint32_t etiqueta_reparse) noexcept {
    constexpr std::uint32_t ATRIBUTO_REPARSE = 0x400;
    constexpr std::uint32_t BIT_SUSTITUTO_NOMBRE = 0x20000000;
    if ((atributos & ATRIBUTO_REPARSE) == 0) return false;
    return (etiqueta_reparse & BIT_SUSTITUTO_NOMBRE) != 0 || etiqueta_reparse == 0;
}

}  // namespace tendora::win

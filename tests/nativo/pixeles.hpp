// Test images for the icon code, natively and under Wine.
#pragma once

#include <cstdint>
#include <vector>

namespace prueba {

// RGBA pixels telling rows, columns and channels apart (red follows x, green y, blue
// both), alpha cycling through opaque, half, clear and a quarter.
inline std::vector<std::uint8_t> pixeles(int ancho, int alto) {
    constexpr std::uint8_t ALFAS[] = {0xff, 0x80, 0x00, 0x40};
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < alto; ++y) {
        for (int x = 0; x < ancho; ++x) {
            rgba.insert(rgba.end(), {static_cast<std::uint8_t>(x * 3 + 1), static_cast<std::uint8_t>(y * 5 + 2),
                                     static_cast<std::uint8_t>(x * 7 + y * 11), ALFAS[(x + 2 * y) % 4]});
        }
    }
    return rgba;
}

}  // namespace prueba

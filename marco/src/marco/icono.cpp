/*
 * Packs one RGBA image into the bytes of an icon file, and wraps those bytes in base64 as a page's
 * favicon link. The file is built front to back in one vector: directory, bitmap header, colour
 * rows, mask rows. The headers state sizes computed before the pixels are written, so both must
 * follow the same layout. An image that fails the initial check gives an empty vector, and so an
 * empty link.
 */
#include "marco/icono.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tendora::marco {

namespace {

constexpr int LADO_MAXIMO = 256;
constexpr auto TAMANO_DIRECTORIO = static_cast<std::uint32_t>(ICO_DIRECTORIO);
constexpr std::uint32_t TAMANO_CABECERA_BMP = 40;

// Low byte first, as the icon and bitmap formats require: 0x1234 becomes 34 12. poner32 builds on
// this, low half first.
void poner16(std::vector<std::uint8_t>& v, std::uint16_t n) {
    v.push_back(static_cast<std::uint8_t>(n));
    v.push_back(static_cast<std::uint8_t>(n >> 8));
}

void poner32(std::vector<std::uint8_t>& v, std::uint32_t n) {
    poner16(v, static_cast<std::uint16_t>(n));
    poner16(v, static_cast<std::uint16_t>(n >> 16));
}

bool utilizable(const Imagen& i) {
    return i.ancho > 0 && i.alto > 0 && i.ancho <= LADO_MAXIMO && i.alto <= LADO_MAXIMO &&
           i.rgba.size() == static_cast<std::size_t>(i.ancho) * static_cast<std::size_t>(i.alto) * 4;
}

std::string base64(std::span<const std::uint8_t> datos) {
    constexpr std::string_view ALFABETO = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string texto;
    texto.reserve((datos.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < datos.size(); i += 3) {
        const std::size_t quedan = datos.size() - i;
        // Three bytes make 24 bits, read as four 6-bit digits; a short last group is filled with
        // zero bits and '='. The single byte 0x4D gives "TQ==": digits 19 and 16, then padding.
        std::uint32_t grupo = std::uint32_t{datos[i]} << 16;
        if (quedan > 1) grupo |= std::uint32_t{datos[i + 1]} << 8;
        if (quedan > 2) grupo |= datos[i + 2];
        texto += ALFABETO[grupo >> 18 & 63];
        texto += ALFABETO[grupo >> 12 & 63];
        texto += quedan > 1 ? ALFABETO[grupo >> 6 & 63] : '=';
        texto += quedan > 2 ? ALFABETO[grupo & 63] : '=';
    }
    return texto;
}

// The icon directory with its one entry, then the bitmap's header.
void poner_cabeceras(std::vector<std::uint8_t>& ico, std::size_t ancho, std::size_t alto, std::uint32_t tamano_bmp) {
    poner16(ico, 0);
    poner16(ico, 1);  // an icon, not a cursor
    poner16(ico, 1);
    // A side of 256 is written as 0.
    ico.push_back(static_cast<std::uint8_t>(ancho));
    ico.push_back(static_cast<std::uint8_t>(alto));
    ico.push_back(0);  // no palette
    ico.push_back(0);
    poner16(ico, 1);
    poner16(ico, 32);
    // The entry's image size counts the bitmap header too; the offset after it is the directory's
    // length, since the image follows at once.
    poner32(ico, TAMANO_CABECERA_BMP + tamano_bmp);
    poner32(ico, TAMANO_DIRECTORIO);

    poner32(ico, TAMANO_CABECERA_BMP);
    poner32(ico, static_cast<std::uint32_t>(ancho));
    // The bitmap's height counts the colour rows and the mask rows.
    poner32(ico, static_cast<std::uint32_t>(alto * 2));
    poner16(ico, 1);
    poner16(ico, 32);
    poner32(ico, 0);  // uncompressed
    poner32(ico, tamano_bmp);
    for (int campo = 0; campo < 4; ++campo) poner32(ico, 0);
}

// Both bitmaps store the bottom row first.
void poner_pixeles(std::vector<std::uint8_t>& ico, const Imagen& imagen, std::size_t fila_mascara) {
    const auto ancho = static_cast<std::size_t>(imagen.ancho);
    const auto pixel = [&](std::size_t x, std::size_t y) { return &imagen.rgba[(y * ancho + x) * 4]; };
    // Testing before decrementing visits alto - 1 down to 0 without the body ever seeing a wrapped
    // unsigned counter.
    for (auto y = static_cast<std::size_t>(imagen.alto); y-- > 0;) {
        for (std::size_t x = 0; x < ancho; ++x) {
            const auto* p = pixel(x, y);
            ico.insert(ico.end(), {p[2], p[1], p[0], p[3]});
        }
    }
    // Readers that ignore alpha fall back to the mask: set bits are transparent.
    for (auto y = static_cast<std::size_t>(imagen.alto); y-- > 0;) {
        std::vector<std::uint8_t> fila(fila_mascara, 0);
        for (std::size_t x = 0; x < ancho; ++x) {
            // The leftmost pixel is the high bit: x = 9 sets 0x40 in byte 1. Only alpha 0 counts,
            // so partly transparent pixels stay opaque in the mask.
            if (pixel(x, y)[3] == 0) fila[x / 8] |= static_cast<std::uint8_t>(0x80 >> x % 8);
        }
        ico.insert(ico.end(), fila.begin(), fila.end());
    }
}

}  // namespace

std::vector<std::uint8_t> archivo_ico(const Imagen& imagen) {
    if (!utilizable(imagen)) return {};
    const auto ancho = static_cast<std::size_t>(imagen.ancho);
    const auto alto = static_cast<std::size_t>(imagen.alto);
    // Mask rows are padded to 32 bits; colour rows already are.
    const std::size_t fila_mascara = (ancho + 31) / 32 * 4;
    // For 16 × 16 the colour takes 1024 bytes and the mask 4 × 16 = 64, so 1088 here and 1150 for
    // the whole file.
    const auto tamano_bmp = static_cast<std::uint32_t>(ancho * alto * 4 + fila_mascara * alto);
    std::vector<std::uint8_t> ico;
    ico.reserve(TAMANO_DIRECTORIO + TAMANO_CABECERA_BMP + tamano_bmp);
    poner_cabeceras(ico, ancho, alto, tamano_bmp);
    poner_pixeles(ico, imagen, fila_mascara);
    return ico;
}

std::string enlace_icono(const Imagen& imagen) {
    const auto ico = archivo_ico(imagen);
    if (ico.empty()) return {};
    return "<link rel=\"icon\" href=\"data:image/x-icon;base64," + base64(ico) + "\">";
}

}  // namespace tendora::marco

// The window's icon as an icon file, read back by a reader of the test's own; the system's
// reading of it is checked under Wine (tests/marco).
#include "marco/icono.hpp"

#include "pixeles.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace tendora::marco {
namespace {

using prueba::pixeles;

// Reads a little-endian number by walking its bytes from the last to the first, so 28 00 00 00
// gives 40. With `at`, an offset past the end throws and fails the test instead of reading foreign
// memory. At most four bytes fit the result.
std::uint32_t leer(const std::vector<std::uint8_t>& d, std::size_t i, int octetos) {
    std::uint32_t n = 0;
    for (int k = octetos; k-- > 0;) n = n << 8 | d.at(i + static_cast<std::size_t>(k));
    return n;
}

// The image back from the file, in its order (bottom row first): RGBA, and the mask (true:
// transparent).
struct Leido {
    std::vector<std::uint8_t> rgba;
    std::vector<bool> mascara;
};

// Checks the header with EXPECT, so one wrong field does not hide the others, then decodes the
// pixels from the width and height the caller asked for, not from those in the file. Neither the
// rows nor the mask are reordered here; callers turn them round when they need the top row first.
Leido leer_ico(const std::vector<std::uint8_t>& ico, int ancho, int alto) {
    Leido leido;
    EXPECT_EQ(leer(ico, 0, 2), 0u);
    EXPECT_EQ(leer(ico, 2, 2), 1u);  // an icon
    EXPECT_EQ(leer(ico, 4, 2), 1u);
    EXPECT_EQ(ico.at(6), ancho & 0xff);  // 256 is written as 0
    EXPECT_EQ(ico.at(7), alto & 0xff);
    EXPECT_EQ(leer(ico, 12, 2), 32u);
    // Where the image starts is taken from the directory entry, and every later offset hangs from
    // it.
    const std::size_t desde = leer(ico, 18, 4);
    EXPECT_EQ(desde, ICO_DIRECTORIO);
    // The size given in the entry must end exactly at the end of the file, with no bytes missing
    // or left over.
    EXPECT_EQ(desde + leer(ico, 14, 4), ico.size());
    EXPECT_EQ(leer(ico, desde, 4), 40u);
    EXPECT_EQ(leer(ico, desde + 4, 4), static_cast<std::uint32_t>(ancho));
    EXPECT_EQ(leer(ico, desde + 8, 4), static_cast<std::uint32_t>(2 * alto));  // colour rows and mask rows
    EXPECT_EQ(leer(ico, desde + 14, 2), 32u);
    const std::size_t colores = desde + 40;
    const std::size_t mascara = colores + static_cast<std::size_t>(ancho * alto * 4);
    // The mask has one bit per pixel and its rows are padded to 32 bits: a width of 3 takes 4
    // bytes, 33 takes (33 + 31) / 32 * 4 = 8, and 256 takes 32.
    const std::size_t fila_mascara = static_cast<std::size_t>((ancho + 31) / 32 * 4);
    EXPECT_EQ(mascara + fila_mascara * static_cast<std::size_t>(alto), ico.size());
    for (std::size_t fila = 0; fila < static_cast<std::size_t>(alto); ++fila) {
        for (int x = 0; x < ancho; ++x) {
            const std::size_t p = colores + (fila * static_cast<std::size_t>(ancho) + static_cast<std::size_t>(x)) * 4;
            // The file stores blue, green, red, alpha; taking bytes 2, 1, 0, 3 gives back RGBA.
            leido.rgba.insert(leido.rgba.end(), {ico.at(p + 2), ico.at(p + 1), ico.at(p), ico.at(p + 3)});
            const auto octeto = ico.at(mascara + fila * fila_mascara + static_cast<std::size_t>(x / 8));
            // The leftmost pixel is the highest bit: x = 9 is in byte 1, under 0x80 >> 1 = 0x40.
            leido.mascara.push_back((octeto & (0x80 >> x % 8)) != 0);
        }
    }
    return leido;
}

// The rows in the other order.
std::vector<std::uint8_t> de_abajo_arriba(const std::vector<std::uint8_t>& filas, int ancho, int alto) {
    std::vector<std::uint8_t> salida;
    const auto largo = static_cast<std::size_t>(ancho) * 4;
    // The index drops inside the condition, so the rows run from alto - 1 to 0. Only whole rows
    // move, never the pixels within one, and applying it twice gives the input back.
    for (int y = alto; y-- > 0;) {
        const auto desde = filas.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * largo);
        salida.insert(salida.end(), desde, desde + static_cast<std::ptrdiff_t>(largo));
    }
    return salida;
}

// Gathers six bits per character and takes a byte out as soon as eight are waiting. "TQ==" shows
// it: T is 19 and Q is 16, which makes 12 bits worth 1232; the top eight are 77, an "M", and the
// last four are dropped at the padding. Before the padding it expects characters of the alphabet
// only.
std::vector<std::uint8_t> de_base64(std::string_view texto) {
    const std::string_view alfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::uint8_t> datos;
    std::uint32_t grupo = 0;
    int bits = 0;
    for (const char c : texto) {
        if (c == '=') break;
        grupo = grupo << 6 | static_cast<std::uint32_t>(alfabeto.find(c));
        // The count falls by 8 within the shift itself, so the bits not yet used stay at the
        // bottom of the group. Older bits run off the top of the 32 without harm, since the cast
        // keeps just the eight wanted.
        if ((bits += 6) >= 8) datos.push_back(static_cast<std::uint8_t>(grupo >> (bits -= 8)));
    }
    return datos;
}

TEST(Icono, CualquierLadoHasta256SeLeeIgual) {
    // Odd sides pad the mask's rows; 256 is written as 0 in the directory.
    const std::pair<int, int> lados[] = {{1, 1}, {3, 2}, {33, 17}, {256, 256}};
    for (const auto& [ancho, alto] : lados) {
        SCOPED_TRACE(std::to_string(ancho) + "x" + std::to_string(alto));
        const auto rgba = pixeles(ancho, alto);
        const auto leido = leer_ico(archivo_ico({ancho, alto, rgba}), ancho, alto);
        // Comparing inside EXPECT_TRUE keeps a failure short: at 256x256 each side holds 262,144
        // bytes.
        EXPECT_TRUE(de_abajo_arriba(leido.rgba, ancho, alto) == rgba);
        std::vector<bool> transparentes;
        // Built in the file's order, bottom row first, to match the mask as read. Only alpha 0
        // counts as transparent; half and a quarter do not. For 3x2 the clear pixels are the first
        // of the bottom row and the last of the top one, so the list is true, false, false, false,
        // false, true.
        for (int y = alto; y-- > 0;) {
            for (int x = 0; x < ancho; ++x) {
                transparentes.push_back(rgba[static_cast<std::size_t>(y * ancho + x) * 4 + 3] == 0);
            }
        }
        EXPECT_TRUE(leido.mascara == transparentes);
    }
}

TEST(Icono, EnlaceConElArchivoEnBase64) {
    // Sizes that leave each possible remainder for base64's last group.
    for (const auto& [ancho, alto] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{3, 1}}) {
        // Each extra pixel adds four colour bytes while the mask row stays at four, so the file's
        // length modulo 3 moves on by one from each width to the next.
        const auto rgba = pixeles(ancho, alto);
        const Imagen imagen{ancho, alto, rgba};
        const auto enlace = enlace_icono(imagen);
        const std::string inicio = "<link rel=\"icon\" href=\"data:image/x-icon;base64,";
        // Has to stop the test on failure, because the cut below counts on both ends being there.
        ASSERT_TRUE(enlace.starts_with(inicio) && enlace.ends_with("\">")) << enlace;
        const auto texto = std::string_view(enlace).substr(inicio.size(), enlace.size() - inicio.size() - 2);
        EXPECT_EQ(texto.size() % 4, 0u);
        EXPECT_EQ(de_base64(texto), archivo_ico(imagen));
    }
}

TEST(Icono, NadaParaUnaImagenQueNoSirve) {
    // 257 x 2 x 4 = 2056 bytes, more than the 1028 of the longest piece taken below, so each
    // `first` stays within the buffer.
    const auto rgba = pixeles(257, 2);
    const std::span<const std::uint8_t> todo(rgba);
    // Each entry breaks one condition: a side of zero, a negative or over 256, or a buffer one
    // byte short or one pixel too long for its sides.
    const Imagen imagenes[] = {
        {},
        {0, 16, todo.first(0)},
        {16, 0, todo.first(0)},
        {16, 16, todo.first(16 * 16 * 4 - 1)},
        {16, 16, todo.first(16 * 16 * 4 + 4)},
        {-16, -16, todo.first(16 * 16 * 4)},  // the product alone would match
        {257, 1, todo.first(257 * 4)},
        {1, 257, todo.first(257 * 4)},
    };
    for (const auto& imagen : imagenes) {
        SCOPED_TRACE(std::to_string(imagen.ancho) + "x" + std::to_string(imagen.alto) + ", " +
                     std::to_string(imagen.rgba.size()) + " octetos");
        EXPECT_TRUE(archivo_ico(imagen).empty());
        EXPECT_EQ(enlace_icono(imagen), "");
    }
}

}  // namespace
}  // namespace tendora::marco

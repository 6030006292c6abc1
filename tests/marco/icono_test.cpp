// The window's icon reaches the browser as the page's favicon; the system itself reads it back.
#include "marcha.hpp"

#include <wincrypt.h>

#include <gtest/gtest.h>

#include "marco/pagina.hpp"
#include "win/recurso.hpp"

namespace {

using prueba::Marcha;
namespace marco = tendora::marco;
namespace win = tendora::win;

using win::Contexto;
using win::Icono;
using win::Mapa;

// An icon as the system reads it: RGBA rows top first, and its mask (true: transparent).
struct Leido {
    int ancho = 0;
    int alto = 0;
    std::vector<std::uint8_t> rgba;
    std::vector<bool> mascara;
};

std::vector<std::uint8_t> de_base64(const std::string& texto) {
    DWORD largo = 0;
    if (!CryptStringToBinaryA(texto.c_str(), 0, CRYPT_STRING_BASE64, nullptr, &largo, nullptr, nullptr)) return {};
    std::vector<std::uint8_t> datos(largo);
    CryptStringToBinaryA(texto.c_str(), 0, CRYPT_STRING_BASE64, datos.data(), &largo, nullptr, nullptr);
    return datos;
}

std::uint32_t leer32(const std::vector<std::uint8_t>& d, std::size_t i) {
    return d[i] | d[i + 1] << 8 | d[i + 2] << 16 | static_cast<std::uint32_t>(d[i + 3]) << 24;
}

// 32-bit BGRA top-down rows of a bitmap.
std::vector<std::uint8_t> bgra(HDC contexto, HBITMAP mapa, int ancho, int alto) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), ancho, -alto, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<std::uint8_t> filas(static_cast<std::size_t>(ancho) * alto * 4);
    if (GetDIBits(contexto, mapa, 0, alto, filas.data(), &info, DIB_RGB_COLORS) != alto) return {};
    return filas;
}

// The one icon file in the directory, made into an icon by the system and read back.
void leer_ico(const std::vector<std::uint8_t>& ico, Leido& leido) {
    ASSERT_GE(ico.size(), 22u);
    EXPECT_EQ(ico[0] | ico[1] << 8, 0);
    EXPECT_EQ(ico[2] | ico[3] << 8, 1);  // an icon
    ASSERT_EQ(ico[4] | ico[5] << 8, 1);
    leido.ancho = ico[6] == 0 ? 256 : ico[6];
    leido.alto = ico[7] == 0 ? 256 : ico[7];
    EXPECT_EQ(ico[12] | ico[13] << 8, 32);
    const std::uint32_t tamano = leer32(ico, 14);
    const std::uint32_t desde = leer32(ico, 18);
    ASSERT_EQ(std::size_t{desde} + tamano, ico.size());

    Icono icono(CreateIconFromResourceEx(const_cast<std::uint8_t*>(ico.data() + desde), tamano, TRUE, 0x00030000,
                                         leido.ancho, leido.alto, LR_DEFAULTCOLOR));
    ASSERT_TRUE(icono) << GetLastError();
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icono.get(), &info));
    const Mapa color(info.hbmColor);
    const Mapa mascara(info.hbmMask);
    const Contexto contexto(CreateCompatibleDC(nullptr));
    leido.rgba = bgra(contexto.get(), color.get(), leido.ancho, leido.alto);
    for (std::size_t i = 0; i < leido.rgba.size(); i += 4) std::swap(leido.rgba[i], leido.rgba[i + 2]);
    const auto blanco = bgra(contexto.get(), mascara.get(), leido.ancho, leido.alto);
    for (std::size_t i = 0; i < blanco.size(); i += 4) leido.mascara.push_back(blanco[i] != 0);
}

// Every icon link in the page, read. A plain search: std::regex recurses once per character
// matched, and the link of a 256-pixel icon overflows the stack.
std::vector<Leido> iconos_de(const std::string& pagina) {
    const std::string inicio = "<link rel=\"icon\" href=\"data:image/x-icon;base64,";
    std::vector<Leido> iconos;
    for (auto i = pagina.find(inicio); i != std::string::npos; i = pagina.find(inicio, i)) {
        i += inicio.size();
        const auto fin = pagina.find("\">", i);
        if (fin == std::string::npos) {
            ADD_FAILURE() << "enlace sin cerrar";
            break;
        }
        leer_ico(de_base64(pagina.substr(i, fin - i)), iconos.emplace_back());
    }
    return iconos;
}

std::vector<bool> transparentes(const std::vector<std::uint8_t>& rgba) {
    std::vector<bool> mascara;
    for (std::size_t i = 3; i < rgba.size(); i += 4) mascara.push_back(rgba[i] == 0);
    return mascara;
}

// Equal, or where they first differ: gtest prints only the first 32 values of each.
template <class Valores>
::testing::AssertionResult iguales(const Valores& leidos, const Valores& esperados) {
    if (leidos == esperados) return ::testing::AssertionSuccess();
    if (leidos.size() != esperados.size()) {
        return ::testing::AssertionFailure() << leidos.size() << " valores, se esperaban " << esperados.size();
    }
    std::size_t i = 0;
    while (leidos[i] == esperados[i]) ++i;
    return ::testing::AssertionFailure() << "el valor " << i << " es " << +leidos[i] << ", se esperaba "
                                         << +esperados[i];
}

const std::string PAGINA = "<html><head><title>t</title></head><body></body></html>";

TEST(Icono, LaPaginaServidaLlevaElDeLaVentana) {
    Marcha m;
    auto r = m.cliente().get(m.ruta("/index.html"));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->estado, 200);
    const auto iconos = iconos_de(r->cuerpo);
    ASSERT_EQ(iconos.size(), 1u) << r->cuerpo;
    const auto esperado = prueba::pixeles(16, 16);
    EXPECT_EQ(iconos[0].ancho, 16);
    EXPECT_EQ(iconos[0].alto, 16);
    EXPECT_TRUE(iguales(iconos[0].rgba, esperado));
    EXPECT_TRUE(iguales(iconos[0].mascara, transparentes(esperado)));
}

TEST(Icono, ElSistemaLeeCualquierLadoHasta256) {
    // Odd sides pad the mask's rows; 256 is written as 0 in the directory.
    const std::pair<int, int> lados[] = {{1, 1}, {3, 2}, {33, 17}, {256, 256}};
    for (const auto& [ancho, alto] : lados) {
        SCOPED_TRACE(std::to_string(ancho) + "x" + std::to_string(alto));
        const auto rgba = prueba::pixeles(ancho, alto);
        const auto iconos = iconos_de(marco::preparar_pagina(PAGINA, "n", {ancho, alto, rgba}));
        ASSERT_EQ(iconos.size(), 1u);
        EXPECT_EQ(iconos[0].ancho, ancho);
        EXPECT_EQ(iconos[0].alto, alto);
        EXPECT_TRUE(iguales(iconos[0].rgba, rgba));
        EXPECT_TRUE(iguales(iconos[0].mascara, transparentes(rgba)));
    }
}

}  // namespace

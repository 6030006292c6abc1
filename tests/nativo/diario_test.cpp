/*
 * Checks that the text journal of file moves reads back equal to what was written, and that cut or
 * damaged text gives no list at all rather than a partial one.
 */
#include "paquete/diario.hpp"

#include <gtest/gtest.h>

namespace tendora {
namespace {

// Covers a size beyond 32 bits, a missing last name, zeros, a path with blanks and a non-ASCII
// letter, and a small checksum-like value.
const std::vector<Movimiento> MOVIMIENTOS = {
    {"Tendora.exe", ".tendora-12-0.nuevo", ".tendora-12-0.viejo", 40000000000, 0xDEADBEEF},
    {"intl\\fbintl.conf", ".tendora-12-1.nuevo", std::nullopt, 0, 0},
    {"carpeta con espacio\\ñandú.dll", ".tendora-12-2.nuevo", ".tendora-12-2.viejo", 7, 0x0000000A},
};

TEST(Diario, VaYVuelve) {
    const auto leido = leer_diario(escribir_diario(MOVIMIENTOS));
    ASSERT_TRUE(leido);
    EXPECT_EQ(*leido, MOVIMIENTOS);
    // A journal without moves is still a valid one: it reads as an empty list, not as nullopt.
    EXPECT_EQ(leer_diario(escribir_diario({})), std::vector<Movimiento>{});
}

// A journal cut off while it was written (nothing had moved yet) or damaged reads as none.
TEST(Diario, LoQueNoEsUnDiarioEnteroNoSeLee) {
    const std::string entero = escribir_diario(MOVIMIENTOS);
    // Tries each proper prefix, from nothing to all but the last byte.
    for (std::size_t corte = 0; corte < entero.size(); ++corte) {
        EXPECT_FALSE(leer_diario(std::string_view(entero).substr(0, corte))) << corte;
    }
    // Nine hexadecimal digits, as in 123456789, exceed 32 bits.
    const char* danados[] = {
        "tendora-diario 2\nfin\n",
        "tendora-diario 1\n1\tA\tx\ty\t\nfin\nbasura\n",
        "tendora-diario 1\nuno\tA\tx\ty\t\nfin\n",
        "tendora-diario 1\n1\tZZ\tx\ty\t\nfin\n",
        "tendora-diario 1\n1\t123456789\tx\ty\t\nfin\n",
        "tendora-diario 1\n1\tA\t\ty\t\nfin\n",
        "tendora-diario 1\n1\tA\tx\t\t\nfin\n",
        "tendora-diario 1\n1\tA\tx\ty\nfin\n",
        "tendora-diario 1\n-1\tA\tx\ty\t\nfin\n",
    };
    for (const char* texto : danados) EXPECT_FALSE(leer_diario(texto)) << texto;
}

}  // namespace
}  // namespace tendora

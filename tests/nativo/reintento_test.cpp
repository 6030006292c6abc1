#include "reintento/reintento.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tendora::reintento {
namespace {

// Every error the installer meets on a file, and whether another program's handle explains it.
TEST(Reintento, SoloLoQueUnaManijaAjenaExplicaEsTransitorio) {
    struct Caso {
        std::uint32_t error;
        bool transitorio;
    };
    const Caso casos[] = {
        {5, true},      // access denied: a file opened without delete sharing, a delete pending
        {32, true},     // sharing violation
        {33, true},     // a byte range locked by a backup agent
        {303, true},    // delete pending: the name frees once the last handle closes
        {1224, true},   // a section mapped by a scanner: the file cannot be replaced or cut
        {0, false},     // success is not retried
        {2, false},     // file not found
        {3, false},     // path not found
        {80, false},    // file exists
        {183, false},   // already exists
        {112, false},   // disk full
        {19, false},    // write protected
        {87, false},    // invalid parameter
        {145, false},   // folder not empty
        {267, false},   // not a folder
        {1392, false},  // corrupt file
        {23, false},    // data error (CRC)
        {21, false},    // device not ready
    };
    for (const Caso& c : casos) EXPECT_EQ(es_transitorio(c.error), c.transitorio) << c.error;
}

// One operation that fails with `errores` in turn, then succeeds; what was waited.
struct Guion {
    std::vector<std::uint32_t> errores;
    std::uint32_t plazo_ms;
    Intentos esperado;
    std::vector<std::uint32_t> esperas;
    std::size_t llamadas;
};

TEST(Reintento, EsperaCadaVezMasDentroDelPlazoYSeRindeAnteLoReal) {
    const std::vector<std::uint32_t> siempre(100, USO_COMPARTIDO);
    const Guion guiones[] = {
        {{}, PLAZO_MS, {0, 0, 0}, {}, 1},
        {{2}, PLAZO_MS, {2, 0, 0}, {}, 1},                                        // real: fails at once
        {{32, 112}, PLAZO_MS, {112, 1, 10}, {10}, 2},                             // real after a transient one
        {{32}, PLAZO_MS, {0, 1, 10}, {10}, 2},                                    //
        {{5, 32, 5, 33, 1224}, PLAZO_MS, {0, 5, 310}, {10, 20, 40, 80, 160}, 6},  // a hold of about 300 ms
        {{32, 32, 32, 32, 32, 32, 32, 32, 32}, PLAZO_MS, {0, 9, 3270}, {10, 20, 40, 80, 160, 320, 640, 1000, 1000}, 10},
        // Held for good: the last wait is cut so that one attempt falls on the budget's end.
        {siempre,
         PLAZO_MS,
         {32, 16, PLAZO_MS},
         {10, 20, 40, 80, 160, 320, 640, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 730},
         17},
        {siempre, 100, {32, 4, 100}, {10, 20, 40, 30}, 5},
        {siempre, 0, {32, 0, 0}, {}, 1},
    };
    for (const Guion& g : guiones) {
        std::size_t llamadas = 0;
        std::vector<std::uint32_t> esperas;
        const Intentos r = reintentar(
            [&]() -> std::uint32_t {
                const std::size_t i = llamadas++;
                return i < g.errores.size() ? g.errores[i] : 0;
            },
            [&](std::uint32_t ms) { esperas.push_back(ms); }, g.plazo_ms);
        const auto cual = ::testing::PrintToString(g.errores) + " en " + std::to_string(g.plazo_ms) + " ms";
        EXPECT_EQ(r.error, g.esperado.error) << cual;
        EXPECT_EQ(r.reintentos, g.esperado.reintentos) << cual;
        EXPECT_EQ(r.esperado_ms, g.esperado.esperado_ms) << cual;
        EXPECT_EQ(esperas, g.esperas) << cual;
        EXPECT_EQ(llamadas, g.llamadas) << cual;
    }
}

}  // namespace
}  // namespace tendora::reintento

/*
 * Checks repartir, which runs a callable once for each index below a count on several threads and
 * returns success or one failure, and the functions that decide how many threads a job deserves.
 * The callables here record their calls in atomics and under a mutex, because they run at the same
 * time on different threads. The records are read only after repartir has returned. The thread
 * counts come from a table of sizes, and the variant that takes no processor count is held only to
 * bounds.
 */
#include "reparto/reparto.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tendora {
namespace {

struct Caso {
    const char* nombre;
    std::size_t cuantos;
    // Zero is accepted and treated as one, which is why the check below uses max(1, hilos).
    unsigned hilos;
    std::set<std::size_t> fallan;  // the pieces that fail
    // The default equals no index of any row, so by default no piece throws.
    std::size_t lanza = SIZE_MAX;  // a piece that throws instead
    // Also selects the branch of checks: null means the run must succeed.
    const char* mensaje;           // of the failure returned; none when it succeeds
};

TEST(Repartir, CadaPiezaUnaVezYElFalloDeLaMenor) {
    // With {371, 90, 391} failing, the result must name piece 90 whichever thread fails first. The
    // last row expects an exception to come back as a failure, with "fallo interno: " before its
    // text, instead of escaping from repartir.
    const Caso casos[] = {
        {"nada que hacer", 0, 4, {}, SIZE_MAX, nullptr},
        {"un hilo", 50, 1, {}, SIZE_MAX, nullptr},
        {"más hilos que piezas", 3, 8, {}, SIZE_MAX, nullptr},
        {"cero hilos es uno", 20, 0, {}, SIZE_MAX, nullptr},
        {"muchas piezas", 5000, 4, {}, SIZE_MAX, nullptr},
        {"falla la primera", 200, 4, {0}, SIZE_MAX, "pieza 0"},
        {"falla la última", 200, 4, {199}, SIZE_MAX, "pieza 199"},
        {"fallan varias: la menor", 400, 4, {371, 90, 391}, SIZE_MAX, "pieza 90"},
        {"una lanza", 100, 3, {}, 42, "fallo interno: sin memoria"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Sized once here, as atomics can be neither copied nor moved and the vector could not
        // grow later.
        std::vector<std::atomic<int>> veces(c.cuantos);
        std::mutex cerrojo;
        std::set<std::thread::id> hebras;
        const auto hecho = repartir(c.cuantos, c.hilos, [&](std::size_t i) -> Resultado<> {
            ++veces[i];
            {
                // Guards the set only. The lock is released before the sleep and the failures
                // below, so a slow piece does not hold up the other threads.
                const std::lock_guard cerrado(cerrojo);
                hebras.insert(std::this_thread::get_id());
            }
            // The lowest failing piece is the slowest to fail: later ones fail first, and still lose.
            if (c.fallan.contains(i)) {
                // The set is ordered, so its first element is the lowest failing index.
                if (i == *c.fallan.begin()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return Fallo("pieza " + std::to_string(i));
            }
            if (i == c.lanza) throw std::runtime_error("sin memoria");
            return {};
        });
        if (c.mensaje == nullptr) {
            ASSERT_TRUE(hecho) << hecho.fallo().texto_completo();
            for (std::size_t i = 0; i < c.cuantos; ++i) EXPECT_EQ(veces[i].load(), 1) << "pieza " << i;
            // An upper bound, not an exact count: a quick thread may take all the pieces before
            // another one gets any.
            EXPECT_LE(hebras.size(), std::max(1u, c.hilos));
        } else {
            ASSERT_FALSE(hecho);
            EXPECT_EQ(hecho.fallo().texto_completo(), c.mensaje);
            // After a failure a piece may be left undone, but none may run twice.
            for (std::size_t i = 0; i < c.cuantos; ++i) EXPECT_LE(veces[i].load(), 1) << "pieza " << i;
            // Every piece below the one reported was done: none of them is a failure hidden.
            const std::size_t menor = c.fallan.empty() ? c.lanza : *c.fallan.begin();
            // For the throwing row this covers pieces 0 to 41.
            for (std::size_t i = 0; i < menor; ++i) EXPECT_EQ(veces[i].load(), 1) << "pieza " << i;
        }
    }
}

TEST(Repartir, TrasUnFalloNoSeReparteMas) {
    std::atomic<std::size_t> hechas{0};
    const auto hecho = repartir(20000, 2, [&](std::size_t i) -> Resultado<> {
        ++hechas;
        if (i == 10) return Fallo("pieza 10");
        // Keeps the pieces slow enough for the failure at piece 10 to be noticed. Without it the
        // other thread could run through much of the range first.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        return {};
    });
    ASSERT_FALSE(hecho);
    // The bound is loose on purpose of timing: pieces already under way still finish, yet the
    // total stays far below the 20000 offered.
    EXPECT_LT(hechas.load(), 1000u);
}

// Threads only for work that is large and made of large entries; then one per processor,
// at most the cap. The payloads measured, and each side of both lines.
TEST(Repartir, HilosSoloParaObraGrandeDeEntradasGrandes) {
    // Held in 64 bits so that 4096 * MiB, which is 2^32, does not wrap to zero.
    constexpr std::uint64_t MiB = std::uint64_t{1} << 20;
    struct Caso {
        const char* que;
        std::uint64_t bytes;
        std::size_t piezas;
        unsigned procesadores;
        unsigned tope;
        unsigned hilos;
    };
    // More than one thread needs at least 64 MiB in all and at least 512 KiB per piece on average.
    // 64 MiB in 128 pieces is exactly 512 KiB and passes; in 129 pieces it is about 508 KiB and
    // stays at one thread. Past both lines the result is the smaller of processors and cap, never
    // below one, so 15 processors with a cap of 4 give 4, and an unknown count of 0 gives 1.
    const Caso casos[] = {
        {"nada", 0, 0, 15, 4, 1},
        {"13 archivos, 40 MB", 40'349'448, 13, 15, 4, 1},
        {"2.987 archivos, 150 MB", 150'000'000, 2987, 15, 4, 1},
        {"9.952 archivos, 500 MB", 500'000'000, 9952, 15, 4, 1},
        {"20 archivos, 200 MB", 200'000'000, 20, 15, 4, 4},
        {"en las dos líneas", 64 * MiB, 128, 15, 4, 4},
        {"un byte menos", 64 * MiB - 1, 1, 15, 4, 1},
        {"una pieza más", 64 * MiB, 129, 15, 4, 1},
        {"un archivo enorme", 4096 * MiB, 1, 15, 4, 4},
        {"dos procesadores", 200'000'000, 20, 2, 4, 2},
        {"uno", 200'000'000, 20, 1, 4, 1},
        {"procesadores desconocidos", 200'000'000, 20, 0, 4, 1},
        {"sin tope", 200'000'000, 20, 15, 0, 1},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(hilos_para(c.bytes, c.piezas, c.procesadores, c.tope), c.hilos) << c.que;
    }
    EXPECT_EQ(hilos_de_trabajo(0, 0, 4), 1u);
    // No processor count is passed here, so the test fixes only the range, from one up to the cap
    // of 3, and not a value.
    EXPECT_GE(hilos_de_trabajo(200'000'000, 20, 3), 1u);
    EXPECT_LE(hilos_de_trabajo(200'000'000, 20, 3), 3u);
}

}  // namespace
}  // namespace tendora

// The bar between two stage texts: in proportion to the work done, never past the next
// stage's point, one event per whole percent and never back.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include "avance/avance.hpp"

namespace tendora {
namespace {

constexpr std::uint64_t MAXIMO = std::numeric_limits<std::uint64_t>::max();

TEST(Avance, ElPorcentajeVaEnProporcionYSeQuedaAntesDelPuntoSiguiente) {
    struct Caso {
        Tramo tramo;
        std::uint64_t hechos;
        std::uint64_t total;
        int porcentaje;
    };
    const Caso casos[] = {
        {Tramo::Preparacion, 0, 150'000'000, 0},
        {Tramo::Preparacion, 9'999'999, 150'000'000, 0},  // just short of a whole percent
        {Tramo::Preparacion, 10'000'000, 150'000'000, 1},
        {Tramo::Preparacion, 75'000'000, 150'000'000, 7},
        {Tramo::Preparacion, 139'999'999, 150'000'000, 13},
        {Tramo::Preparacion, 140'000'000, 150'000'000, 14},
        {Tramo::Preparacion, 150'000'000, 150'000'000, 14},  // done: 15 is the closing's text
        {Tramo::Preparacion, 200, 100, 14},                  // more than the whole counts as the whole
        {Tramo::Preparacion, 5, 0, 0},                       // nothing to do: the bar stays
        {Tramo::Cambio, 0, 20'000, 50},
        {Tramo::Cambio, 799, 20'000, 50},
        {Tramo::Cambio, 800, 20'000, 51},
        {Tramo::Cambio, 10'000, 20'000, 62},
        {Tramo::Cambio, 19'200, 20'000, 74},
        {Tramo::Cambio, 20'000, 20'000, 74},  // done: 75 is the registration's text
        {Tramo::Cambio, 1, 1, 74},
        {Tramo::Cambio, 0, 0, 50},
        {Tramo::Preparacion, MAXIMO / 2, MAXIMO, 7},  // sizes past any product that fits
        {Tramo::Cambio, MAXIMO, MAXIMO, 74},
        {Tramo::Cambio, MAXIMO - 1, MAXIMO, 74},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(porcentaje(c.tramo, c.hechos, c.total), c.porcentaje)
            << static_cast<int>(c.tramo) << ": " << c.hechos << " de " << c.total;
    }
}

TEST(Avance, AvisaCadaPorcentajeEnteroUnaVezYNuncaHaciaAtras) {
    struct Caso {
        const char* que;
        Tramo tramo;
        std::uint64_t total;
        std::vector<std::uint64_t> hechos;
        std::vector<int> avisos;
    };
    const Caso casos[] = {
        // 10,000 files of 15 KB: one event per whole percent, not one per file.
        {"muchos archivos", Tramo::Preparacion, 150'000'000, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {"sin moverse", Tramo::Preparacion, 1000, {0, 0, 10, 66}, {}},
        {"un salto", Tramo::Preparacion, 1000, {0, 500, 500, 999, 1000}, {7, 14}},
        {"una cuenta que retrocede", Tramo::Preparacion, 1000, {600, 300, 600, 700}, {9, 10}},
        {"el cambio", Tramo::Cambio, 8, {1, 2, 3, 4, 5, 6, 7, 8}, {53, 56, 59, 62, 65, 68, 71, 74}},
        {"nada que cambiar", Tramo::Cambio, 0, {0}, {}},
    };
    for (const auto& c : casos) {
        std::vector<int> avisos;
        Avance avance(c.tramo, [&](int p) { avisos.push_back(p); });
        if (c.hechos.empty()) {
            for (std::uint64_t hecho = 0; hecho <= c.total; hecho += 15'000) avance(hecho, c.total);
        }
        for (std::uint64_t hecho : c.hechos) avance(hecho, c.total);
        EXPECT_EQ(avisos, c.avisos) << c.que;
    }
}

// The preparation's kinds of work in one count of bytes: the installed files read (each then
// needs no decoding when it is as installed), the payload hashed, the entries decoded. The bar
// moves through all of them, leaps forward when planned work drops out at once, never back.
TEST(Avance, LaObraCuentaCadaClaseDeTrabajoYSuTotalSoloMengua) {
    struct Paso {
        char que;  // 'h' done, 's' left over
        std::uint64_t bytes;
    };
    const auto repetir = [](std::vector<Paso> pasos, int veces) {
        std::vector<Paso> todos;
        for (int i = 0; i < veces; ++i) todos.insert(todos.end(), pasos.begin(), pasos.end());
        return todos;
    };
    const auto seguidos = [](std::vector<Paso> a, const std::vector<Paso>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Caso {
        const char* que;
        std::uint64_t prevista;
        std::vector<Paso> pasos;
        std::vector<int> avisos;
    };
    // Ten files of 100 bytes, a payload of 400: read 1,000, hash 400, decode up to 1,000.
    const Caso casos[] = {
        {"una reinstalación: cada archivo leído sale de lo que decodificar",
         2400,
         seguidos(repetir({{'h', 100}, {'s', 100}}, 10), repetir({{'h', 100}}, 4)),
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {"una primera instalación: la huella, luego todo decodificado",
         1400,
         repetir({{'h', 100}}, 14),
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {"un flujo sólido sin nada que cambie: lo decodificado sale de una vez",
         2400,
         seguidos(seguidos(repetir({{'h', 100}}, 10), {{'s', 1000}}), repetir({{'h', 100}}, 4)),
         {1, 2, 3, 4, 5, 6, 10, 11, 12, 13, 14}},
        {"sobra más de lo que queda",
         1400,
         seguidos(repetir({{'h', 100}}, 5), {{'s', 5000}, {'h', 100}}),
         {1, 2, 3, 4, 5, 14}},
        {"nada que hacer", 0, {{'h', 0}, {'s', 0}}, {}},
    };
    for (const Caso& c : casos) {
        std::vector<int> avisos;
        Avance avance(Tramo::Preparacion, [&](int p) { avisos.push_back(p); });
        Obra obra(std::ref(avance), c.prevista);
        for (const Paso& p : c.pasos) p.que == 'h' ? obra.hecho(p.bytes) : obra.sobra(p.bytes);
        EXPECT_EQ(avisos, c.avisos) << c.que;
    }
}

// Files are checked and decoded on several threads: each step is told whole, one at a time.
TEST(Avance, LaObraCuentaUnPasoCadaVezDesdeVariosHilos) {
    std::vector<std::uint64_t> vistos;
    Obra obra([&](std::uint64_t hechos, std::uint64_t) { vistos.push_back(hechos); }, 4000);
    std::vector<std::thread> hebras;
    for (int h = 0; h < 4; ++h) {
        hebras.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) obra.hecho(1);
        });
    }
    for (std::thread& h : hebras) h.join();
    ASSERT_EQ(vistos.size(), 4000u);
    for (std::size_t i = 0; i < vistos.size(); ++i) ASSERT_EQ(vistos[i], i + 1);
}

}  // namespace
}  // namespace tendora

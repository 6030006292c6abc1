// The payload read the same whichever its form: the same files as a ZIP and as a solid
// payload give the same entries and contents.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "carga/carga.hpp"
#include "constructor.hpp"
#include "zip/constructor.hpp"

namespace tendora::carga {
namespace {

namespace sp = solido::prueba;

const std::vector<sp::Miembro> MIEMBROS = {sp::Miembro{"Tendora.exe", sp::contenido_de_prueba(150'000)},
                                           sp::Miembro{"intl/fbintl.conf", sp::octetos("[x]\n")},
                                           sp::Miembro{"vacio.txt", {}}};

sp::Octetos como_zip() {
    std::vector<zip::prueba::EntradaNueva> entradas;
    for (const auto& m : MIEMBROS) entradas.push_back({.nombre = m.nombre, .contenido = m.contenido});
    return zip::prueba::construir(entradas).bytes;
}

class Forma : public testing::TestWithParam<bool> {};

TEST_P(Forma, DaLasMismasEntradasYContenidos) {
    const sp::Octetos bytes = GetParam() ? sp::empaquetar(sp::tar_de(MIEMBROS)) : como_zip();
    const auto carga = Carga::abrir(bytes);
    ASSERT_TRUE(carga.ok()) << carga.fallo().texto_completo();
    EXPECT_EQ(carga.valor().es_solida(), GetParam());
    EXPECT_EQ(carga.valor().bloque().data(), bytes.data());
    ASSERT_EQ(carga.valor().entradas().size(), MIEMBROS.size());
    Lectura lectura(carga.valor());
    for (std::size_t i = 0; i < MIEMBROS.size(); ++i) {
        const Entrada& e = carga.valor().entradas()[i];
        EXPECT_EQ(e.nombre, MIEMBROS[i].nombre);
        EXPECT_EQ(e.tamano, MIEMBROS[i].contenido.size());
        EXPECT_EQ(e.crc32, zip::crc32(0, MIEMBROS[i].contenido));
        if (i == 1) continue;  // left unread: the solid stream decodes it on the way
        sp::Octetos recibido;
        const auto r = lectura.extraer(i, [&](std::span<const std::uint8_t> p) -> Resultado<> {
            recibido.insert(recibido.end(), p.begin(), p.end());
            return {};
        });
        ASSERT_TRUE(r.ok()) << r.fallo().texto_completo();
        EXPECT_EQ(recibido, MIEMBROS[i].contenido);
    }
    EXPECT_TRUE(lectura.terminar().ok());
    EXPECT_EQ(carga.valor().nombres(), (std::vector<std::string>{"Tendora.exe", "intl/fbintl.conf", "vacio.txt"}));
}

INSTANTIATE_TEST_SUITE_P(ZipYSolido, Forma, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "solido" : "zip"; });

// What is neither is refused as the ZIP it is not; a broken index says so.
TEST(Carga, LoQueNoEsNingunaFormaSeRechaza) {
    const auto basura = Carga::abrir(sp::octetos("basura"));
    ASSERT_FALSE(basura.ok());
    EXPECT_NE(basura.fallo().texto_corto().find("no es un archivo ZIP"), std::string::npos);
    sp::Octetos roto = sp::empaquetar(sp::tar_de(MIEMBROS));
    roto.resize(40);
    const auto cortado = Carga::abrir(roto);
    ASSERT_FALSE(cortado.ok());
    EXPECT_NE(cortado.fallo().texto_corto().find("índice del paquete sólido"), std::string::npos);
}

// A solid stream decodes what the update does not ask for on its way, and that takes as long
// as the rest: each such entry is told, once checked, in the stream's order; a ZIP tells none.
TEST(Carga, LoDecodificadoDePasoSeCuenta) {
    const std::vector<sp::Miembro> miembros = {
        sp::Miembro{"a.dll", sp::contenido_de_prueba(70'000)}, sp::Miembro{"b.dll", sp::contenido_de_prueba(1'000)},
        sp::Miembro{"c.dll", sp::contenido_de_prueba(20'000)}, sp::Miembro{"d.dll", sp::contenido_de_prueba(300)},
        sp::Miembro{"e.dll", sp::contenido_de_prueba(5'000)}};
    std::vector<zip::prueba::EntradaNueva> entradas;
    for (const auto& m : miembros) entradas.push_back({.nombre = m.nombre, .contenido = m.contenido});
    struct Caso {
        const char* que;
        std::vector<std::size_t> pedidas;
        std::vector<std::uint64_t> de_paso;  // of the solid payload, terminar() included
    };
    const Caso casos[] = {
        {"entre las pedidas y tras la última", {1, 3}, {70'000, 20'000, 5'000}},
        {"todas pedidas", {0, 1, 2, 3, 4}, {}},
        {"ninguna pedida", {}, {70'000, 1'000, 20'000, 300, 5'000}},
        {"solo la última", {4}, {70'000, 1'000, 20'000, 300}},
    };
    for (const bool solida : {true, false}) {
        const sp::Octetos bytes =
            solida ? sp::empaquetar(sp::tar_de(miembros)) : zip::prueba::construir(entradas).bytes;
        const auto carga = Carga::abrir(bytes);
        ASSERT_TRUE(carga.ok()) << carga.fallo().texto_completo();
        for (const Caso& c : casos) {
            SCOPED_TRACE(std::string(c.que) + (solida ? ", sólido" : ", zip"));
            std::vector<std::uint64_t> oidos;
            Lectura lectura(carga.valor(), [&](std::uint64_t tamano) { oidos.push_back(tamano); });
            for (const std::size_t i : c.pedidas) {
                sp::Octetos recibido;
                const auto r = lectura.extraer(i, [&](std::span<const std::uint8_t> p) -> Resultado<> {
                    recibido.insert(recibido.end(), p.begin(), p.end());
                    return {};
                });
                ASSERT_TRUE(r.ok()) << r.fallo().texto_completo();
                EXPECT_EQ(recibido, miembros[i].contenido);
            }
            ASSERT_TRUE(lectura.terminar().ok());
            EXPECT_EQ(oidos, solida ? c.de_paso : std::vector<std::uint64_t>{});
        }
    }
    // Passed on the way is passed: it cannot be asked for again, nor can what lies past the end.
    const sp::Octetos bytes = sp::empaquetar(sp::tar_de(miembros));
    const auto carga = Carga::abrir(bytes);
    ASSERT_TRUE(carga.ok());
    Lectura lectura(carga.valor());
    const auto nada = [](std::span<const std::uint8_t>) -> Resultado<> { return {}; };
    ASSERT_TRUE(lectura.extraer(2, nada).ok());
    EXPECT_NE(lectura.extraer(1, nada).fallo().texto_corto().find("ya quedó atrás"), std::string::npos);
    EXPECT_NE(lectura.extraer(5, nada).fallo().texto_corto().find("no tiene la entrada número 6"), std::string::npos);
}

}  // namespace
}  // namespace tendora::carga

// The payload read the same whichever its form: the same files as a ZIP and as a solid
// payload give the same entries and contents.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace tendora::carga

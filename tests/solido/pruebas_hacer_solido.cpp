// scripts/internos/hacer-paquete --solido, the build-time writer of the solid payload,
// against the reader. It runs on the build host only: without TENDORA_HACER_PAQUETE these
// tests skip.
#include <gtest/gtest.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "constructor.hpp"

namespace tendora::solido {
namespace {

namespace fs = std::filesystem;
using namespace prueba;

class HacerSolido : public testing::Test {
protected:
    void SetUp() override {
        const char* script = std::getenv("TENDORA_HACER_PAQUETE");
        if (script == nullptr) GTEST_SKIP() << "sin TENDORA_HACER_PAQUETE";
        script_ = script;
        // Unique per run: other checkouts on the same machine run these tests at the same time.
        raiz_ = fs::temp_directory_path() /
                ("tendora-hacer-solido-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(raiz_ / "payload");
    }
    void TearDown() override {
        if (!raiz_.empty()) fs::remove_all(raiz_);
    }

    void poner(const Miembro& m) const {
        const fs::path ruta = raiz_ / "payload" / std::u8string(m.nombre.begin(), m.nombre.end());
        fs::create_directories(ruta.parent_path());
        std::ofstream(ruta, std::ios::binary)
            .write(reinterpret_cast<const char*>(m.contenido.data()), static_cast<std::streamsize>(m.contenido.size()));
    }

    Octetos empaquetar_con_el_script() const {
        const fs::path salida = paquete();
        const std::string orden =
            "'" + script_ + "' '" + (raiz_ / "payload").string() + "' '" + salida.string() + "' --solido >/dev/null";
        EXPECT_EQ(std::system(orden.c_str()), 0);
        std::ifstream f(salida, std::ios::binary);
        return Octetos(std::istreambuf_iterator<char>(f), {});
    }

    fs::path raiz() const { return raiz_; }
    fs::path paquete() const { return raiz_ / "paquete.sol"; }

private:
    std::string script_;
    fs::path raiz_;
};

// The script's index and tar are the ones the reader's tests build by hand, byte for byte:
// names grouped by kind, a pax record for a long or non-ASCII name, the fixed header fields.
TEST_F(HacerSolido, EscribeLaDisposicionQueElLectorEspera) {
    const std::vector<Miembro> esperados = {
        Miembro{"Tendora.exe", contenido_de_prueba(300'000)},
        Miembro{"intl/fbintl.conf", octetos("<intl_module>\n")},
        Miembro{"intl/ma\u00F1ana.txt", {}},
        Miembro{std::string(120, 'l') + ".dll", octetos("largo")},
        Miembro{"uninstall.exe", contenido_de_prueba(3'000)},
    };
    for (const Miembro& m : esperados) poner(m);
    // Grouped by extension, then by file name: the two executables side by side.
    const std::vector<Miembro> ordenados = {esperados[1], esperados[3], esperados[0], esperados[4], esperados[2]};
    const Solido hecho_a_mano = tar_de(ordenados);

    const Octetos bytes = empaquetar_con_el_script();
    const auto archivo = abrir(bytes);
    ASSERT_TRUE(archivo.ok()) << archivo.fallo().texto_completo();
    // The label, then one frame that declares the index's size and decodes to it.
    ASSERT_TRUE(std::equal(ETIQUETA_INDICE.begin(), ETIQUETA_INDICE.end(), bytes.begin() + 8));
    const auto* marco = bytes.data() + 8 + ETIQUETA_INDICE.size();
    const std::size_t largo_marco = archivo.valor().flujo.data() - marco;
    const Octetos indice = indice_de(hecho_a_mano.indice);
    ASSERT_EQ(ZSTD_getFrameContentSize(marco, largo_marco), indice.size());
    Octetos decodificado(indice.size());
    ASSERT_EQ(ZSTD_decompress(decodificado.data(), decodificado.size(), marco, largo_marco), indice.size());
    EXPECT_EQ(decodificado, indice);
    Octetos tar(hecho_a_mano.tar.size() + 1);
    const std::size_t largo =
        ZSTD_decompress(tar.data(), tar.size(), archivo.valor().flujo.data(), archivo.valor().flujo.size());
    ASSERT_FALSE(ZSTD_isError(largo)) << ZSTD_getErrorName(largo);
    tar.resize(largo);
    EXPECT_EQ(tar, hecho_a_mano.tar);

    const auto leido = leer_todo(bytes);
    ASSERT_TRUE(leido.ok()) << leido.fallo().texto_completo();
    for (std::size_t i = 0; i < ordenados.size(); ++i) EXPECT_EQ(leido.valor()[i], ordenados[i].contenido);
}

std::string salida_de(const std::string& orden) {
    std::string texto;
    FILE* tubo = popen(orden.c_str(), "r");
    if (tubo == nullptr) return texto;
    char trozo[4096];
    for (std::size_t n; (n = fread(trozo, 1, sizeof trozo, tubo)) > 0;) texto.append(trozo, n);
    return pclose(tubo) == 0 ? texto : "(falló: " + orden + ")";
}

// The common tools open the payload as it is, the index's frame skipped: a support engineer's
// `tar --zstd -xf` unpacks every file, and `zstd -dc … | tar t` lists them.
TEST_F(HacerSolido, LasHerramientasComunesLoAbren) {
    const std::vector<Miembro> miembros = {Miembro{"Tendora.exe", contenido_de_prueba(300'000)},
                                           Miembro{"intl/fbintl.conf", octetos("<intl_module>\n")},
                                           Miembro{std::string(120, 'l') + ".dll", octetos("largo")}};
    for (const Miembro& m : miembros) poner(m);
    ASSERT_FALSE(empaquetar_con_el_script().empty());
    const fs::path fuera = raiz() / "fuera";
    fs::create_directories(fuera);
    const std::string citado = "'" + paquete().string() + "'";
    EXPECT_EQ(salida_de("tar --zstd -xf " + citado + " -C '" + fuera.string() + "' && echo hecho"), "hecho\n");
    for (const Miembro& m : miembros) {
        std::ifstream f(fuera / m.nombre, std::ios::binary);
        EXPECT_EQ(Octetos(std::istreambuf_iterator<char>(f), {}), m.contenido) << m.nombre;
    }
    EXPECT_EQ(salida_de("zstd -q -dc " + citado + " | tar t | LC_ALL=C sort"),
              "Tendora.exe\nintl/fbintl.conf\n" + std::string(120, 'l') + ".dll\n");
}

// An empty folder is a payload without entries, which still opens.
TEST_F(HacerSolido, UnaCarpetaVaciaDaUnPaqueteSinEntradas) {
    const auto leido = leer_todo(empaquetar_con_el_script());
    ASSERT_TRUE(leido.ok()) << leido.fallo().texto_completo();
    EXPECT_TRUE(leido.valor().empty());
}

}  // namespace
}  // namespace tendora::solido

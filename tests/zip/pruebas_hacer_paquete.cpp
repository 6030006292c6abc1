// scripts/internos/hacer-paquete, the build-time writer of the payload, against the reader.
// It runs on the build host only: without TENDORA_HACER_PAQUETE these tests skip.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "constructor.hpp"

namespace tendora::zip {
namespace {

namespace fs = std::filesystem;
using namespace prueba;

// Runs the packaging script as a separate process on a scratch folder and checks the archive it
// leaves, either byte for byte against construir or by reading it back with abrir and
// leer_entrada. SetUp makes a new payload folder for each test, poner fills it, ejecutar launches
// the script, and leer_salida and errores pick up its results from disk. The archive and the error
// log sit beside the payload folder, not inside it, so a second run in the same test does not pack
// them.
class HacerPaquete : public testing::Test {
protected:
    void SetUp() override {
        const char* script = std::getenv("TENDORA_HACER_PAQUETE");
        // The skip returns from SetUp at once, so raiz_ stays empty and the test body does not
        // run.
        if (script == nullptr) GTEST_SKIP() << "sin TENDORA_HACER_PAQUETE";
        script_ = script;
        const auto* prueba = testing::UnitTest::GetInstance()->current_test_info();
        // Unique per run: other checkouts on the same machine run these tests at the same time.
        raiz_ =
            fs::temp_directory_path() / (std::string("tendora-hacer-paquete-") + prueba->name() + "-" +
                                         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::remove_all(raiz_);
        // This also creates raiz_ itself, which must exist before the shell can open errores.txt
        // there.
        fs::create_directories(carpeta());
    }
    void TearDown() override {
        // googletest calls TearDown even after a skip, and raiz_ is then still empty.
        if (!raiz_.empty()) fs::remove_all(raiz_);
    }

    fs::path carpeta() const { return raiz_ / "payload"; }
    fs::path salida() const { return raiz_ / "paquete.zip"; }

    void poner(const std::string& nombre, const Octetos& contenido) const {
        // The names are UTF-8, and going through u8string makes the path read them so, whatever
        // the platform's narrow encoding is.
        const fs::path ruta = carpeta() / std::u8string(nombre.begin(), nombre.end());
        // An ofstream does not create folders, so a name such as intl/vacio.dat needs intl made
        // first.
        fs::create_directories(ruta.parent_path());
        std::ofstream(ruta, std::ios::binary)
            .write(reinterpret_cast<const char*>(contenido.data()), static_cast<std::streamsize>(contenido.size()));
    }

    int ejecutar(const std::string& opciones = "") const {
        // The options go in unquoted so that one string can carry several arguments, as in
        // "--metodo lzma". A caller passing a path there adds its own quotes.
        const std::string orden = "'" + script_ + "' '" + carpeta().string() + "' '" + salida().string() + "' " +
                                  opciones + " >/dev/null 2>'" + (raiz_ / "errores.txt").string() + "'";
        // The value is the raw status from std::system, not the script's exit code, so callers
        // only compare it with zero.
        return std::system(orden.c_str());
    }

    // What the script last wrote to its standard error.
    std::string errores() const {
        std::ifstream f(raiz_ / "errores.txt");
        return std::string(std::istreambuf_iterator<char>(f), {});
    }

    Octetos leer_salida() const {
        // If the archive is missing the stream yields nothing and the result is an empty vector,
        // which the size and content checks then reject.
        std::ifstream f(salida(), std::ios::binary);
        return Octetos(std::istreambuf_iterator<char>(f), {});
    }

private:
    std::string script_;
    fs::path raiz_;
};

// Byte for byte the payload layout: deflate, flags 0 (bit 11 for a non-ASCII name), the
// fixed versions, attributes and date, ZIP64 sizes in both headers, names sorted bytewise.
TEST_F(HacerPaquete, EscribeLaDisposicionDelPaquete) {
    const std::vector<EntradaNueva> esperadas = {
        EntradaNueva{.nombre = "Tendora.exe", .contenido = contenido_de_prueba(50'000)},
        EntradaNueva{.nombre = "intl/fbintl.conf", .contenido = octetos("<intl_module>\n")},
        EntradaNueva{.nombre = "intl/ma\u00F1ana.txt", .contenido = {}},
        EntradaNueva{.nombre = "uninstall.exe", .contenido = contenido_de_prueba(3'000)},
    };
    // The files are created in reverse order, so a script that merely kept creation order would
    // not match the sorted list.
    for (auto i = esperadas.rbegin(); i != esperadas.rend(); ++i) poner(i->nombre, i->contenido);

    ASSERT_EQ(ejecutar(), 0);
    EXPECT_EQ(leer_salida(), construir(esperadas).bytes);
}

TEST_F(HacerPaquete, UnaCarpetaVaciaDaUnArchivoSinEntradas) {
    ASSERT_EQ(ejecutar(), 0);
    const Octetos bytes = leer_salida();
    // A ZIP end-of-central-directory record without a comment takes 22 bytes, so this size leaves
    // no room for headers or a ZIP64 end record.
    ASSERT_EQ(bytes.size(), 22U);
    const auto a = abrir(bytes);
    ASSERT_TRUE(a.ok()) << a.fallo().texto_completo();
    EXPECT_TRUE(a.valor().entradas.empty());
}

TEST_F(HacerPaquete, CadaMetodoSeLeeDeVuelta) {
    const Octetos contenido = contenido_de_prueba(40'000);
    poner("Tendora.exe", contenido);
    poner("intl/vacio.dat", {});
    for (const auto& [opcion, metodo] : {std::pair{"stored", METODO_ALMACENADO}, std::pair{"deflate", METODO_DEFLATE},
                                         std::pair{"bzip2", METODO_BZIP2}, std::pair{"lzma", METODO_LZMA},
                                         std::pair{"xz", METODO_XZ}, std::pair{"zstd", METODO_ZSTD}}) {
        ASSERT_EQ(ejecutar(std::string("--metodo ") + opcion), 0) << opcion << ": " << errores();
        const Octetos bytes = leer_salida();
        const auto a = abrir(bytes);
        ASSERT_TRUE(a.ok()) << opcion << ": " << a.fallo().texto_completo();
        ASSERT_EQ(a.valor().entradas.size(), 2U);
        // Index 0 is Tendora.exe because names are sorted bytewise and 'T' (0x54) comes before 'i'
        // (0x69).
        EXPECT_EQ(a.valor().entradas[0].metodo, metodo);
        const auto leido = leer_entrada(a.valor(), a.valor().entradas[0]);
        ASSERT_TRUE(leido.ok()) << opcion << ": " << leido.fallo().texto_completo();
        EXPECT_EQ(leido.valor(), contenido) << opcion;
        // The empty file checks that each decoder accepts a stream that produces no bytes.
        EXPECT_TRUE(leer_entrada(a.valor(), a.valor().entradas[1]).ok()) << opcion;
    }
}

// The installer's own judgement, run by the packager: what one refuses, the other does.
#ifdef TENDORA_JUEZ
TEST_F(HacerPaquete, ConElJuezNoEmpaquetaLoQueElInstaladorRechazaria) {
    // TENDORA_JUEZ has to be a string literal, since it is joined to its neighbours at compile
    // time.
    const std::string opcion = "--juez '" TENDORA_JUEZ "'";
    poner("Tendora.exe", octetos("app"));
    // The acceptable payload must pass first, otherwise the refusals below could come from a judge
    // that fails on everything.
    ASSERT_EQ(ejecutar(opcion), 0);
    // 32 bytes is a raw SHA-256 digest; written as hexadecimal text it would take 64.
    EXPECT_EQ(fs::file_size(fs::path(salida().string() + ".sha256")), 32U);
    for (const char* nombre :
         {"CON", "intl/aux.txt", "TENDOR~1.EXE", "punto.", "espacio ", "tendora.exe", ".tendora-inventario"}) {
        SCOPED_TRACE(nombre);
        // An archive left by the successful run would make the existence check below fail whatever
        // the script did.
        fs::remove(salida());
        poner(nombre, octetos("x"));
        EXPECT_NE(ejecutar(opcion), 0);
        EXPECT_FALSE(fs::exists(salida()));
        // Each bad name is removed before the next one, so every refusal is due to a single name.
        fs::remove(carpeta() / nombre);
    }
}
#endif

TEST_F(HacerPaquete, SinCarpetaFallaSinDejarSalida) {
    // Only the payload folder goes. raiz_ stays so that the shell can still open errores.txt;
    // otherwise the command would fail without the script having run.
    fs::remove_all(carpeta());
    EXPECT_NE(ejecutar(), 0);
    EXPECT_FALSE(fs::exists(salida()));
}

}  // namespace
}  // namespace tendora::zip

// The record of what an install put in its folder: written and read back whole, refused
// whole when it was cut, damaged or names what no archive could, and what an update no
// longer has of it.
#include "inventario/inventario.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include "zip/zip.hpp"

namespace tendora {
namespace {

const Inventario INVENTARIO = {
    "2.3.4",
    {
        {"Tendora.exe", false, 40000000000, 0xDEADBEEF},
        {"plugins", true},
        {"plugins\\viejo.dll", false, 0, 0},
        {"carpeta con espacio\\ñandú.dll", false, 7, 0x0000000A},
    },
};

// A record around any lines, with its last line right, so that only what the case changes is wrong.
std::string con_fin(const std::string& cuerpo) {
    char crc[9];
    std::snprintf(crc, sizeof crc, "%x",
                  zip::crc32(0, std::span(reinterpret_cast<const std::uint8_t*>(cuerpo.data()), cuerpo.size())));
    return cuerpo + "fin\t" + std::to_string(cuerpo.size()) + "\t" + crc + "\n";
}

TEST(Inventario, VaYVuelve) {
    EXPECT_EQ(leer_inventario(escribir_inventario(INVENTARIO)), INVENTARIO);
    const Inventario vacio{"1", {}};
    EXPECT_EQ(leer_inventario(escribir_inventario(vacio)), vacio);
}

// Cut at any byte, a byte changed anywhere, or zeros where the data never reached the disk:
// never taken for a record.
TEST(Inventario, CortadoODanadoNoEsUnInventario) {
    const std::string entero = escribir_inventario(INVENTARIO);
    for (std::size_t i = 0; i < entero.size(); ++i) {
        EXPECT_EQ(leer_inventario(std::string_view(entero).substr(0, i)), std::nullopt) << "cortado en " << i;
        std::string cambiado = entero;
        cambiado[i] = static_cast<char>(cambiado[i] ^ 0x01);
        EXPECT_EQ(leer_inventario(cambiado), std::nullopt) << "cambiado en " << i;
        std::string con_ceros = entero;
        std::fill(con_ceros.begin() + static_cast<std::ptrdiff_t>(i), con_ceros.end(), '\0');
        EXPECT_EQ(leer_inventario(con_ceros), std::nullopt) << "ceros desde " << i;
    }
    EXPECT_EQ(leer_inventario(entero + "x\n"), std::nullopt);
}

// Whole in length and CRC-32, and still refused as a whole: one line the archive's judgement
// or the form would not give is enough.
TEST(Inventario, UnaLineaQueNoPodriaHaberseEscritoLoRechazaEntero) {
    const std::string CABECERA = "tendora-inventario 1\nversion\t1.0\n";
    const char* lineas[] = {
        "3\t1\t..\\fuera.dll\n",
        "3\t1\tC:\\Windows\\x.dll\n",
        "3\t1\t\\\\servidor\\x\n",
        "3\t1\tcon.txt\n",
        "3\t1\tTENDOR~1.EXE\n",
        "3\t1\t.tendora-diario\n",
        "3\t1\ta/b.dll\n",      // "\" between folders, as the journal writes
        "3\t1\ta\\.\\b.dll\n",  // nothing to resolve
        "3\t1\ta\\\\b.dll\n",
        "3\t1\tTendora.exe\n3\t1\ttendora.EXE\n",  // one file for Windows
        "3\t1\tx\n3\t1\tx\\y\n",                   // a file that another needs as a folder
        "3\t1\t\n",
        "-3\t1\tx\n",
        "3\tg\tx\n",
        "3\t100000000\tx\n",
        "3\t1\tx\textra\n",
        "3 1 x\n",
        "/\t\n",
        "/\tcarpeta\\\n",
    };
    EXPECT_NE(leer_inventario(con_fin(CABECERA + "3\t1\ta\\b.dll\n/\ta\n")), std::nullopt);
    for (const char* linea : lineas) EXPECT_EQ(leer_inventario(con_fin(CABECERA + linea)), std::nullopt) << linea;
    for (const char* version : {"", "dos", "1.2.3.4.5", "1.2-beta", " 1.2"}) {
        EXPECT_EQ(leer_inventario(con_fin("tendora-inventario 1\nversion\t" + std::string(version) + "\n")),
                  std::nullopt)
            << version;
    }
    EXPECT_EQ(leer_inventario(con_fin("tendora-inventario 2\nversion\t1.0\n")), std::nullopt);
    EXPECT_EQ(leer_inventario(con_fin("tendora-inventario 1\n")), std::nullopt);
}

TEST(Inventario, DeUnArchivoJuzgado) {
    const zip::RutaEntrada exe{{"Tendora.exe"}, false};
    const zip::RutaEntrada carpeta{{"plugins"}, true};
    const zip::RutaEntrada dll{{"plugins", "a.dll"}, false};
    const EntradaArchivo entradas[] = {{&exe, 10, 0xA}, {&carpeta, 99, 0x99}, {&dll, 20, 0xB}};
    EXPECT_EQ(
        inventario_de("1.2", entradas),
        (Inventario{"1.2", {{"Tendora.exe", false, 10, 0xA}, {"plugins", true}, {"plugins\\a.dll", false, 20, 0xB}}}));
}

// What an update removes is what the previous version recorded and this one lacks: never a
// folder, never a file this version has (in any case), nor one it needs as a folder.
TEST(Inventario, SobrantesSonLosArchivosQueEstaVersionYaNoTiene) {
    const Inventario anterior{"1.0",
                              {
                                  {"Tendora.exe", false, 1, 1},
                                  {"viejo.dll", false, 1, 1},
                                  {"plugins", true},
                                  {"plugins\\quitado.dll", false, 1, 1},
                                  {"plugins\\sigue.dll", false, 1, 1},
                                  {"Config.INI", false, 1, 1},
                                  {"ahora_carpeta", false, 1, 1},
                                  {"solo_carpeta", true},
                              }};
    const std::vector<zip::RutaEntrada> nuevas = {
        {{"tendora.exe"}, false}, {{"PLUGINS", "sigue.dll"}, false},
        {{"config.ini"}, false},  {{"ahora_carpeta", "x.dll"}, false},
        {{"nuevo.dll"}, false},
    };
    EXPECT_EQ(sobrantes(anterior, nuevas),
              (std::vector<EntradaInventario>{{"viejo.dll", false, 1, 1}, {"plugins\\quitado.dll", false, 1, 1}}));
    EXPECT_EQ(sobrantes(Inventario{"1.0", {}}, nuevas), std::vector<EntradaInventario>{});
}

// The folders an update leaves behind: recorded ones and those on the recorded files' way,
// once each, deepest first, none this version still has (in any case).
TEST(Inventario, CarpetasSobrantesLasMasHondasPrimero) {
    const Inventario anterior{"1.0",
                              {
                                  {"a\\b\\c.dll", false, 1, 1},
                                  {"a\\b\\d.dll", false, 1, 1},
                                  {"vacia", true},
                                  {"Sigue\\x.dll", false, 1, 1},
                                  {"a\\e\\f\\g.dll", false, 1, 1},
                              }};
    const std::vector<zip::RutaEntrada> nuevas = {{{"sigue", "y.dll"}, false}, {{"Tendora.exe"}, false}};
    EXPECT_EQ(carpetas_sobrantes(anterior, nuevas),
              (std::vector<std::string>{"a\\e\\f", "a\\b", "a\\e", "a", "vacia"}));
}

}  // namespace
}  // namespace tendora

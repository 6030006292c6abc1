// Dotted versions: which registered runtime folders the loader passes over by their name,
// what an installer reads as its own or an installed version, and what an install does
// over the version it finds. Each component decides when the ones before it are equal.
#include "version/version.hpp"

#include <gtest/gtest.h>

namespace tendora {
namespace {

TEST(Version, CadaComponenteDecideSoloSiLosAnterioresSonIguales) {
    struct Caso {
        const char* carpeta;
        bool anterior;
    };
    // Against 86.0.616.0; each row is decided by one component, the later ones pulling the
    // other way, so a comparison that starts late, ends early or reads one backwards fails.
    const Caso casos[] = {
        {"85.9999.9999.9999", true},   // the major
        {"87.0.0.0", false},           // the major
        {"86.0.615.9999", true},       // the build
        {"86.1.0.0", false},           // the minor
        {"86.0.617.0", false},         // the build
        {"86.0.616.0", false},         // equal: the oldest that serves
        {"86.0.616.1", false},         // the patch
        {"9.0.616.0", true},           // fewer digits are a smaller number, not a text
        {"100.0.0.0", false},          // more digits: a larger one
        {"086.0.616.0", false},        // leading zeros count for nothing
        {"C:\\x\\85.0.564.70", true},  // the last component names it
        {"C:/x/85.0.564.70", true},
        {"85.0.564.70\\EBWebView", false},  // not a version's folder: not judged by its name
    };
    for (const auto& c : casos) EXPECT_EQ(anterior_a_la_minima(c.carpeta), c.anterior) << c.carpeta;
}

TEST(Version, SoloCuatroNumerosYTresPuntosNombranUnaVersion) {
    EXPECT_EQ(version_de_carpeta("C:\\WebView\\120.0.2210.91"), (Version{120, 0, 2210, 91}));
    EXPECT_EQ(version_de_carpeta("4294967295.0.0.1"), (Version{4294967295u, 0, 0, 1}));
    for (const char* carpeta : {"", "fija", "120.0.2210", "120.0.2210.91.1", "120.0.2210.91 ", " 120.0.2210.91",
                                "120.0..91", ".0.2210.91", "120.0.2210.", "120.0.-1.91", "120.0.+1.91", "120,0,2210,91",
                                "4294967296.0.0.0", "120.0.2210.91\\", "1e2.0.0.0", "0x10.0.0.0"}) {
        EXPECT_EQ(version_de_carpeta(carpeta), std::nullopt) << carpeta;
        EXPECT_FALSE(anterior_a_la_minima(carpeta)) << carpeta;
    }
    EXPECT_EQ(texto_version(VERSION_MINIMA), "86.0.616.0");
}

TEST(Version, UnaVersionDelProductoSonDeUnoACuatroNumeros) {
    struct Caso {
        const char* texto;
        std::optional<Version> version;
    };
    const Caso casos[] = {
        {"2", Version{2, 0, 0, 0}},
        {"2.3", Version{2, 3, 0, 0}},
        {"2.3.4", Version{2, 3, 4, 0}},
        {"2.3.4.5", Version{2, 3, 4, 5}},
        {"02.010.0", Version{2, 10, 0, 0}},
        {"", std::nullopt},
        {"2.3.4.5.6", std::nullopt},
        {"2.", std::nullopt},
        {".2", std::nullopt},
        {"2..3", std::nullopt},
        {"2.3 ", std::nullopt},
        {"v2.3", std::nullopt},
        {"2.3-beta", std::nullopt},
        {"C:\\x\\2.3", std::nullopt},  // a folder's name is not a product's version
        {"4294967296", std::nullopt},
    };
    for (const auto& c : casos) EXPECT_EQ(leer_version(c.texto), c.version) << c.texto;
}

TEST(Version, LaDecisionSobreLaVersionInstalada) {
    struct Caso {
        std::optional<Version> instalada;
        bool permitir;
        Decision decision;
    };
    const Version nueva{2, 3, 4, 0};
    // Each older or newer row differs in one component, the later ones pulling the other way.
    const Caso casos[] = {
        {std::nullopt, false, Decision::Instalar},
        {std::nullopt, true, Decision::Instalar},
        {Version{1, 9999, 9999, 9999}, false, Decision::Instalar},
        {Version{2, 2, 9999, 0}, false, Decision::Instalar},
        {Version{2, 3, 3, 9999}, false, Decision::Instalar},
        {Version{2, 3, 4, 0}, false, Decision::Reparar},
        {Version{2, 3, 4, 0}, true, Decision::Reparar},
        {Version{2, 3, 4, 1}, false, Decision::Rechazar},
        {Version{2, 3, 5, 0}, false, Decision::Rechazar},
        {Version{2, 4, 0, 0}, false, Decision::Rechazar},
        {Version{10, 0, 0, 0}, false, Decision::Rechazar},
        {Version{3, 0, 0, 0}, true, Decision::InstalarAnterior},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(decidir(c.instalada, nueva, c.permitir), c.decision)
            << (c.instalada ? texto_version(*c.instalada) : "ninguna") << (c.permitir ? " permitida" : "");
    }
}

}  // namespace
}  // namespace tendora

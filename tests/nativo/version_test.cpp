// Which registered runtime folders the loader passes over by their name: each component of
// the version decides when the ones before it are equal, and only then.
#include "marco/version.hpp"

#include <gtest/gtest.h>

namespace tendora::marco {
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

}  // namespace
}  // namespace tendora::marco

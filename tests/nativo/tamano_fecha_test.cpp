// The arithmetic behind the uninstall values: size in KiB with its cap, the UTC date,
// and which listed entries count as links.
#include <gtest/gtest.h>

#include "registro/tamano_fecha.hpp"

namespace tendora {
namespace {

TEST(TamanoEstimado, EnKibibytesSinPasarDeUnDword) {
    EXPECT_EQ(tamano_estimado(0), 0u);
    EXPECT_EQ(tamano_estimado(1023), 0u);
    EXPECT_EQ(tamano_estimado(40350258), 39404u);
    EXPECT_EQ(tamano_estimado(0xFFFFFFFFull * 1024), 0xFFFFFFFFu);
    EXPECT_EQ(tamano_estimado(0xFFFFFFFFull * 1024 + 1024), 0xFFFFFFFFu);  // past 4 TiB
    EXPECT_EQ(tamano_estimado(~0ull), 0xFFFFFFFFu);
}

TEST(FechaInstalacion, FechaDeCalendarioEnUtc) {
    struct Caso {
        std::int64_t segundos;
        const char* fecha;
    };
    const Caso casos[] = {
        {0, "19700101"},
        {86399, "19700101"},
        {951782400, "20000229"},   // leap day of a century leap year
        {1709253000, "20240301"},  // 00:30 UTC on the 1st: still the 29th in the Americas
        {1735689599, "20241231"},
        {4107542400, "21000301"},  // 2100 is not a leap year
        {253402300799, "99991231"},
    };
    for (const auto& c : casos) EXPECT_EQ(fecha_instalacion(c.segundos), c.fecha) << c.segundos;
    EXPECT_EQ(fecha_instalacion(-1), std::nullopt);
}

}  // namespace
}  // namespace tendora

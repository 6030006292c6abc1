#include "turno/nombres.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tendora {
namespace {

// The global name is the account's, so two accounts never share a turn and two sessions of
// one account always do; the session's name comes second, for a squatted global one; an
// account whose SID is unknown keeps the session's name of earlier installers.
TEST(NombresTurno, UnoGlobalPorCuentaYElDeLaSesionDetras) {
    struct Caso {
        std::optional<std::string_view> sid;
        std::vector<std::string> nombres;
    };
    const Caso casos[] = {
        {"S-1-5-21-0-0-0-1000",
         {"Global\\com.ostrek.pos.setup.S-1-5-21-0-0-0-1000", "Local\\com.ostrek.pos.setup.S-1-5-21-0-0-0-1000"}},
        {"S-1-5-21-0-0-0-1001",
         {"Global\\com.ostrek.pos.setup.S-1-5-21-0-0-0-1001", "Local\\com.ostrek.pos.setup.S-1-5-21-0-0-0-1001"}},
        {std::nullopt, {"Local\\com.ostrek.pos.setup"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.sid.value_or("sin SID")));
        EXPECT_EQ(nombres_turno(c.sid), c.nombres);
    }
}

// Owned by the account and open to it alone, with nothing inherited from the namespace.
TEST(DescriptorTurno, DuenoYUnicoAdmitidoLaCuenta) {
    EXPECT_EQ(descriptor_turno("S-1-5-21-7-8-9-1013"), "O:S-1-5-21-7-8-9-1013D:P(A;;GA;;;S-1-5-21-7-8-9-1013)");
}

}  // namespace
}  // namespace tendora

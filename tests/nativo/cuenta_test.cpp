#include "cuenta/cuenta.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace tendora {
namespace {

// Only the three accounts without a profile of their own are refused; every person's
// account and every other well-known or service SID goes on to install.
TEST(CuentaDeServicio, SoloLasTresCuentasSinPerfilPropio) {
    struct Caso {
        std::string_view sid;
        std::optional<std::string_view> cuenta;
    };
    const Caso casos[] = {
        {"S-1-5-18", "SYSTEM"},
        {"S-1-5-19", "LOCAL SERVICE"},
        {"S-1-5-20", "NETWORK SERVICE"},
        {"S-1-5-21-3623811015-3361044348-30300820-1013", std::nullopt},  // a person's (domain or local)
        {"S-1-5-21-0-0-0-1000", std::nullopt},                           // Wine's user
        {"S-1-5-32-544", std::nullopt},                                  // Administrators (a group)
        {"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", std::nullopt},  // a service's own SID
        {"S-1-5-180", std::nullopt},
        {"S-1-5-1", std::nullopt},
        {"S-1-5-18-1", std::nullopt},
        {"S-1-5-18 ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.sid);
        EXPECT_EQ(cuenta_de_servicio(caso.sid), caso.cuenta);
    }
}

}  // namespace
}  // namespace tendora

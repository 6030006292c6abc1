// A key given twice is judged on the request's text, since parsing keeps only the last.
#include <gtest/gtest.h>

#include "marco/protocolo.hpp"

namespace tendora::marco {
namespace {

TEST(Protocolo, UnaClaveRepetidaNombraSuArgumento) {
    struct Caso {
        const char* cuerpo;
        std::optional<std::string> argumento;
    };
    const Caso casos[] = {
        {R"({"comando":"c","argumentos":{"parametros":{"carpeta":"a","crearMenu":true,"carpeta":"b"}}})", "parametros"},
        {R"({"comando":"c","argumentos":{"carpeta":"a","carpeta":"b"}})", "carpeta"},
        {R"({"comando":"c","argumentos":{"x":1,"p":[{"k":1,"k":2}]}})", "p"},
        {R"({"comando":"c","argumentos":{"parametros":{"carpeta":"a","crearEscritorio":true,"crearMenu":false}}})",
         std::nullopt},
        {R"({"comando":"c","argumentos":{"a":{"k":1},"b":{"k":1}}})", std::nullopt},    // same key, two objects
        {R"({"comando":"c","argumentos":{"p":["carpeta","carpeta"]}})", std::nullopt},  // values, not keys
        {R"({"comando":"c"})", std::nullopt},
        {"no es json", std::nullopt},
    };
    for (const auto& c : casos) EXPECT_EQ(argumento_con_clave_repetida(c.cuerpo), c.argumento) << c.cuerpo;
}

}  // namespace
}  // namespace tendora::marco

/*
 * Checks the text built to start a program: the program in quotes, then each argument after one
 * space, itself quoted only when it is empty or has a blank or a tab, and escaped so that Windows
 * splits the line back into the same arguments.
 */
#include <gtest/gtest.h>

#include "args/linea.hpp"

namespace tendora {
namespace {

TEST(LineaDeOrdenes, CadaArgumentoQuedaEnteroParaElLectorDeWindows) {
    struct Caso {
        std::vector<std::string> argumentos;
        std::string esperado;  // after the quoted program
    };
    const Caso casos[] = {
        {{}, ""},
        {{"--modo"}, " --modo"},
        {{"a", "b"}, " a b"},
        {{""}, " \"\""},
        {{"", ""}, " \"\" \"\""},
        {{"con blanco"}, " \"con blanco\""},
        {{"con\ttab"}, " \"con\ttab\""},
        {{" "}, " \" \""},
        // A quote is escaped; backslashes only count in front of one.
        {{"a\"b"}, " a\\\"b"},
        {{"\""}, " \\\""},
        {{"a\\\"b"}, " a\\\\\\\"b"},
        {{"C:\\dir\\"}, " C:\\dir\\"},
        {{"\\\\servidor\\x"}, " \\\\servidor\\x"},
        {{"C:\\con blanco\\"}, " \"C:\\con blanco\\\\\""},
        {{"a b\\\\"}, " \"a b\\\\\\\\\""},
        {{"di \"hola\""}, " \"di \\\"hola\\\"\""},
        {{"\xC3\xB1"
          "and\xC3\xBA \xE2\x82\xAC"},
         " \"\xC3\xB1"
         "and\xC3\xBA \xE2\x82\xAC\""},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(linea_de_ordenes("C:\\Mi Tienda\\Tendora.exe", c.argumentos),
                  "\"C:\\Mi Tienda\\Tendora.exe\"" + c.esperado);
    }
}

}  // namespace
}  // namespace tendora

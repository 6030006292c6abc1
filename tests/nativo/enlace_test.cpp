#include "win/enlace.hpp"

#include <gtest/gtest.h>

namespace tendora::win {
namespace {

TEST(EsEnlace, SoloPuntosDeReanalisisQueSustituyenElNombre) {
    constexpr std::uint32_t CARPETA = 0x10, REPARSE = 0x400;
    EXPECT_FALSE(es_enlace(CARPETA, 0));
    EXPECT_TRUE(es_enlace(CARPETA | REPARSE, 0xA000000C));   // symbolic link
    EXPECT_TRUE(es_enlace(CARPETA | REPARSE, 0xA0000003));   // junction
    EXPECT_FALSE(es_enlace(CARPETA | REPARSE, 0x9000001A));  // cloud placeholder: a real folder
    EXPECT_FALSE(es_enlace(CARPETA | REPARSE, 0x80000017));  // de-duplicated data
    EXPECT_TRUE(es_enlace(CARPETA | REPARSE, 0));            // how Wine shows a Unix link
}

}  // namespace
}  // namespace tendora::win

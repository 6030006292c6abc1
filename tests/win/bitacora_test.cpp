// The log file's half of each line; the standard-output half is checked on the real
// installer.
#include <gtest/gtest.h>

#include "banco.hpp"
#include "bitacora/bitacora.hpp"
#include "win/texto_win.hpp"

namespace {

TEST(Bitacora, AnadeLineasUtf8ConCrlfYSinBom) {
    const std::string temporal = banco::carpeta_nueva();
    banco::GuardiaVariable tmp(L"TMP", tendora::win::ancho(temporal));
    tendora::bitacora("Creando accesos directos…");
    tendora::bitacora("");
    tendora::bitacora("dos\nlíneas");
    EXPECT_EQ(banco::leer_archivo(temporal + "\\tendora-setup.log"),
              "Creando accesos directos\xE2\x80\xA6\r\n\r\ndos\nl\xC3\xADneas\r\n");
}

TEST(Bitacora, UnaBitacoraAbiertaSeComparteSinBloquear) {
    const std::string temporal = banco::carpeta_nueva();
    banco::GuardiaVariable tmp(L"TMP", tendora::win::ancho(temporal));
    tendora::bitacora("uno");
    // Another program reading and appending to the log does not stop us.
    tendora::win::ArchivoAbierto lector(
        CreateFileW(tendora::win::ancho(temporal + "\\tendora-setup.log").c_str(), GENERIC_READ | FILE_APPEND_DATA,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(lector);
    tendora::bitacora("dos");
    EXPECT_EQ(banco::leer_archivo(temporal + "\\tendora-setup.log"), "uno\r\ndos\r\n");
}

}  // namespace

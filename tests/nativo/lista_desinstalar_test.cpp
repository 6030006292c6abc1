#include "desinstalar/lista.hpp"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace tendora {
namespace {

TEST(ListaDesinstalar, LosNombresSonRutasDeWindowsYLasCarpetasMasHondasVanPrimero) {
    auto lista = leer_lista("Tendora.exe\0bin/a.dll\0bin/sub/b.dll\0web/index.html\0uninstall.exe\0"s);
    ASSERT_TRUE(lista) << lista.fallo().texto_completo();
    EXPECT_EQ(lista.valor().archivos, (std::vector<std::string>{"Tendora.exe", "bin\\a.dll", "bin\\sub\\b.dll",
                                                                "web\\index.html", "uninstall.exe"}));
    EXPECT_EQ(lista.valor().carpetas, (std::vector<std::string>{"bin\\sub", "bin", "web"}));
}

TEST(ListaDesinstalar, CualquierNombreHostilRechazaLaListaEntera) {
    const std::string casos[] = {
        "Tendora.exe\0../fuera.txt\0"s,      // climbs out
        "Tendora.exe\0C:/Windows/x.dll\0"s,  // a drive
        "Tendora.exe\0/raiz.txt\0"s,         // absolute
        "Tendora.exe\0a:flujo\0"s,           // a stream
        "Tendora.exe\0\0"s,                  // an empty name
        "Tendora.exe\0bin/\0"s,              // a folder, not a file
        "Tendora.exe\0TENDOR~1.EXE\0"s,      // another file's short name
        ""s,                                 // nothing at all
    };
    for (const std::string& bloque : casos) {
        auto lista = leer_lista(bloque);
        EXPECT_FALSE(lista) << bloque;
    }
    auto lista = leer_lista("Tendora.exe\0../fuera.txt\0"s);
    ASSERT_FALSE(lista);
    EXPECT_EQ(lista.fallo().texto_corto().rfind("la lista de archivos del desinstalador está dañada (../fuera.txt)", 0),
              0u);
}

TEST(ListaDesinstalar, QueCarpetasSeAceptan) {
    const CarpetasProtegidas protegidas{
        {"C:\\Windows", "C:\\Program Files", "C:\\Program Files (x86)"},
        {"C:\\Users\\ana", "C:\\Users\\ana\\AppData\\Roaming", "C:\\Users\\ana\\AppData\\Local"},
        "C:\\Users\\ana\\AppData\\Roaming\\com.ostrek.pos",
    };
    struct Caso {
        const char* carpeta;
        const char* motivo;  // null: accepted
    };
    const Caso casos[] = {
        {"C:\\Users\\ana\\AppData\\Local\\Tendora", nullptr},
        {"D:\\Apps\\Tendora\\", nullptr},
        {"\\\\servidor\\comun\\Tendora", nullptr},
        {"Tendora", "no es una ruta completa"},
        {"..\\Tendora", "no es una ruta completa"},
        {"C:Tendora", "no es una ruta completa"},
        {"C:\\Users\\ana\\AppData\\Local\\Tendora\\..\\..\\..", "no es una ruta completa"},
        {"C:\\Users\\ana\\.\\Tendora", "no es una ruta completa"},
        {"", "no es una ruta completa"},
        {"C:\\", "es la raíz de un disco"},
        {"d:/", "es la raíz de un disco"},
        {"\\\\servidor\\comun", "es la raíz de un disco"},
        {"C:\\windows\\System32", "es una carpeta del sistema"},
        {"c:\\PROGRAM FILES\\Tendora", "es una carpeta del sistema"},
        {"C:\\Program Files (x86)", "es una carpeta del sistema"},
        {"C:\\users\\ANA\\", "es una carpeta del usuario"},
        {"C:\\Users\\ana\\AppData\\Local", "es una carpeta del usuario"},
        {"C:\\Users\\ana\\AppData\\Roaming\\com.ostrek.pos", "ahí viven los datos del negocio"},
        {"C:\\Users\\ana\\AppData\\Roaming\\COM.OSTREK.POS\\copia", "ahí viven los datos del negocio"},
    };
    for (const Caso& c : casos) {
        auto juicio = juzgar_carpeta(c.carpeta, protegidas);
        if (c.motivo == nullptr) {
            EXPECT_TRUE(juicio) << c.carpeta << ": " << juicio.fallo().texto_completo();
        } else {
            ASSERT_FALSE(juicio) << c.carpeta;
            EXPECT_EQ(juicio.fallo().texto_completo(),
                      "no se desinstala nada de " + std::string(c.carpeta) + ": " + c.motivo);
        }
    }
}

}  // namespace
}  // namespace tendora

#include "desinstalar/lista.hpp"

#include <gtest/gtest.h>

#include <set>

using namespace std::string_literals;

namespace tendora {
namespace {

TEST(ListaDesinstalar, LosNombresSonRutasDeWindowsYLasCarpetasMasHondasVanPrimero) {
    auto lista = leer_lista("Tendora.exe\0bin/a.dll\0bin/sub/b.dll\0web/index.html\0uninstall.exe\0"s);
    ASSERT_TRUE(lista) << lista.fallo().texto_completo();
    EXPECT_EQ(lista.valor().archivos, (std::vector<std::string>{"Tendora.exe", "bin\\a.dll", "bin\\sub\\b.dll",
                                                                "web\\index.html", "uninstall.exe"}));
    // The folders come from the files' paths, each one once. "bin\sub" must precede "bin", because
    // a folder can be removed only when nothing is left in it.
    EXPECT_EQ(lista.valor().carpetas, (std::vector<std::string>{"bin\\sub", "bin", "web"}));
}

TEST(ListaDesinstalar, DelRegistroDeLoInstaladoSusArchivosYSusCarpetas) {
    const Inventario inventario{"2.0",
                                {{"Tendora.exe", false, 1, 1},
                                 {"bin", true},
                                 {"bin\\sub\\b.dll", false, 1, 1},
                                 {"vacia", true},
                                 {"web\\index.html", false, 1, 1},
                                 {"uninstall.exe", false, 1, 1}}};
    const ListaDesinstalar lista = lista_de_inventario(inventario);
    EXPECT_EQ(lista.archivos,
              (std::vector<std::string>{"Tendora.exe", "bin\\sub\\b.dll", "web\\index.html", "uninstall.exe"}));
    EXPECT_EQ(lista.carpetas, (std::vector<std::string>{"bin\\sub", "bin", "vacia", "web"}));
}

TEST(ListaDesinstalar, CualquierNombreHostilRechazaLaListaEntera) {
    // Most begin with a good name, which shows that it is not kept when a later one is bad. The
    // `s` suffix keeps the NULs inside the text; without it each block would end at the first.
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
    // The failure can be read only if there is one, so this has to stop the test.
    ASSERT_FALSE(lista);
    // `rfind` from position 0 can match only at the start, so 0 means the message begins this way.
    // It quotes the bad name as it was in the block, with its forward slash.
    EXPECT_EQ(lista.fallo().texto_corto().rfind("la lista de archivos del desinstalador está dañada (../fuera.txt)", 0),
              0u);
}

struct CasoPropia {
    const char* que;
    std::vector<std::string> listados;
    bool con_diario;
    std::set<std::string> presentes;
    bool es_de_tendora;
};

// Every way a folder proves to be Tendora's, and what proves nothing.
TEST(ListaDesinstalar, UnaCarpetaEsDeTendoraSoloPorLoQueSoloTendoraDeja) {
    const std::vector<std::string> demo = {"Tendora.exe", "bin\\a.dll", "uninstall.exe"};
    const CasoPropia casos[] = {
        {"su ejecutable", demo, false, {"Tendora.exe"}, true},
        {"su ejecutable, aunque la lista no lo nombre", {"bin\\a.dll"}, false, {"Tendora.exe"}, true},
        {"otro archivo de la lista", demo, false, {"bin\\a.dll"}, true},
        {"el diario de una actualización cortada", demo, true, {}, true},
        {"el diario, con todo apartado menos el desinstalador", demo, true, {"uninstall.exe"}, true},
        {"solo el desinstalador", demo, false, {"uninstall.exe"}, false},
        {"solo el desinstalador, escrito de otro modo",
         {"Tendora.exe", "UNINSTALL.EXE"},
         false,
         {"UNINSTALL.EXE"},
         false},
        {"nada de la lista", demo, false, {"otro.txt"}, false},
        {"vacía", demo, false, {}, false},
    };
    for (const CasoPropia& c : casos) {
        const ListaDesinstalar lista{c.listados, {}};
        const auto hay = [&](const std::string& relativa) { return c.presentes.contains(relativa); };
        EXPECT_EQ(es_carpeta_de_tendora(lista, c.con_diario, hay), c.es_de_tendora) << c.que;
    }
}

}  // namespace
}  // namespace tendora

// Somebody else's files: what a folder may hold and still be Tendora's, and the verdict.
#include "ajenos/ajenos.hpp"

#include <gtest/gtest.h>

namespace tendora {
namespace {

TEST(Propios, AdmiteLoDelPaqueteYLoQueDejaUnaActualizacionCortada) {
    const Propios propios({"Tendora.exe", "uninstall.exe", "intl/fbintl.conf", "plugins/"});
    struct Caso {
        const char* relativa;
        bool carpeta;
        bool enlace;
        bool admitida;
    };
    const Caso casos[] = {
        {"Tendora.exe", false, false, true},
        {"UNINSTALL.EXE", false, false, true},  // Windows finds it without regard to case
        {"intl", true, false, true},            // a folder on a file's way
        {"Intl\\FbIntl.Conf", false, false, true},
        {"plugins", true, false, true},                     // an empty folder of the payload
        {"intl\\.tendora-12-3.nuevo", false, false, true},  // an update cut off, by the swap's names
        {".tendora-diario", false, false, true},
        {".tendora-inventario", false, false, true},  // the record of what is installed
        {".tendora-12-3.txt", false, false, false},
        {"otro.txt", false, false, false},
        {"intl\\otro.txt", false, false, false},
        {"extra", true, false, false},
        {"intl", false, false, false},            // a file where the payload has a folder
        {"Tendora.exe", true, false, false},      // a folder where the payload has a file
        {".tendora-diario", true, false, false},  // our temporary names are files
        {"intl", true, true, false},              // a link, however it is named
        {"Tendora.exe", false, true, false},
        {"intl\\fbintl.conf\\x", false, false, false},
        {"fbintl.conf", false, false, false},  // the name alone, in the wrong folder
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(propios.admite(c.relativa, c.carpeta, c.enlace), c.admitida)
            << c.relativa << (c.carpeta ? " (carpeta)" : "") << (c.enlace ? " (enlace)" : "");
    }
}

TEST(Propios, UnPaqueteQueElInstaladorRechazariaNoAdmiteNada) {
    const Propios propios({"Tendora.exe", "../fuera.txt"});
    EXPECT_FALSE(propios.admite("Tendora.exe", false, false));
    EXPECT_TRUE(propios.admite(".tendora-diario", false, false));
}

TEST(JuzgarContenido, SoloSeInstalaDondeTodoEsDeTendora) {
    const std::string ajena =
        "la carpeta C:\\x ya tiene archivos que no son de Tendora. Elige una carpeta vacía o distinta -- nunca se "
        "instala encima de archivos de otro programa o del usuario";
    const std::string ilegible =
        "no se pudo ver qué contiene la carpeta C:\\x. Elige una carpeta vacía o distinta -- nunca se instala encima "
        "de archivos que no se pueden ver";
    struct Caso {
        Visto visto;
        std::string rechazo;  // empty: accepted
    };
    const Caso casos[] = {
        {Visto::NadaQueVer, ""},  {Visto::ConEjecutable, ""},   {Visto::SoloPropio, ""},
        {Visto::ConAjeno, ajena}, {Visto::Interrumpido, ajena}, {Visto::Ilegible, ilegible},
    };
    for (const Caso& c : casos) {
        auto juicio = juzgar_contenido("C:\\x", c.visto);
        EXPECT_EQ(juicio ? std::string() : juicio.fallo().texto_corto(), c.rechazo) << static_cast<int>(c.visto);
    }
    // The system's reason stays with the refusal.
    auto denegada = juzgar_contenido("C:\\x", Visto::Ilegible, Fallo("acceso denegado"));
    ASSERT_FALSE(denegada);
    ASSERT_NE(denegada.fallo().causa(), nullptr);
    EXPECT_EQ(denegada.fallo().causa()->texto_corto(), "acceso denegado");
}

}  // namespace
}  // namespace tendora

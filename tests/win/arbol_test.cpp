// One tree removal, two link policies: a link inside keeps the whole tree untouched; a
// read-only file and one another program holds a moment go either way. Wine removes what a
// link to a folder leads to however the link is removed, so the other policy's links are
// tested only where the system removes the link itself.
#include <gtest/gtest.h>

#include <thread>

#include "banco.hpp"
#include "reintento/reintento_win.hpp"
#include "rutas/sistema.hpp"
#include "win/texto_win.hpp"

namespace {

using tendora::Enlaces;
using tendora::existe;
using tendora::win::ancho;

// Made by the test bench: arbol-rechazo\sub holds "propio" and "afuera", a link to
// fuera-arbol, which holds "ajeno".
const std::string ENLACES = "C:\\pruebas-enlaces";
const std::string AJENO = ENLACES + "\\fuera-arbol\\ajeno";

struct Caso {
    const char* nombre;
    Enlaces enlaces;
    std::string carpeta;  // empty: a fresh tree holding sub\propio
    bool solo_lectura;    // sub\propio read-only
    bool retenido;        // sub\propio held a moment without delete sharing
    bool borrado;
};

TEST(BorrarArbol, CadaPoliticaDeEnlacesHaceLoQueDice) {
    if (!existe(AJENO)) GTEST_SKIP() << "sin los enlaces del banco de pruebas";
    const Caso casos[] = {
        {"enlace rechazado", Enlaces::Rechazar, ENLACES + "\\arbol-rechazo", false, false, false},
        {"solo lectura, como entrada", Enlaces::ComoEntrada, "", true, false, true},
        {"solo lectura, rechazar", Enlaces::Rechazar, "", true, false, true},
        {"retenido, como entrada", Enlaces::ComoEntrada, "", false, true, true},
        {"retenido, rechazar", Enlaces::Rechazar, "", false, true, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        std::string carpeta = c.carpeta;
        if (carpeta.empty()) {
            carpeta = banco::carpeta_nueva();
            CreateDirectoryW(ancho(carpeta + "\\sub").c_str(), nullptr);
            banco::crear_archivo(carpeta + "\\sub\\propio", "propio");
        }
        const std::string propio = carpeta + "\\sub\\propio";
        ASSERT_TRUE(existe(propio));
        if (c.solo_lectura) {
            ASSERT_TRUE(SetFileAttributesW(ancho(propio).c_str(), FILE_ATTRIBUTE_READONLY));
        }
        tendora::win::ArchivoAbierto en_uso;
        if (c.retenido) {
            en_uso.reponer(
                CreateFileW(ancho(propio).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(en_uso);
        }
        // Well inside the retry's budget.
        std::thread soltar([&en_uso] {
            Sleep(500);
            en_uso.reponer();
        });
        const auto hecho = tendora::borrar_arbol(carpeta, c.enlaces);
        soltar.join();
        EXPECT_EQ(static_cast<bool>(hecho), c.borrado) << (hecho ? "" : hecho.fallo().texto_completo());
        EXPECT_EQ(existe(carpeta), !c.borrado);
        if (!c.borrado) {
            EXPECT_TRUE(existe(propio));
            EXPECT_TRUE(existe(carpeta + "\\sub\\afuera"));
            if (!hecho) {
                EXPECT_TRUE(hecho.fallo().texto_completo().ends_with(" es un enlace; no se borró nada"));
            }
        }
        EXPECT_TRUE(existe(AJENO));
    }
}

}  // namespace

// A folder's listing says why it could not be made: "missing" and "cannot be read" apart.
#include <gtest/gtest.h>

#include "banco.hpp"
#include "win/arbol.hpp"
#include "win/texto_win.hpp"

using tendora::win::ancho;
using tendora::win::FinListado;
using tendora::win::Listado;

namespace {

// The visitor returns true for each entry, so it never cuts the listing short; the walk below
// returns false to do just that.
FinListado listar(const std::string& carpeta) {
    return tendora::win::listar_carpeta(ancho(carpeta), [](const WIN32_FIND_DATAW&) { return true; });
}

TEST(Listado, DiceSiLaCarpetaFaltaONoSePudoListar) {
    const std::string base = banco::carpeta_nueva();
    banco::crear_archivo(base + "\\archivo");
    // Three of the four rows end in SinAbrir, so como alone cannot tell a missing folder from a
    // file in its place; falta carries that difference.
    struct Caso {
        std::string carpeta;
        Listado como;
        bool falta;
    };
    const Caso casos[] = {
        {base, Listado::Entero, false},
        {base + "\\no-existe", Listado::SinAbrir, true},
        {base + "\\no-existe\\debajo", Listado::SinAbrir, true},
        // Something is there, and it is no folder: not missing.
        {base + "\\archivo", Listado::SinAbrir, false},
    };
    for (const Caso& c : casos) {
        const FinListado fin = listar(c.carpeta);
        EXPECT_EQ(fin.como, c.como) << c.carpeta;
        EXPECT_EQ(fin.falta(), c.falta) << c.carpeta;
        // Both sides are booleans: an error code must be present exactly when the folder did not
        // open, so the base row must end with ERROR_SUCCESS.
        EXPECT_EQ(fin.error != ERROR_SUCCESS, c.como == Listado::SinAbrir) << c.carpeta << ": " << fin.error;
    }
}

TEST(Listado, ElRecorridoDiceQueLaCarpetaFalta) {
    // Returning false asks the walk to stop at the first entry it visits.
    const auto recorrer = [](const std::string& carpeta) {
        return tendora::win::recorrer_arbol(ancho(carpeta), tendora::win::Orden::Previo,
                                            [](const tendora::win::EntradaArbol&) { return false; });
    };
    const FinListado falta = recorrer(banco::carpeta_nueva() + "\\no-existe");
    EXPECT_EQ(falta, Listado::SinAbrir);
    EXPECT_TRUE(falta.falta());
    // The cause must keep the same Windows code as the error field, widened here to a signed
    // 64-bit value.
    EXPECT_EQ(falta.causa().codigo(), static_cast<std::int64_t>(falta.error));
    // Stopped by its visitor: nothing failed.
    const std::string llena = banco::carpeta_nueva();
    // The folder needs an entry: in an empty one the visitor would have nothing to stop at.
    banco::crear_archivo(llena + "\\a");
    const FinListado detenido = recorrer(llena);
    EXPECT_EQ(detenido, Listado::Detenido);
    EXPECT_EQ(detenido.error, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_FALSE(detenido.falta());
}

}  // namespace

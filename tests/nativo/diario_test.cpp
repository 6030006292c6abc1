#include "cambio/diario.hpp"

#include <gtest/gtest.h>

#include <cstdio>

namespace tendora {
namespace {

// Covers a size beyond 32 bits, a missing last name, zeros, a path with blanks and a non-ASCII
// letter, and a small checksum-like value.
const std::vector<Movimiento> MOVIMIENTOS = {
    {"Tendora.exe", ".tendora-12-0.nuevo", ".tendora-12-0.viejo", 40000000000, 0xDEADBEEF},
    {"intl\\fbintl.conf", ".tendora-12-1.nuevo", std::nullopt, 0, 0},
    {"carpeta con espacio\\ñandú.dll", ".tendora-12-2.nuevo", ".tendora-12-2.viejo", 7, 0x0000000A},
};

// Entries that change kind: a folder moves in where a file stood, and a file where a folder did.
const std::vector<Movimiento> DE_OTRA_CLASE = [] {
    Movimiento carpeta{"plugins", ".tendora-12-3.nuevo", ".tendora-12-3.viejo"};
    carpeta.nueva = Clase::Carpeta;
    carpeta.dentro = {{"a.dll", 5, 0xABC}, {"sub\\b.dll", 0, 0}};
    Movimiento sobre_carpeta{"bin\\datos", ".tendora-12-4.nuevo", ".tendora-12-4.viejo", 9, 0x1};
    sobre_carpeta.vieja = Clase::Carpeta;
    return std::vector{MOVIMIENTOS[0], carpeta, sobre_carpeta};
}();

// The record of what is installed, replaced, and a file the previous version had and this
// one drops, only set aside.
const std::vector<Movimiento> CON_QUITADOS = {
    MOVIMIENTOS[0],
    {".tendora-inventario", ".tendora-12-5.nuevo", ".tendora-12-5.viejo", 90, 0x5},
    {"plugins\\viejo.dll", "", ".tendora-12-6.viejo"},
};

// A journal around any text, with its length and CRC-32 right, of the second form or the third.
std::string con_cabecera(const std::string& cuerpo, int forma = 2) {
    char crc[9];
    std::snprintf(crc, sizeof crc, "%x", crc32_diario(cuerpo));
    return "tendora-diario " + std::to_string(forma) + " " + std::to_string(cuerpo.size()) + " " + crc + "\n" + cuerpo;
}

EstadoDiario estado(std::string_view texto) { return leer_diario(texto).estado; }

TEST(Diario, VaYVuelve) {
    EXPECT_EQ(leer_diario(escribir_diario(MOVIMIENTOS)), (LecturaDiario{EstadoDiario::Entero, MOVIMIENTOS}));
    EXPECT_EQ(leer_diario(escribir_diario({})), (LecturaDiario{EstadoDiario::Entero, {}}));
    EXPECT_EQ(leer_diario(escribir_diario(DE_OTRA_CLASE)), (LecturaDiario{EstadoDiario::Entero, DE_OTRA_CLASE}));
    EXPECT_EQ(leer_diario(escribir_diario(CON_QUITADOS)), (LecturaDiario{EstadoDiario::Entero, CON_QUITADOS}));
    EXPECT_EQ(crc32_diario("123456789"), 0xCBF43926u);  // the standard check value
}

// The text on disk, byte for byte, with a line of every kind: a journal left by a run cut
// off is read by the next installer, which may be of another build.
TEST(Diario, SuTextoNoCambia) {
    std::vector<Movimiento> todos = DE_OTRA_CLASE;
    todos[1].viejo.reset();
    todos.insert(todos.begin() + 1, MOVIMIENTOS[1]);
    todos.push_back(CON_QUITADOS[2]);
    EXPECT_EQ(escribir_diario(todos),
              "tendora-diario 4 272 bb0e7dc\n"
              "40000000000\tdeadbeef\tTendora.exe\t.tendora-12-0.nuevo\t.tendora-12-0.viejo\n"
              "0\t0\tintl\\fbintl.conf\t.tendora-12-1.nuevo\t\n"
              "/\tplugins\t.tendora-12-3.nuevo\t\n"
              "+\t5\tabc\ta.dll\n"
              "+\t0\t0\tsub\\b.dll\n"
              "9\t1\tbin\\datos\t.tendora-12-4.nuevo\t.tendora-12-4.viejo\t/\n"
              "-\tplugins\\viejo.dll\t.tendora-12-6.viejo\n");
}

// A write cut off at any byte, or one whose data never reached the disk (zeros, the whole
// length or past what did), was cut off before anything moved.
TEST(Diario, UnDiarioCortadoSeReconocePorSuPropioContenido) {
    const std::string entero = escribir_diario(MOVIMIENTOS);
    for (std::size_t corte = 0; corte < entero.size(); ++corte) {
        EXPECT_EQ(estado(std::string_view(entero).substr(0, corte)), EstadoDiario::Cortado) << corte;
        std::string con_ceros = entero;
        std::fill(con_ceros.begin() + static_cast<std::ptrdiff_t>(corte), con_ceros.end(), '\0');
        EXPECT_EQ(estado(con_ceros), EstadoDiario::Cortado) << corte;
    }
}

// Whole in length but not what was written, or of a form we do not know: nothing can be
// said of the folder, so it is not mistaken for one cut off.
TEST(Diario, UnDiarioDanadoNoSeTomaPorCortado) {
    const std::string entero = escribir_diario(MOVIMIENTOS);
    std::string cambiado = entero;
    cambiado[cambiado.size() - 3] ^= 1;
    const std::string danados[] = {
        cambiado,
        entero + "x",
        entero + "\n",
        "tendora-diario 5 0 0\n",
        "hola\n",
        "tendora-diar1o 2 ",
        "tendora-diario 2 0\n",
        "tendora-diario 2 0 0 0\n",
        "tendora-diario 2 x 0\n",
        "tendora-diario 2 0 zz\n",
        "tendora-diario 2 0 123456789\n",
        con_cabecera("1\tA\tx\t.tendora-1-0.nuevo\t"),
        con_cabecera("uno\tA\tx\t.tendora-1-0.nuevo\t\n"),
        con_cabecera("1\tZZ\tx\t.tendora-1-0.nuevo\t\n"),
        con_cabecera("1\t123456789\tx\t.tendora-1-0.nuevo\t\n"),
        con_cabecera("1\tA\t\t.tendora-1-0.nuevo\t\n"),
        // Only a place an archive's name could give, and only names of ours beside it.
        con_cabecera("1\tA\t..\\x\t.tendora-1-0.nuevo\t\n"),
        con_cabecera("1\tA\tC:\\x\t.tendora-1-0.nuevo\t\n"),
        con_cabecera("1\tA\t\\x\t.tendora-1-0.nuevo\t\n"),
        con_cabecera("1\tA\tx\\\t.tendora-1-0.nuevo\t\n"),
        con_cabecera("1\tA\ta\\\\x\t.tendora-1-0.nuevo\t\n"),
        con_cabecera("1\tA\tx\tdocumento.docx\t\n"),
        con_cabecera("1\tA\tx\t.tendora-1-0.viejo\t\n"),
        con_cabecera("1\tA\tx\t.tendora-1-0.nuevo\tdocumento.docx\n"),
        con_cabecera("1\tA\tx\t.tendora-1-0.nuevo\t.tendora-1-x.viejo\n"),
        con_cabecera("1\tA\tx\t.tendora--0.nuevo\t\n"),
        con_cabecera("1\tA\tx\t\t\n"),
        con_cabecera("1\tA\tx\ty\n"),
        con_cabecera("-1\tA\tx\t.tendora-1-0.nuevo\t\n"),
        con_cabecera("\n"),
        "tendora-diario 1\nuno\tA\tx\t.tendora-1-0.nuevo\t\nfin\n",
        // Entries that change kind come in the third form only, each file of a folder after it.
        con_cabecera("/\tp\t.tendora-1-0.nuevo\t.tendora-1-0.viejo\n"),
        con_cabecera("1\tA\tx\t.tendora-1-0.nuevo\t.tendora-1-0.viejo\t/\n"),
        con_cabecera("+\t1\tA\ta.dll\n", 3),
        con_cabecera("1\tA\tx\t.tendora-1-0.nuevo\t\n+\t1\tA\ta.dll\n", 3),
        con_cabecera("/\tp\t.tendora-1-0.nuevo\t.tendora-1-0.viejo\n+\t1\tA\t..\\a.dll\n", 3),
        con_cabecera("/\tp\t.tendora-1-0.nuevo\t.tendora-1-0.viejo\n+\tuno\tA\ta.dll\n", 3),
        con_cabecera("/\tp\tdocumento.docx\t\n", 3),
        con_cabecera("/\tp\t.tendora-1-0.nuevo\n", 3),
        con_cabecera("1\tA\tx\t.tendora-1-0.nuevo\t\t/\n", 3),
        con_cabecera("1\tA\tx\t.tendora-1-0.nuevo\t.tendora-1-0.viejo\tcarpeta\n", 3),
        // Removals come in the fourth form only, set aside under a name of ours, at a place an
        // archive's name could give; of our own names, only the record's.
        con_cabecera("-\tx\t.tendora-1-0.viejo\n", 3),
        con_cabecera("-\t..\\x\t.tendora-1-0.viejo\n", 4),
        con_cabecera("-\tx\t\n", 4),
        con_cabecera("-\tx\t.tendora-1-0.nuevo\n", 4),
        con_cabecera("-\tx\n", 4),
        con_cabecera("-\tx\t.tendora-1-0.viejo\t/\n", 4),
        con_cabecera("-\t.tendora-diario\t.tendora-1-0.viejo\n", 4),
        con_cabecera("1\tA\t.tendora-1-0.nuevo\t.tendora-1-1.nuevo\t\n", 4),
    };
    for (const std::string& texto : danados) EXPECT_EQ(estado(texto), EstadoDiario::Danado) << texto;
    EXPECT_EQ(leer_diario(con_cabecera("1\tA\tx\t.tendora-1-0.nuevo\t\n")),
              (LecturaDiario{EstadoDiario::Entero, {{"x", ".tendora-1-0.nuevo", std::nullopt, 1, 0xA}}}));
}

// A swap cut off by the build before the one that removes files leaves its third form behind.
TEST(Diario, LaTerceraFormaSigueLeyendose) {
    std::string tercera = escribir_diario(DE_OTRA_CLASE);
    tercera.replace(0, std::string_view("tendora-diario 4").size(), "tendora-diario 3");
    EXPECT_EQ(leer_diario(tercera), (LecturaDiario{EstadoDiario::Entero, DE_OTRA_CLASE}));
}

// A swap cut off by the build before the one that moves folders leaves its second form behind.
TEST(Diario, LaSegundaFormaSigueLeyendose) {
    const std::string segunda = con_cabecera(
        "40000000000\tdeadbeef\tTendora.exe\t.tendora-12-0.nuevo\t.tendora-12-0.viejo\n"
        "0\t0\tintl\\fbintl.conf\t.tendora-12-1.nuevo\t\n"
        "7\ta\tcarpeta con espacio\\ñandú.dll\t.tendora-12-2.nuevo\t.tendora-12-2.viejo\n");
    EXPECT_EQ(leer_diario(segunda), (LecturaDiario{EstadoDiario::Entero, MOVIMIENTOS}));
    for (std::size_t corte = 0; corte < segunda.size(); ++corte) {
        EXPECT_EQ(estado(std::string_view(segunda).substr(0, corte)), EstadoDiario::Cortado) << corte;
    }
}

// A swap cut off by a build before the journal said its own length leaves its form behind.
TEST(Diario, LaPrimeraFormaSigueLeyendose) {
    const std::string primera =
        "tendora-diario 1\n"
        "40000000000\tdeadbeef\tTendora.exe\t.tendora-12-0.nuevo\t.tendora-12-0.viejo\n"
        "0\t0\tintl\\fbintl.conf\t.tendora-12-1.nuevo\t\n"
        "7\ta\tcarpeta con espacio\\ñandú.dll\t.tendora-12-2.nuevo\t.tendora-12-2.viejo\n"
        "fin\n";
    EXPECT_EQ(leer_diario(primera), (LecturaDiario{EstadoDiario::Entero, MOVIMIENTOS}));
    EXPECT_EQ(leer_diario("tendora-diario 1\nfin\n"), (LecturaDiario{EstadoDiario::Entero, {}}));
    for (std::size_t corte = 0; corte < primera.size(); ++corte) {
        EXPECT_EQ(estado(std::string_view(primera).substr(0, corte)), EstadoDiario::Cortado) << corte;
    }
}

}  // namespace
}  // namespace tendora

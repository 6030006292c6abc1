// The one judge of where an install or an uninstall may go, on made-up identities.
#include "seguridad/juez.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace tendora {
namespace {

// Only the volume and the first byte of the file ID vary, so id(1) and id(1, 8) are the same file
// number on two disks.
Identidad id(std::uint8_t n, std::uint64_t volumen = 7) {
    Identidad i;
    i.volumen = volumen;
    i.archivo[0] = n;
    return i;
}

// The system the cases judge on: Program Files and Windows exist, the business data does not.
const Identidad ARCHIVOS = id(1), WINDOWS = id(2), PERFIL = id(3), RAIZ = id(9), OTRA = id(4), OTRO_DISCO = id(1, 8);
// The last entry has no identity, as its folder does not exist, so only the written path can match
// it. The order matters: it settles which reason is given when several entries apply.
const std::vector<Protegida> PROTEGIDAS = {
    {"C:\\Program Files", ARCHIVOS, Motivo::ArchivosDePrograma},
    {"C:\\Windows", WINDOWS, Motivo::Windows},
    {"C:\\Users\\ana", PERFIL, Motivo::CarpetaDelUsuario},
    {"C:\\Users\\ana\\AppData\\Roaming\\com.ostrek.pos", std::nullopt, Motivo::DatosDelNegocio},
};

// Places are judged both by name and by identity, and either match is enough to refuse. An empty
// motive means the place is accepted.
TEST(Juez, DecidePorLoQueEsLaCarpetaYPorComoSeEscribe) {
    struct Caso {
        const char* que;
        Situacion lugar;
        std::optional<Motivo> motivo;
    };
    // In each place the identities go from the nearest folder upwards. With the profile first, a 0
    // after the list means the place is the profile and is refused, while a 1 means it lies below
    // and is accepted. When the first identity is unknown, the profile in second position is again
    // just a parent. Program Files and Windows refuse at any depth, so there the number makes no
    // difference. The final flag marks a folder that is a volume root although its path does not
    // look like one.
    const Caso casos[] = {
        {"a new folder of the user's", {"C:\\Users\\ana\\Tendora", {PERFIL, RAIZ}, 1, false}, std::nullopt},
        {"inside Program Files by name", {"c:\\PROGRAM FILES\\Tendora", {}, 0, false}, Motivo::ArchivosDePrograma},
        // A short name, a junction, a subst or mapped drive: the path says nothing, the identity all.
        {"inside Program Files by identity", {"X:\\Tendora", {ARCHIVOS, RAIZ}, 1, false}, Motivo::ArchivosDePrograma},
        {"deeper inside Windows", {"Y:\\a\\b", {OTRA, WINDOWS, RAIZ}, 0, false}, Motivo::Windows},
        {"the same file ID on another volume", {"D:\\Tendora", {OTRO_DISCO}, 1, false}, std::nullopt},
        {"the profile itself, through a link", {"C:\\enlace", {PERFIL, RAIZ}, 0, false}, Motivo::CarpetaDelUsuario},
        {"below the profile is fine", {"C:\\enlace\\Tendora", {PERFIL, RAIZ}, 1, false}, std::nullopt},
        {"below the profile, its own identity unknown",
         {"C:\\enlace\\Tendora", {std::nullopt, PERFIL, RAIZ}, 0, false},
         std::nullopt},
        {"the profile by name", {"C:\\users\\ANA\\", {}, 0, false}, Motivo::CarpetaDelUsuario},
        {"business data that does not exist yet",
         {"C:\\Users\\ana\\AppData\\Roaming\\COM.OSTREK.POS\\copia", {PERFIL, RAIZ}, 3, false},
         Motivo::DatosDelNegocio},
        {"a drive root", {"D:\\", {RAIZ}, 0, false}, Motivo::RaizDeDisco},
        {"a share's root", {"\\\\servidor\\comun", {}, 0, false}, Motivo::RaizDeDisco},
        {"a subst drive's root, really a folder", {"S:\\", {OTRA, RAIZ}, 0, false}, Motivo::RaizDeDisco},
        {"a folder that really is a root", {"C:\\montado", {RAIZ}, 0, true}, Motivo::RaizDeDisco},
        {"no path at all", {"", {}, 0, false}, Motivo::RaizDeDisco},
    };
    for (const Caso& c : casos) {
        auto juicio = juzgar_lugar(c.lugar, PROTEGIDAS);
        // Reduced to the motive alone, so that accepted and refused places go through the same
        // comparison.
        EXPECT_EQ(juicio ? std::optional(juicio->motivo) : std::nullopt, c.motivo) << c.que;
    }
}

TEST(Juez, NombraLaCarpetaProtegidaYSigueElOrdenDeLaLista) {
    auto juicio = juzgar_lugar({"C:\\Program Files\\x", {ARCHIVOS, RAIZ}, 1, false}, PROTEGIDAS);
    // Stops here if the place was accepted, since the next line looks inside the judgement.
    ASSERT_TRUE(juicio);
    EXPECT_EQ(juicio->protegida, "C:\\Program Files");
    // Windows inside Program Files (as a test bench may arrange): the first listed wins.
    const std::vector<Protegida> dentro = {{"C:\\W", WINDOWS, Motivo::Windows},
                                           {"C:\\W\\PF", ARCHIVOS, Motivo::ArchivosDePrograma}};
    // Program Files is the nearer of the two, in the path and in the identities, yet Windows is
    // the answer: the order of the list beats nearness.
    EXPECT_EQ(juzgar_lugar({"C:\\W\\PF\\x", {ARCHIVOS, WINDOWS}, 1, false}, dentro)->motivo, Motivo::Windows);
}

// Every protected folder by a row of its own, so that a folder dropped from the judge's list, or
// judged for another reason, fails by name.
TEST(Juez, LaListaCubreLoQueNingunaInstalacionPorUsuarioDebeTocar) {
    using T = Fuente::Tipo;
    const Fuente esperadas[] = {
        {T::Variable, "ProgramFiles", Motivo::ArchivosDePrograma},
        {T::Variable, "ProgramFiles(x86)", Motivo::ArchivosDePrograma},
        {T::Variable, "ProgramW6432", Motivo::ArchivosDePrograma},
        {T::Variable, "CommonProgramFiles", Motivo::ArchivosDePrograma},
        {T::Variable, "CommonProgramFiles(x86)", Motivo::ArchivosDePrograma},
        {T::Variable, "CommonProgramW6432", Motivo::ArchivosDePrograma},
        {T::Variable, "WINDIR", Motivo::Windows},
        {T::Variable, "SystemRoot", Motivo::Windows},
        {T::Variable, "ProgramData", Motivo::DatosDePrograma},
        {T::Variable, "ALLUSERSPROFILE", Motivo::DatosDePrograma},
        {T::Variable, "USERPROFILE", Motivo::CarpetaDelUsuario},
        {T::Variable, "APPDATA", Motivo::CarpetaDelUsuario},
        {T::Variable, "LOCALAPPDATA", Motivo::CarpetaDelUsuario},
        {T::Variable, "TEMP", Motivo::CarpetaDelUsuario},
        {T::Variable, "TMP", Motivo::CarpetaDelUsuario},
        {T::CarpetaShell, "Desktop", Motivo::CarpetaDelUsuario},
        {T::CarpetaShell, "Personal", Motivo::CarpetaDelUsuario},                                // Documents
        {T::CarpetaShell, "{374DE290-123F-4565-9164-39C4925E467B}", Motivo::CarpetaDelUsuario},  // Downloads
        {T::CarpetaShell, "My Music", Motivo::CarpetaDelUsuario},
        {T::CarpetaShell, "My Pictures", Motivo::CarpetaDelUsuario},
        {T::CarpetaShell, "My Video", Motivo::CarpetaDelUsuario},
        {T::CarpetaShell, "Start Menu", Motivo::CarpetaDelUsuario},
        {T::CarpetaShell, "Programs", Motivo::CarpetaDelUsuario},
        {T::DatosDelNegocio, "", Motivo::DatosDelNegocio},
    };
    const std::span<const Fuente> lista = fuentes_protegidas();
    for (const Fuente& e : esperadas) {
        const auto igual = [&](const Fuente& f) { return f.tipo == e.tipo && f.nombre == e.nombre; };
        const auto hallada = std::find_if(lista.begin(), lista.end(), igual);
        ASSERT_NE(hallada, lista.end()) << "falta " << e.nombre;
        EXPECT_EQ(hallada->motivo, e.motivo) << e.nombre;
    }
    // Nothing the rows above do not know: a folder added to the judge gets a row here.
    EXPECT_EQ(lista.size(), std::size(esperadas));
    EXPECT_TRUE(protege_lo_de_dentro(Motivo::DatosDePrograma));
    EXPECT_FALSE(protege_lo_de_dentro(Motivo::CarpetaDelUsuario));  // %LOCALAPPDATA%\Tendora is the default
}

// "This very folder", as the uninstall key's owner is judged: by name, or by identity only
// where the folder itself is the one with that identity.
TEST(CaeEn, LaMismaCarpetaPorNombreOPorIdentidad) {
    struct Caso {
        const char* que;
        Situacion lugar;
        bool misma;
    };
    const Caso casos[] = {
        {"the same spelling", {"C:\\Users\\ana\\Tendora", {}, 0, false}, true},
        {"another case, a trailing separator", {"c:\\USERS\\ana\\tendora\\", {}, 0, false}, true},
        {"another name, the same identity", {"X:\\corto", {PERFIL, RAIZ}, 0, false}, true},
        {"below a folder with that identity", {"X:\\corto\\sub", {PERFIL, RAIZ}, 1, false}, false},
        {"inside it, by identity further up", {"X:\\corto\\sub", {OTRA, PERFIL, RAIZ}, 0, false}, false},
        {"below it by name", {"C:\\Users\\ana\\Tendora\\sub", {}, 0, false}, false},
        {"another folder", {"C:\\Users\\ana\\Tendora2", {OTRA, RAIZ}, 0, false}, false},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(cae_en(c.lugar, "C:\\Users\\ana\\Tendora", PERFIL, false), c.misma) << c.que;
    }
}

TEST(Juez, RutasCompletas) {
    for (const char* si : {"C:\\Tendora", "d:/x", "\\\\servidor\\comun\\x", "\\\\?\\C:\\x"}) {
        EXPECT_TRUE(es_ruta_completa(si)) << si;
    }
    // "C:Tendora" has a drive but depends on that drive's current folder. Paths with "." or ".."
    // steps are refused even when they start at a root, because the text would not say plainly
    // where they end.
    for (const char* no : {"", "Tendora", "..\\Tendora", "C:Tendora", "C:\\a\\..\\..", "C:\\ana\\.\\Tendora"}) {
        EXPECT_FALSE(es_ruta_completa(no)) << no;
    }
}

}  // namespace
}  // namespace tendora

// Unpacking archives into real folders: what lands, what stays, and what is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>

#include "banco.hpp"
#include "constructor.hpp"
#include "cambio/nombres.hpp"
#include "desempaque/desempaque.hpp"
#include "huella/huella.hpp"
#include "inventario/inventario.hpp"
#include "nombres_hostiles.hpp"
#include "paquete/paquete.hpp"
#include "registro/clave.hpp"
#include "win/archivo.hpp"
#include "win/texto_win.hpp"

using tendora::win::ancho;
namespace prueba = tendora::zip::prueba;

namespace {

// Built from the iterator range, so zero bytes in the test content survive and the string compares
// directly with what banco::leer_archivo returns.
std::string texto(const prueba::Octetos& o) { return {o.begin(), o.end()}; }

// The archive most tests here unpack: two entries at the root and two under intl. The expected
// numbers depend on this shape, such as 4 entries in all and three names in a root listing. The
// tests also compare files against a second call of contenido_de_prueba, so equal sizes have to
// give equal bytes.
prueba::Octetos aplicacion() {
    return prueba::construir({{"Tendora.exe", prueba::contenido_de_prueba(100000)},
                              {"uninstall.exe", prueba::octetos("desinstalador")},
                              {"intl/fbintl.conf", prueba::octetos("conf")},
                              {"intl/fbintl.dll", prueba::contenido_de_prueba(20000)}})
        .bytes;
}

// True for folders as well as files. Any failure of the query reads as "not there", whatever its
// cause.
bool existe(const std::string& ruta) { return GetFileAttributesW(ancho(ruta).c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST(Paquete, CarpetasNuevasYExistentes) {
    // Neither "falta" nor "Tendora" exists yet, so the extraction has to create two levels of
    // folder.
    const std::string t = banco::carpeta_nueva() + "\\falta\\Tendora";
    auto r = tendora::extraer_bloque(aplicacion(), t);
    ASSERT_TRUE(r) << r.fallo().texto_completo();
    EXPECT_EQ(r.valor(), 4u);
    EXPECT_EQ(banco::leer_archivo(t + "\\Tendora.exe"), texto(prueba::contenido_de_prueba(100000)));
    EXPECT_EQ(banco::leer_archivo(t + "\\intl\\fbintl.dll"), texto(prueba::contenido_de_prueba(20000)));

    // Over an earlier install: archive files replaced (a longer old one truncated), the
    // rest left alone.
    banco::crear_archivo(t + "\\uninstall.exe", std::string(50000, 'v'));
    banco::crear_archivo(t + "\\datos-del-usuario.txt", "mio");
    // The trailing backslash must lead to the same folder as the first call, which had none.
    r = tendora::extraer_bloque(aplicacion(), t + "\\");
    ASSERT_TRUE(r) << r.fallo().texto_completo();
    // The new content is 13 bytes against 50000 old ones, so an overwrite that kept the old length
    // would fail here.
    EXPECT_EQ(banco::leer_archivo(t + "\\uninstall.exe"), "desinstalador");
    EXPECT_EQ(banco::leer_archivo(t + "\\datos-del-usuario.txt"), "mio");
}

// The target is first a file itself and then a path with that file as its parent. Neither can
// become a folder, and both must name the requested target and carry the system's error as the
// cause.
TEST(Paquete, CarpetaQueNoSePuedeCrear) {
    const std::string archivo = banco::carpeta_nueva() + "\\soy-archivo";
    banco::crear_archivo(archivo, "x");
    for (const std::string& t : {archivo, archivo + "\\debajo"}) {
        auto r = tendora::extraer_bloque(aplicacion(), t);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.fallo().texto_corto(), "no se pudo crear " + t);
        ASSERT_NE(r.fallo().causa(), nullptr);
        EXPECT_EQ(r.fallo().causa()->origen(), tendora::Origen::Sistema);
    }
    EXPECT_EQ(banco::leer_archivo(archivo), "x");
}

// Two unusable archives with two different refusals. One is well formed but has no entries, a
// packaging mistake with no underlying cause. The other is cut short and carries the ZIP reader's
// error as its cause.
TEST(Paquete, UnArchivoVacioODanadoNoEscribeNada) {
    const std::string vacio = banco::carpeta_nueva() + "\\t";
    auto r = tendora::extraer_bloque(prueba::construir({}).bytes, vacio);
    ASSERT_FALSE(r);
    // rfind with position 0 can only match at the start, so a result of 0 means the message begins
    // with this text.
    EXPECT_EQ(r.fallo().texto_completo().rfind("el paquete interno está vacío. Falta llenar payload/ — ", 0), 0u);
    EXPECT_NE(r.fallo().texto_completo().find("scripts/empaquetar"), std::string::npos);
    EXPECT_EQ(r.fallo().causa(), nullptr);
    // The target folder exists after this refusal; a hash mismatch, tested further down, must not
    // even create it.
    EXPECT_TRUE(existe(vacio));

    prueba::Octetos roto = aplicacion();
    // A ZIP closes with an end record of at least 22 bytes. Losing the last 10 breaks that record
    // while the entry data in front stays whole, so an unpacker that wrote as it read would leave
    // Tendora.exe behind.
    roto.resize(roto.size() - 10);
    const std::string corrupto = banco::carpeta_nueva() + "\\t";
    r = tendora::extraer_bloque(roto, corrupto);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.fallo().texto_corto(), "el paquete interno del instalador está corrupto");
    ASSERT_NE(r.fallo().causa(), nullptr);
    EXPECT_EQ(r.fallo().causa()->origen(), tendora::Origen::Zip);
    EXPECT_FALSE(existe(corrupto + "\\Tendora.exe"));
}

// Names in a folder, temporary ones included.
std::vector<std::string> listado(const std::string& carpeta) {
    std::vector<std::string> nombres;
    WIN32_FIND_DATAW d{};
    tendora::win::Busqueda b(FindFirstFileW(ancho(carpeta + "\\*").c_str(), &d));
    // A missing or unreadable folder gives the same empty list as an empty one.
    if (!b) return nombres;
    // FindFirstFileW has already filled d with the first name, so the body runs before
    // FindNextFileW is asked for another.
    do {
        const std::string nombre = tendora::win::estrecho(d.cFileName);
        if (nombre != "." && nombre != "..") nombres.push_back(nombre);
    } while (FindNextFileW(b.get(), &d));
    // The system promises no order. The sort compares character codes, so uppercase comes first:
    // "Tendora.exe", "intl", "uninstall.exe". Expected lists have to be written in that order.
    std::sort(nombres.begin(), nombres.end());
    return nombres;
}

// An earlier install of four files, each holding "viejo".
std::string instalacion_vieja() {
    // "viejo" is 5 bytes and no entry of aplicacion() has that size, so all four files count as
    // changed. intl is made first because two of the files live in it.
    const std::string t = banco::carpeta_nueva();
    CreateDirectoryW(ancho(t + "\\intl").c_str(), nullptr);
    for (const char* nombre : {"Tendora.exe", "uninstall.exe", "intl\\fbintl.conf", "intl\\fbintl.dll"}) {
        banco::crear_archivo(t + "\\" + nombre, "viejo");
    }
    return t;
}

// The swap is one step: replacing fails at the second file, and the first, already set
// aside, comes back; every file is the old one and nothing of ours is left behind.
TEST(Paquete, UnArchivoRetenidoSinCompartirDejaEnteraLaInstalacionVieja) {
    const std::string t = instalacion_vieja();
    // Share mode 0 refuses every other open of the file, including the delete access a rename
    // needs, for as long as this handle lives.
    tendora::win::ArchivoAbierto retenido(
        CreateFileW(ancho(t + "\\uninstall.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(retenido);
    auto r = tendora::extraer_bloque(aplicacion(), t);
    ASSERT_FALSE(r);
    const std::string completo = r.fallo().texto_completo();
    EXPECT_EQ(
        completo.rfind("no se pudieron copiar los archivos a " + t + ": no se pudo reemplazar uninstall.exe: ", 0), 0u)
        << completo;
    // The message must carry a system error code, and not 0: that would mean the real code was
    // lost before it was read.
    EXPECT_NE(completo.find("(os error "), std::string::npos) << completo;
    EXPECT_EQ(completo.find("(os error 0)"), std::string::npos) << completo;
    // The handle has to be closed before the loop below, or its share mode would also stop the
    // test from reading uninstall.exe.
    retenido = {};
    for (const char* nombre : {"Tendora.exe", "uninstall.exe", "intl\\fbintl.conf", "intl\\fbintl.dll"}) {
        EXPECT_EQ(banco::leer_archivo(t + "\\" + nombre), "viejo") << nombre;
    }
    // Both folders are listed, since a temporary file or an old file set aside could be left next
    // to any of the replaced ones.
    EXPECT_EQ(listado(t), (std::vector<std::string>{"Tendora.exe", "intl", "uninstall.exe"}));
    EXPECT_EQ(listado(t + "\\intl"), (std::vector<std::string>{"fbintl.conf", "fbintl.dll"}));
}

// A copy of the application terminated just before the swap may hold its files a moment
// longer: a file released shortly after the swap begins is still replaced.
TEST(Paquete, UnArchivoRetenidoUnMomentoSeReemplazaIgual) {
    const std::string t = instalacion_vieja();
    tendora::win::ArchivoAbierto retenido(
        CreateFileW(ancho(t + "\\Tendora.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(retenido);
    auto preparado = tendora::preparar_bloque(aplicacion(), t);
    ASSERT_TRUE(preparado) << preparado.fallo().texto_completo();
    std::thread soltar([&] {
        Sleep(300);
        retenido = {};
    });
    auto cambio = preparado.valor().cambiar();
    soltar.join();
    ASSERT_TRUE(cambio) << cambio.fallo().texto_completo();
    preparado.valor().confirmar();
    EXPECT_EQ(banco::leer_archivo(t + "\\Tendora.exe"), texto(prueba::contenido_de_prueba(100000)));
    EXPECT_EQ(banco::leer_archivo(t + "\\uninstall.exe"), "desinstalador");
    EXPECT_EQ(listado(t), (std::vector<std::string>{".tendora-inventario", "Tendora.exe", "intl", "uninstall.exe"}));
}

// A file that already holds its entry's bytes is neither decoded nor replaced: held open
// without sharing, it does not stop the update of the others.
TEST(Paquete, SoloSeEscribeLoQueCambio) {
    const std::string t = banco::carpeta_nueva();
    ASSERT_TRUE(tendora::extraer_bloque(aplicacion(), t));
    banco::crear_archivo(t + "\\intl\\fbintl.conf", "viejo");
    // Read sharing lets the comparison read Tendora.exe, while renaming or deleting it is still
    // refused. A swap that touched this file would therefore fail, which is how the test notices
    // an unneeded replacement.
    tendora::win::ArchivoAbierto retenido(CreateFileW(ancho(t + "\\Tendora.exe").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                      nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(retenido);
    auto preparado = tendora::preparar_bloque(aplicacion(), t);
    ASSERT_TRUE(preparado) << preparado.fallo().texto_completo();
    EXPECT_EQ(preparado.valor().entradas(), 4u);
    // All four entries are counted, but only fbintl.conf differs from its entry.
    EXPECT_EQ(preparado.valor().por_cambiar(), 1u);
    ASSERT_TRUE(preparado.valor().cambiar());
    preparado.valor().confirmar();
    EXPECT_EQ(banco::leer_archivo(t + "\\intl\\fbintl.conf"), "conf");
    EXPECT_EQ(listado(t + "\\intl"), (std::vector<std::string>{"fbintl.conf", "fbintl.dll"}));

    // Same size, other bytes: only the CRC-32 tells them apart.
    retenido = {};
    std::string parecido = texto(prueba::contenido_de_prueba(20000));
    // Flips one bit in the middle of the 20000 bytes, leaving the size as it was.
    parecido[10000] ^= 1;
    banco::crear_archivo(t + "\\intl\\fbintl.dll", parecido);
    auto otra = tendora::preparar_bloque(aplicacion(), t);
    ASSERT_TRUE(otra);
    // The first half of the test brought fbintl.conf up to date, so the altered DLL is the one
    // file left to change.
    EXPECT_EQ(otra.valor().por_cambiar(), 1u);
}

// Everything below a folder, names of ours included: each file with what it holds, each
// folder as its name and "\\".
std::map<std::string, std::string> arbol(const std::string& carpeta, const std::string& debajo = "") {
    std::map<std::string, std::string> hallado;
    for (const std::string& nombre : listado(debajo.empty() ? carpeta : carpeta + "\\" + debajo)) {
        const std::string r = debajo.empty() ? nombre : debajo + "\\" + nombre;
        if (tendora::win::es_carpeta(ancho(carpeta + "\\" + r))) {
            hallado[r + "\\"] = "";
            hallado.merge(arbol(carpeta, r));
        } else {
            hallado[r] = banco::leer_archivo(carpeta + "\\" + r);
        }
    }
    return hallado;
}

// Makes what `arbol` gives.
void plantar(const std::string& t, const std::map<std::string, std::string>& que) {
    for (const auto& [r, contenido] : que) {
        if (r.ends_with("\\")) {
            CreateDirectoryW(ancho(t + "\\" + r).c_str(), nullptr);
        } else {
            banco::crear_archivo(t + "\\" + r, contenido);
        }
    }
}

struct CambioDeClase {
    const char* nombre;
    std::map<std::string, std::string> instalada;
    std::map<std::string, std::string> nueva;  // as `arbol` gives it; its files are the archive's entries
};

prueba::Octetos archivo_de(const std::map<std::string, std::string>& version) {
    std::vector<prueba::EntradaNueva> entradas;
    for (const auto& [r, contenido] : version) {
        if (r.ends_with("\\")) continue;
        std::string nombre = r;
        std::replace(nombre.begin(), nombre.end(), '\\', '/');
        entradas.push_back({nombre, prueba::octetos(contenido)});
    }
    return prueba::construir(entradas).bytes;
}

// A folder moves in where a file stood (decoded whole beside it, moved in by one rename), and
// a file where a folder that holds no file stood. The update gives exactly the new version;
// made ready and dropped, it leaves exactly the old one.
TEST(Paquete, UnaEntradaQueCambiaDeClaseSeActualizaEntera) {
    const CambioDeClase casos[] = {
        {"archivo a carpeta",
         {{"Tendora.exe", "viejo"}, {"plugins", "archivo viejo"}},
         {{"Tendora.exe", "nuevo"},
          {"plugins\\", ""},
          {"plugins\\a.dll", "a"},
          {"plugins\\sub\\", ""},
          {"plugins\\sub\\b.dll", "b"}}},
        {"carpeta vacía a archivo",
         {{"Tendora.exe", "viejo"}, {"datos\\", ""}, {"datos\\vacía\\", ""}},
         {{"Tendora.exe", "viejo"}, {"datos", "archivo nuevo"}}},
        {"los dos, más abajo",
         {{"bin\\", ""}, {"bin\\plugins", "viejo"}, {"bin\\datos\\", ""}, {"bin\\x.dll", "x"}},
         {{"bin\\", ""},
          {"bin\\plugins\\", ""},
          {"bin\\plugins\\a.dll", "a"},
          {"bin\\datos", "nuevo"},
          {"bin\\x.dll", "x"}}},
    };
    for (const CambioDeClase& c : casos) {
        const std::string t = banco::carpeta_nueva();
        plantar(t, c.instalada);
        {
            auto preparado = tendora::preparar_bloque(archivo_de(c.nueva), t);
            ASSERT_TRUE(preparado) << c.nombre << ": " << preparado.fallo().texto_completo();
        }
        EXPECT_EQ(arbol(t), c.instalada) << c.nombre;
        auto r = tendora::extraer_bloque(archivo_de(c.nueva), t);
        ASSERT_TRUE(r) << c.nombre << ": " << r.fallo().texto_completo();
        auto hallado = arbol(t);
        EXPECT_TRUE(tendora::leer_inventario(hallado[".tendora-inventario"])) << c.nombre;
        hallado.erase(".tendora-inventario");
        EXPECT_EQ(hallado, c.nueva) << c.nombre;
    }
}

// A folder where a file comes that holds a file of its own (the application's, or ours of the
// version before: nothing tells them apart) is refused, naming both, before anything is touched.
TEST(Paquete, UnaCarpetaConArchivosDondeVieneUnArchivoSeRechazaSinTocarNada) {
    const std::string t = banco::carpeta_nueva();
    const std::map<std::string, std::string> instalada = {
        {"Tendora.exe", "viejo"}, {"datos\\", ""}, {"datos\\sub\\", ""}, {"datos\\sub\\propio.txt", "mío"}};
    plantar(t, instalada);
    auto r = tendora::extraer_bloque(
        prueba::construir({{"Tendora.exe", prueba::octetos("nuevo")}, {"datos", prueba::octetos("x")}}).bytes, t);
    ASSERT_FALSE(r);
    EXPECT_EQ(
        r.fallo().texto_completo(),
        "no se pudieron copiar los archivos a " + t +
            ": datos es una carpeta en la versión instalada y un archivo en esta, y guarda datos\\sub\\propio.txt: "
            "saca de ella lo que quieras conservar y bórrala, o desinstala la versión instalada y vuelve a "
            "instalar");
    EXPECT_EQ(arbol(t), instalada);
}

// A swap with entries that change kind, stopped by a file held past the retries, puts back
// the file where the new folder went and the folder where the new file went.
TEST(Paquete, UnCambioDeClaseQueNoSeCompletaDevuelveLaVersionVieja) {
    const std::string t = banco::carpeta_nueva();
    const std::map<std::string, std::string> instalada = {
        {"Tendora.exe", "viejo"}, {"uninstall.exe", "viejo"}, {"datos\\", ""}, {"plugins", "viejo"}};
    plantar(t, instalada);
    tendora::win::ArchivoAbierto retenido(
        CreateFileW(ancho(t + "\\uninstall.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(retenido);
    auto r = tendora::extraer_bloque(prueba::construir({{"datos", prueba::octetos("nuevo")},
                                                        {"plugins/a.dll", prueba::octetos("a")},
                                                        {"Tendora.exe", prueba::octetos("nuevo")},
                                                        {"uninstall.exe", prueba::octetos("nuevo")}})
                                         .bytes,
                                     t);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.fallo().texto_corto(), "no se pudieron copiar los archivos a " + t) << r.fallo().texto_completo();
    retenido = {};
    EXPECT_EQ(arbol(t), instalada);
}

// Dropped before its swap, an update leaves nothing: no temporary file, no folder it made.
TEST(Paquete, UnaActualizacionPreparadaYNoUsadaNoDejaNada) {
    const std::string t = banco::carpeta_nueva();
    {
        auto preparado = tendora::preparar_bloque(aplicacion(), t);
        ASSERT_TRUE(preparado);
        // intl is new: decoded whole below a folder of ours, and moved in by one rename.
        EXPECT_EQ(preparado.valor().por_cambiar(), 3u);
        const auto nombres = listado(t);
        EXPECT_EQ(nombres.size(), 4u) << "two temporary files, the record's and a temporary folder";
        for (const std::string& n : nombres) EXPECT_TRUE(tendora::es_nombre_temporal(n)) << n;
    }
    EXPECT_TRUE(listado(t).empty());
}

// Damage that shows only when the last entry is decoded: nothing of the old install has
// been touched by then.
TEST(Paquete, UnDanoEnLaUltimaEntradaDejaEnteraLaInstalacionVieja) {
    const std::string t = instalacion_vieja();
    // The false checksum sits on the third and last entry, so the two before it decode well first.
    // fbintl.conf is left out of this archive, yet must still appear in the final listing of intl.
    auto archivo = prueba::construir(
        {{"Tendora.exe", prueba::contenido_de_prueba(100000)},
         {"intl/fbintl.dll", prueba::contenido_de_prueba(20000)},
         prueba::EntradaNueva{
             .nombre = "uninstall.exe", .contenido = prueba::octetos("desinstalador"), .crc = 0x12345678}});
    auto r = tendora::extraer_bloque(archivo.bytes, t);
    ASSERT_FALSE(r);
    EXPECT_NE(r.fallo().texto_completo().find("CRC-32"), std::string::npos) << r.fallo().texto_completo();
    for (const char* nombre : {"Tendora.exe", "uninstall.exe", "intl\\fbintl.dll"}) {
        EXPECT_EQ(banco::leer_archivo(t + "\\" + nombre), "viejo") << nombre;
    }
    EXPECT_EQ(listado(t), (std::vector<std::string>{"Tendora.exe", "intl", "uninstall.exe"}));
    EXPECT_EQ(listado(t + "\\intl"), (std::vector<std::string>{"fbintl.conf", "fbintl.dll"}));
}

// Entries are decoded on several threads: with two damaged among many, the one reported is
// the first in the archive's order, however the threads ran, and nothing of ours is left.
TEST(Paquete, DeVariasEntradasDanadasSeNombraLaPrimera) {
    struct Caso {
        std::size_t primera, segunda;
    };
    for (const Caso c : {Caso{3, 40}, Caso{38, 39}, Caso{0, 47}}) {
        SCOPED_TRACE(std::to_string(c.primera) + " y " + std::to_string(c.segunda));
        const std::string t = instalacion_vieja();
        std::vector<prueba::EntradaNueva> entradas;
        for (std::size_t i = 0; i < 48; ++i) {
            // The first damaged entry is the largest: it is the last to fail.
            const std::size_t tamano = i == c.primera ? 3000000 : 2000 + i;
            prueba::EntradaNueva e{.nombre = "d" + std::to_string(i % 5) + "/e" + std::to_string(i) + ".dat",
                                   .contenido = prueba::contenido_de_prueba(tamano)};
            if (i == c.primera || i == c.segunda) e.crc = 0x12345678;
            entradas.push_back(std::move(e));
        }
        auto r = tendora::extraer_bloque(prueba::construir(entradas).bytes, t);
        ASSERT_FALSE(r);
        const std::string texto = r.fallo().texto_completo();
        EXPECT_NE(texto.find("e" + std::to_string(c.primera) + ".dat no supera"), std::string::npos) << texto;
        EXPECT_EQ(listado(t), (std::vector<std::string>{"Tendora.exe", "intl", "uninstall.exe"}));
    }
}

// Windows refuses to delete or open for writing a read-only file, and refuses to recreate a hidden
// or system one with plain attributes. The cases cover each obstacle alone and all of them
// together.
TEST(Paquete, SeReemplazanArchivosDeSoloLecturaOcultosYDeSistema) {
    const std::string t = instalacion_vieja();
    const std::vector<std::pair<const char*, DWORD>> casos = {
        {"Tendora.exe", FILE_ATTRIBUTE_READONLY},
        {"uninstall.exe", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
        {"intl\\fbintl.dll", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
    };
    for (const auto& [nombre, atributos] : casos) {
        // Fatal on failure, because with ordinary attributes the test would pass without proving
        // anything.
        ASSERT_TRUE(SetFileAttributesW(ancho(t + "\\" + nombre).c_str(), atributos)) << nombre;
    }
    auto r = tendora::extraer_bloque(aplicacion(), t);
    ASSERT_TRUE(r) << r.fallo().texto_completo();
    EXPECT_EQ(banco::leer_archivo(t + "\\Tendora.exe"), texto(prueba::contenido_de_prueba(100000)));
    EXPECT_EQ(banco::leer_archivo(t + "\\uninstall.exe"), "desinstalador");
    EXPECT_EQ(banco::leer_archivo(t + "\\intl\\fbintl.dll"), texto(prueba::contenido_de_prueba(20000)));
}

// A folder and an entry that each go past MAX_PATH.
TEST(Paquete, RutasDeMasDe260Caracteres) {
    const std::string t = banco::carpeta_nueva() + "\\" + std::string(120, 'c') + "\\" + std::string(140, 'd');
    const std::string nombre = std::string(100, 'a') + "/" + std::string(100, 'b') + ".txt";
    auto r = tendora::extraer_bloque(
        prueba::construir({{"Tendora.exe", prueba::octetos("app")}, {nombre, prueba::octetos("lejos")}}).bytes, t);
    ASSERT_TRUE(r) << r.fallo().texto_completo();
    const std::string ruta = t + "\\" + std::string(100, 'a') + "\\" + std::string(100, 'b') + ".txt";
    ASSERT_GT(ruta.size(), 460u);
    EXPECT_EQ(banco::leer_archivo("\\\\?\\" + ruta), "lejos");
    const std::uint64_t registro = banco::leer_archivo(t + "\\.tendora-inventario").size();
    ASSERT_GT(registro, 0u);
    EXPECT_EQ(tendora::tamano_carpeta(t), 8u + registro) << "the registered size counts what lies past MAX_PATH";
}

TEST(Paquete, ElSha256GuardadoSeCompruebaAntesDeDecodificar) {
    const prueba::Octetos bloque = aplicacion();
    auto huella = tendora::calcular_sha256(bloque);
    ASSERT_TRUE(huella) << huella.fallo().texto_completo();
    // The system's provider, which processors without SHA instructions get, agrees with
    // whichever way this one took, on the payload and on the well-known digest of "abc".
    auto del_sistema = tendora::sha256_del_sistema(bloque);
    ASSERT_TRUE(del_sistema) << del_sistema.fallo().texto_completo();
    EXPECT_EQ(del_sistema.valor(), huella.valor());
    for (auto abc :
         {tendora::calcular_sha256(prueba::octetos("abc")), tendora::sha256_del_sistema(prueba::octetos("abc"))}) {
        ASSERT_TRUE(abc);
        // The first and last of the 32 bytes are enough to catch a wrong or reversed digest; the
        // comparison above already covers the payload's digest in full.
        EXPECT_EQ(abc.valor()[0], 0xBA);
        EXPECT_EQ(abc.valor()[31], 0xAD);
    }

    const std::string t = banco::carpeta_nueva() + "\\t";
    EXPECT_TRUE(tendora::comprobar_bloque(bloque, t));
    EXPECT_TRUE(tendora::comprobar_huella(bloque, huella.valor()));
    // One flipped bit on each side: the right archive with a wrong digest, and an altered archive
    // with the right one. Both must fail with the same message, in the bare check and in the
    // preparation.
    tendora::Sha256 otra = huella.valor();
    otra[5] ^= 1;
    prueba::Octetos tocado = bloque;
    tocado[tocado.size() / 2] ^= 1;
    for (const auto& [b, h] : {std::pair{bloque, otra}, std::pair{tocado, huella.valor()}}) {
        auto r = tendora::comprobar_huella(b, h);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.fallo().texto_corto(), "el paquete interno del instalador está corrupto");
        auto preparado = tendora::preparar_bloque(b, t, std::span<const std::uint8_t>(h));
        ASSERT_FALSE(preparado);
        EXPECT_EQ(preparado.fallo().texto_corto(), "el paquete interno del instalador está corrupto");
    }
    // A defaulted digest counts as a mismatch, not as a request to skip the check.
    EXPECT_FALSE(tendora::comprobar_huella(bloque, {}));
    // The refused preparations above were given this folder, so its absence shows that the digest
    // is compared before the target is created.
    EXPECT_FALSE(existe(t));
}

// An archive that is not what was built is refused before anything is written, also over a
// folder that already holds every entry, where nothing would be decoded.
TEST(Paquete, LaHuellaSeCompruebaAunqueNadaCambie) {
    const prueba::Octetos bloque = aplicacion();
    tendora::Sha256 otra = tendora::calcular_sha256(bloque).valor();
    otra[0] ^= 1;
    const std::string t = banco::carpeta_nueva();
    ASSERT_TRUE(tendora::extraer_bloque(bloque, t));
    // Taken while every file matches the archive. It is compared at the end, after both refusals,
    // to show that neither left a temporary name.
    const auto antes = listado(t);
    auto igual = tendora::preparar_bloque(bloque, t, std::span<const std::uint8_t>(otra));
    ASSERT_FALSE(igual);
    EXPECT_EQ(igual.fallo().texto_corto(), "el paquete interno del instalador está corrupto");
    // Now one entry does need writing. Together with the first attempt, this shows the refusal
    // does not depend on how much there is to change.
    banco::crear_archivo(t + "\\uninstall.exe", "viejo");
    auto distinto = tendora::preparar_bloque(bloque, t, std::span<const std::uint8_t>(otra));
    ASSERT_FALSE(distinto);
    EXPECT_EQ(distinto.fallo().texto_corto(), "el paquete interno del instalador está corrupto");
    EXPECT_EQ(banco::leer_archivo(t + "\\uninstall.exe"), "viejo");
    EXPECT_EQ(listado(t), antes);
}

// The target is one level below raiz so that a climb can be seen: from raiz\dentro, "../fuera.txt"
// would land in raiz\fuera.txt, which is checked at the end together with the root of the drive.
TEST(Paquete, LosNombresHostilesSeRechazanYNadaSaleDeLaCarpeta) {
    const std::string raiz = banco::carpeta_nueva();
    const std::string t = raiz + "\\dentro";
    for (const auto& nombre : banco::nombres_hostiles()) {
        SCOPED_TRACE(nombre);
        // The harmless entry comes first on purpose. An unpacker that judged names one by one
        // while writing would have created Tendora.exe before meeting the hostile one.
        auto archivo = prueba::construir({{"Tendora.exe", prueba::octetos("ok")}, {nombre, prueba::octetos("mal")}});
        auto r = tendora::extraer_bloque(archivo.bytes, t);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.fallo().texto_corto(), "no se pudieron copiar los archivos a " + t);
        EXPECT_FALSE(existe(t + "\\Tendora.exe")) << "judged before anything is written";
    }
    EXPECT_FALSE(existe(raiz + "\\fuera.txt"));
    EXPECT_FALSE(existe("C:\\fuera.txt"));
}

// Links made from the Linux side by the test bench (Wine cannot make them itself):
// C:\pruebas-enlaces\destino holds "afuera" -> ..\fuera, "adentro" -> sub,
// "colgante" -> ..\no-existe and sub\fuga -> ..\..\fuera.
TEST(Paquete, LosEnlacesDeLaCarpetaDebenLlevarDentro) {
    const std::string t = "C:\\pruebas-enlaces\\destino";
    if (!existe(t + "\\afuera")) GTEST_SKIP() << "sin los enlaces del banco de pruebas";
    auto afuera = tendora::extraer_bloque(prueba::construir({{"afuera/x.txt", prueba::octetos("x")}}).bytes, t);
    ASSERT_FALSE(afuera);
    EXPECT_NE(afuera.fallo().texto_completo().find("pasa por un enlace que sale de la carpeta"), std::string::npos)
        << afuera.fallo().texto_completo();
    EXPECT_FALSE(existe("C:\\pruebas-enlaces\\fuera\\x.txt"));

    // "colgante" -> ..\no-existe: where a write would land is outside, and not there yet.
    for (const char* nombre : {"colgante", "colgante/x.txt"}) {
        auto colgante = tendora::extraer_bloque(prueba::construir({{nombre, prueba::octetos("x")}}).bytes, t);
        ASSERT_FALSE(colgante) << nombre;
        EXPECT_NE(colgante.fallo().texto_completo().find("pasa por un enlace cuyo destino no se puede resolver"),
                  std::string::npos)
            << colgante.fallo().texto_completo();
    }
    EXPECT_FALSE(existe("C:\\pruebas-enlaces\\no-existe"));

    // Folders are judged once, each: one judged sound vouches for itself, not for what lies below it.
    for (const char* nombre : {"sub/fuga/x.txt", "adentro/fuga/x.txt"}) {
        auto fuga = tendora::extraer_bloque(
            prueba::construir({{"sub/a.txt", prueba::octetos("a")}, {nombre, prueba::octetos("x")}}).bytes, t);
        ASSERT_FALSE(fuga) << nombre;
        EXPECT_NE(fuga.fallo().texto_completo().find("pasa por un enlace que sale de la carpeta"), std::string::npos)
            << fuga.fallo().texto_completo();
        EXPECT_FALSE(existe("C:\\pruebas-enlaces\\fuera\\x.txt")) << nombre;
        EXPECT_FALSE(existe(t + "\\sub\\a.txt")) << nombre;
    }

    auto adentro = tendora::extraer_bloque(prueba::construir({{"adentro/y.txt", prueba::octetos("y")}}).bytes, t);
    ASSERT_TRUE(adentro) << adentro.fallo().texto_completo();
    EXPECT_EQ(banco::leer_archivo(t + "\\sub\\y.txt"), "y");
}

TEST(Paquete, ElInstaladorLlevaElArchivoConstruido) {
    // Loaded as data, so the installer's resources can be read without running any of its code.
    HMODULE imagen =
        LoadLibraryExW(banco::ruta_setup().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(imagen, nullptr);
    HRSRC recurso = FindResourceW(imagen, L"PAQUETE", MAKEINTRESOURCEW(10));
    ASSERT_NE(recurso, nullptr);
    const auto* datos = static_cast<const char*>(LockResource(LoadResource(imagen, recurso)));
    // The length is explicit because a ZIP contains zero bytes. The copy must be made before
    // FreeLibrary, which unmaps the memory datos points into.
    const std::string embebido(datos, SizeofResource(imagen, recurso));
    FreeLibrary(imagen);
    EXPECT_EQ(embebido, banco::leer_archivo(tendora::win::estrecho(banco::ruta_windows(TENDORA_PAQUETE_ZIP))));
}

}  // namespace

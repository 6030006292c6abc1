// Hostile archives installed for real: the real installer with its payload swapped for one
// made by our archive builder, run silently over a good install. Each must end with a
// clear error and exit 1, write nothing outside the folder, and leave the install whole.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <map>
#include <optional>

#include "banco.hpp"
#include "constructor.hpp"
#include "huella/huella.hpp"
#include "nombres_hostiles.hpp"
#include "solido/constructor.hpp"
#include "win/recurso.hpp"
#include "win/texto_win.hpp"

using tendora::win::ancho;
using tendora::win::estrecho;
namespace prueba = tendora::zip::prueba;
namespace sp = tendora::solido::prueba;

namespace {

// Gets the WORD to fill through the LONG_PTR argument, so the caller's variable must outlive the
// enumeration.
BOOL CALLBACK anotar_idioma(HMODULE, LPCWSTR, LPCWSTR, WORD idioma, LONG_PTR hallado) {
    *reinterpret_cast<WORD*>(hallado) = idioma;
    // FALSE ends the enumeration, so the first language found is the one kept.
    return FALSE;
}

// The language the build gave the payload resource: replacing means writing that one.
WORD idioma_del_paquete() {
    // Mapped as data and image resource: the resources can be read but none of the installer's
    // code runs.
    tendora::win::Modulo imagen(LoadLibraryExW(banco::ruta_setup().c_str(), nullptr,
                                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    // Stays 0, the neutral language, if the enumeration finds no such resource.
    WORD idioma = 0;
    EnumResourceLanguagesW(imagen.get(), RT_RCDATA, L"PAQUETE", anotar_idioma, reinterpret_cast<LONG_PTR>(&idioma));
    return idioma;
}

// A copy of the real installer carrying `paquete` and, unless another is given, its
// true SHA-256: the archive is what the build would have made of it.
std::wstring instalador_con(const prueba::Octetos& paquete, std::optional<tendora::Sha256> huella = std::nullopt) {
    // Looked up once per process, since each copy is made from the same setup file.
    static const WORD idioma = idioma_del_paquete();
    const std::wstring exe = ancho(banco::carpeta_nueva()) + L"\\Tendora-setup.exe";
    EXPECT_TRUE(CopyFileW(banco::ruta_setup().c_str(), exe.c_str(), FALSE));
    // With the true digest the installer's hash check has nothing to object to, so a case reaches
    // the later check it is aimed at. A digest given by the caller is stored as it is, even if it
    // doesn't match.
    if (!huella) huella = tendora::calcular_sha256(paquete).valor();
    // FALSE keeps the other resources of the copy, so it differs from the real installer only in
    // the two replaced below.
    HANDLE cambios = BeginUpdateResourceW(exe.c_str(), FALSE);
    EXPECT_NE(cambios, nullptr);
    // A resource is identified by type, name and language together: under another language this
    // would add a second PAQUETE beside the real one instead of replacing it. The const_cast is
    // there because the API takes a non-const pointer.
    EXPECT_TRUE(UpdateResourceW(cambios, RT_RCDATA, L"PAQUETE", idioma, const_cast<std::uint8_t*>(paquete.data()),
                                static_cast<DWORD>(paquete.size())));
    EXPECT_TRUE(UpdateResourceW(cambios, RT_RCDATA, L"PAQUETE_SHA256", idioma, huella->data(),
                                static_cast<DWORD>(huella->size())));
    // The updates are only queued until this call; FALSE writes them to the file, TRUE would
    // discard them.
    EXPECT_TRUE(EndUpdateResourceW(cambios, FALSE));
    return exe;
}

// Every file below a folder with its size and a hash of its content, links followed as
// Windows follows them.
std::map<std::string, std::string> contenido_de(const std::string& carpeta, const std::string& relativa = "") {
    // `relativa` is either empty or ends in a backslash, because it is pasted directly before
    // names and before the search wildcard. A folder that can't be opened gives an empty map, not
    // an error.
    std::map<std::string, std::string> contenido;
    WIN32_FIND_DATAW d{};
    tendora::win::Busqueda b(FindFirstFileW(ancho(carpeta + "\\" + relativa + "*").c_str(), &d));
    if (!b) return contenido;
    do {
        const std::string nombre = estrecho(d.cFileName);
        // Without this the recursion would enter the same folder again and again.
        if (nombre == "." || nombre == "..") continue;
        if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A folder gets its own key, with a trailing backslash and no value, so that even a
            // new empty folder changes the map.
            contenido[relativa + nombre + "\\"] = "";
            // Keys from below carry the folder's path as prefix, for example "intl\a.dll" under
            // "intl\", so merging can't collide with keys already here.
            contenido.merge(contenido_de(carpeta, relativa + nombre + "\\"));
        } else {
            const std::string datos = banco::leer_archivo(carpeta + "\\" + relativa + nombre);
            // std::hash values are only comparable within one run of the program, which is enough:
            // both snapshots are taken by the same test.
            contenido[relativa + nombre] =
                std::to_string(datos.size()) + " bytes, " + std::to_string(std::hash<std::string>{}(datos));
        }
    } while (FindNextFileW(b.get(), &d));
    return contenido;
}

// One case: `que` labels it in failure messages, and `motivo` must appear in the output from the
// error line onwards. With no `huella`, instalador_con computes the true one.
struct Hostil {
    std::string que;
    prueba::Octetos paquete;
    std::string motivo;  // part of the error line
    std::optional<tendora::Sha256> huella = std::nullopt;
};

prueba::EntradaNueva archivo(std::string nombre, std::string contenido = "x") {
    return {.nombre = std::move(nombre), .contenido = prueba::octetos(contenido)};
}

std::vector<Hostil> hostiles() {
    std::vector<Hostil> lista;
    // Names, each beside a harmless first entry.
    for (const std::string& nombre : banco::nombres_hostiles()) {
        lista.push_back(
            {"nombre " + nombre, prueba::construir({archivo("Tendora.exe"), archivo(nombre)}).bytes, "la entrada"});
    }
    lista.push_back({"nombre vacío", prueba::construir({archivo("Tendora.exe"), archivo("")}).bytes, "nombre vacío"});
    // The two names differ only in case, which Windows treats as the same file.
    lista.push_back({"nombres repetidos", prueba::construir({archivo("Tendora.exe"), archivo("TENDORA.EXE")}).bytes,
                     "repite el archivo"});
    // "intl" comes first as a file, then "intl/a.dll" needs a folder of that name.
    lista.push_back({"archivo y carpeta", prueba::construir({archivo("intl"), archivo("intl/a.dll")}).bytes,
                     "lo necesita como carpeta"});

    // The archive itself.
    const auto bueno = prueba::construir({archivo("Tendora.exe", std::string(5000, 'n')), archivo("uninstall.exe")});
    // Keeps the first `largo` bytes; `largo` must not exceed the size of the good archive.
    auto cortado = [&](std::size_t largo) {
        return prueba::Octetos(bueno.bytes.begin(), bueno.bytes.begin() + static_cast<std::ptrdiff_t>(largo));
    };
    // The archive itself is good, so only the digest comparison can refuse it.
    lista.push_back({"huella ajena", bueno.bytes, "corrupto: su huella SHA-256", tendora::Sha256{}});
    lista.push_back({"no es un ZIP", prueba::octetos("no soy un zip"), "corrupto"});
    lista.push_back({"bloque vacío", {}, "corrupto"});
    lista.push_back({"cortado al final", cortado(bueno.bytes.size() - 10), "corrupto"});
    lista.push_back({"cortado a la mitad", cortado(bueno.bytes.size() / 2), "corrupto"});
    // 30 bytes is the fixed part of a ZIP local header, so the cut falls just before the first
    // entry's name.
    lista.push_back({"solo una cabecera", cortado(30), "corrupto"});
    auto muchas = bueno.bytes;
    // Both counts in the end record get the same value, so they don't contradict each other and
    // the number itself has to be refused.
    prueba::poner16(muchas, bueno.fin + prueba::FIN_ENTRADAS, 0xFFFF);
    prueba::poner16(muchas, bueno.fin + prueba::FIN_ENTRADAS_DISCO, 0xFFFF);
    lista.push_back({"65535 entradas declaradas", muchas, "no caben"});
    auto crc_local = bueno.bytes;
    // Only the second entry's local header changes; the central directory keeps the real CRC, and
    // the two disagree.
    prueba::poner32(crc_local, bueno.locales[1] + prueba::LOCAL_CRC, 0xDEADBEEF);
    lista.push_back({"cabeceras que no coinciden", crc_local, "no coinciden en el CRC-32"});
    // Both entries have equal names and contents, so pointing the second at the first's local
    // header leaves no mismatch between headers. The names repeat too, so the expected text also
    // fixes that the overlap is what gets reported.
    auto solape = prueba::construir({archivo("Tendora.exe"), archivo("Tendora.exe")});
    prueba::poner32(solape.bytes, solape.centrales[1] + prueba::CENTRAL_DESPLAZAMIENTO,
                    static_cast<std::uint32_t>(solape.locales[0]));
    lista.push_back({"entradas solapadas", solape.bytes, "comparte bytes"});
    // Damage that shows only while decoding, after earlier entries were decoded.
    auto ultima = [&](prueba::EntradaNueva e) {
        return prueba::construir({archivo("Tendora.exe", std::string(5000, 'n')), archivo("intl/a.dll"), e}).bytes;
    };
    // Takes the entry by value: each case alters its own copy and `desinstalador` stays intact for
    // the next.
    auto con = [](prueba::EntradaNueva e, auto cambio) {
        cambio(e);
        return e;
    };
    const auto desinstalador = archivo("uninstall.exe", std::string(3000, 'u'));
    lista.push_back(
        {"CRC malo en la última", ultima(con(desinstalador, [](auto& e) { e.crc = 0x12345678; })), "CRC-32"});
    // 1,000,000 bytes are declared but the data decodes to 3000.
    lista.push_back(
        {"ZIP64 dice de más", ultima(con(desinstalador, [](auto& e) { e.tamano = 1'000'000; })), "menos de los"});
    // The reverse: 10 bytes declared and 3000 decoded, so decoding has to stop at the declared
    // size.
    lista.push_back({"ZIP64 dice de menos (bomba)", ultima(con(desinstalador, [](auto& e) { e.tamano = 10; })),
                     "más de los 10 bytes"});
    lista.push_back({"método desconocido",
                     ultima(con(desinstalador,
                                [](auto& e) {
                                    e.metodo = 99;
                                    e.comprimido = prueba::octetos("????");
                                })),
                     "método"});
    lista.push_back({"cifrada", ultima(con(desinstalador, [](auto& e) { e.banderas = tendora::zip::BANDERA_CIFRADO; })),
                     "cifrada"});
    // Deflate reads bits from the low end: 0xFF starts with 1 (final block) and then 11, a block
    // type the format reserves, so decoding fails at the first block.
    lista.push_back({"datos deflate rotos",
                     ultima(con(desinstalador, [](auto& e) { e.comprimido = prueba::octetos("\xFF\xFF\xFF\xFF"); })),
                     "la entrada uninstall.exe"});
    return lista;
}

// The same lies told by a solid payload, and those of its own: the index against the tar.
std::vector<Hostil> hostiles_solidos() {
    std::vector<Hostil> lista;
    // tar_de yields the tar and its index together, so these payloads are consistent and only the
    // members themselves are objectionable.
    const auto solido = [](const std::vector<sp::Miembro>& miembros) { return sp::empaquetar(sp::tar_de(miembros)); };
    const sp::Miembro primero{"Tendora.exe", sp::octetos("x")};
    for (const std::string& nombre : banco::nombres_hostiles()) {
        lista.push_back({"sólido, nombre " + nombre, solido({primero, {nombre, sp::octetos("x")}}), "la entrada"});
    }
    lista.push_back(
        {"sólido, nombres repetidos", solido({primero, {"TENDORA.EXE", sp::octetos("x")}}), "repite el archivo"});
    lista.push_back(
        {"sólido, archivo y carpeta", solido({{"intl", {}}, {"intl/a.dll", {}}}), "lo necesita como carpeta"});
    const std::vector<sp::Miembro> buenos = {{"Tendora.exe", sp::contenido_de_prueba(5000)},
                                             {"intl/a.dll", sp::octetos("a")},
                                             {"uninstall.exe", sp::contenido_de_prueba(3000)}};
    const sp::Octetos bueno = solido(buenos);
    lista.push_back({"sólido, huella ajena", bueno, "corrupto: su huella SHA-256", tendora::Sha256{}});
    lista.push_back({"sólido, cortado al final", sp::Octetos(bueno.begin(), bueno.end() - 10), "corrupto"});
    lista.push_back({"sólido, índice cortado", sp::Octetos(bueno.begin(), bueno.begin() + 40), "corrupto"});
    // The compressed index: one that decodes to more than the payload admits, and one damaged.
    const sp::Octetos flujo = sp::comprimir(sp::tar_de(buenos).tar, {});
    // Puts the good compressed tar behind a handmade index frame, so that the index is the only
    // part at fault.
    const auto con_flujo = [&](sp::Octetos b) {
        b.insert(b.end(), flujo.begin(), flujo.end());
        return b;
    };
    // 9 << 20 is 9,437,184 bytes of index, above the limit of 8,388,608 (8 << 20) that the message
    // quotes.
    lista.push_back({"sólido, índice de 9 MiB", con_flujo(sp::marco_de(sp::cuerpo_de(sp::Octetos(9 << 20, 0)))),
                     "más de los 8388608 que admite"});
    sp::Octetos danado = sp::cuerpo_de(sp::indice_de(sp::tar_de(buenos).indice));
    // Flipping one bit by XOR is certain to change the byte. It is done before marco_de, so the
    // frame is built around the damaged body.
    danado[danado.size() - 6] ^= 0x40;
    lista.push_back(
        {"sólido, índice dañado", con_flujo(sp::marco_de(danado)), "el índice del paquete sólido está dañado"});
    // Each lie starts from a fresh, consistent tar and index, changes one side and only then packs
    // them.
    const auto mentira = [&](auto cambio) {
        sp::Solido s = sp::tar_de(buenos);
        cambio(s);
        return sp::empaquetar(s);
    };
    lista.push_back({"sólido, otro nombre en el tar", mentira([](sp::Solido& s) {
                         // The tar says "../fuera.txt" while the index shows the harmless
                         // "fuera.txt": a check of the index names alone would pass it.
                         s = sp::tar_de({{"Tendora.exe", {}}, {"../fuera.txt", sp::octetos("x")}});
                         s.indice[1].nombre = "fuera.txt";
                     }),
                     "no es la que el tar tiene en su sitio"});
    lista.push_back({"sólido, CRC malo en la última", mentira([](sp::Solido& s) { s.indice[2].crc32 ^= 1; }),
                     "uninstall.exe no supera la comprobación CRC-32"});
    // Entry 1 is intl/a.dll, whose single byte is still in the tar while the index now says 0.
    lista.push_back({"sólido, tamaño menor en el índice", mentira([](sp::Solido& s) { s.indice[1].tamano = 0; }),
                     "ocupa 1 bytes en el tar"});
    // '2' is the tar type flag for a symbolic link.
    lista.push_back({"sólido, enlace simbólico", solido({primero, {"intl/a.dll", sp::octetos("C:\\fuera.txt"), '2'}}),
                     "de tipo '2'"});
    lista.push_back(
        {"sólido, ventana de 16 MiB",
         sp::empaquetar(sp::tar_de({{"Tendora.exe", sp::Octetos(9 << 20, 7)}}), {.nivel = 1, .ventana_log = 24}),
         "pide una ventana"});
    // One extra tar block of 512 zeros, added after the index was made, so no index entry accounts
    // for it.
    lista.push_back({"sólido, datos tras el tar", mentira([](sp::Solido& s) { s.tar.resize(s.tar.size() + 512, 0); }),
                     "tras su final"});
    return lista;
}

class Hostiles : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so this guard spans the whole test body and
    // is destroyed even when an ASSERT leaves it early.
    banco::GuardiaClave desinstalacion{HKEY_CURRENT_USER, banco::CLAVE_DESINSTALACION};
};

TEST_F(Hostiles, SeRechazanSinEscribirNadaYLaInstalacionBuenaQuedaEntera) {
    const std::string raiz = banco::carpeta_nueva();
    const std::string t = raiz + "\\Tendora";
    const std::wstring real = banco::ruta_setup();
    ASSERT_EQ(banco::ejecutar(L"\"" + real + L"\" /S /D=" + ancho(t)).codigo, 0u);
    // Taken from the parent of the install folder, so that a file escaping through "..\" to just
    // beside it also shows.
    const auto antes = contenido_de(raiz);
    // Two empty maps would compare equal, so the snapshot must be shown to hold something; the
    // Tendora folder itself counts as one entry.
    ASSERT_GE(antes.size(), 3u);
    auto casos = hostiles();
    // Keeps the test from passing with few cases if the list of names ever came back short.
    EXPECT_GE(casos.size(), 50u);
    const auto solidos = hostiles_solidos();
    casos.insert(casos.end(), solidos.begin(), solidos.end());
    for (const Hostil& h : casos) {
        SCOPED_TRACE(h.que);
        const std::wstring exe = instalador_con(h.paquete, h.huella);
        const auto e = banco::ejecutar(L"\"" + exe + L"\" /S /D=" + ancho(t), {}, exe);
        EXPECT_EQ(e.codigo, 1u) << e.salida;
        // An ASSERT here ends the whole test, not just this case: without an error line there is
        // no position to search from.
        const auto error = e.salida.find("\nERROR: ");
        ASSERT_NE(error, std::string::npos) << e.salida;
        // Searched from the error line on, so the same words printed earlier don't count.
        EXPECT_NE(e.salida.find(h.motivo, error), std::string::npos) << e.salida;
        EXPECT_EQ(e.salida.find("Listo."), std::string::npos) << e.salida;
        // Compared after each case rather than once at the end, so that a change is reported under
        // the case that made it.
        EXPECT_EQ(contenido_de(raiz), antes);
    }
    // Absolute targets lie outside `raiz`, where the snapshot can't see them. They must not exist
    // before the run either.
    for (const char* fuera : {"C:\\fuera.txt", "C:\\pruebas-enlaces\\fuera.txt"}) {
        EXPECT_EQ(GetFileAttributesW(ancho(fuera).c_str()), INVALID_FILE_ATTRIBUTES) << fuera;
    }
}

// Links made from the Linux side by the test bench: C:\pruebas-enlaces\instalado holds a
// Tendora.exe, "afuera" -> ..\fuera and "colgante" -> ..\no-existe.
TEST_F(Hostiles, NuncaSeSiguenEnlacesQueSalenDeLaCarpeta) {
    const std::string t = "C:\\pruebas-enlaces\\instalado";
    if (GetFileAttributesW(ancho(t + "\\afuera").c_str()) == INVALID_FILE_ATTRIBUTES) {
        GTEST_SKIP() << "sin los enlaces del banco de pruebas";
    }
    // The link's target is outside the install folder, so it needs a snapshot of its own.
    const auto fuera = contenido_de("C:\\pruebas-enlaces\\fuera");
    // Four ways to meet a link: writing through one, replacing one, and both again with a link
    // whose target doesn't exist.
    for (const char* nombre : {"afuera/x.txt", "afuera", "colgante", "colgante/x.txt"}) {
        SCOPED_TRACE(nombre);
        const std::wstring exe = instalador_con(prueba::construir({archivo("Tendora.exe"), archivo(nombre)}).bytes);
        const auto e = banco::ejecutar(L"\"" + exe + L"\" /S /D=" + ancho(t), {}, exe);
        EXPECT_EQ(e.codigo, 1u) << e.salida;
        EXPECT_NE(e.salida.find("\nERROR: no se pudieron copiar los archivos a " + t + ": la entrada "),
                  std::string::npos)
            << e.salida;
        // The archive's Tendora.exe contains "x": reading that here would mean the harmless first
        // entry was copied before the second was refused.
        EXPECT_EQ(banco::leer_archivo(t + "\\Tendora.exe"), "");
    }
    EXPECT_EQ(contenido_de("C:\\pruebas-enlaces\\fuera"), fuera);
    // Writing through the dangling link could create its missing target, so it must still be
    // absent.
    EXPECT_EQ(GetFileAttributesW(L"C:\\pruebas-enlaces\\no-existe"), INVALID_FILE_ATTRIBUTES);
}

}  // namespace

// A solid payload unpacked into real folders and installed by the real installer: the same
// guarantees as a ZIP's, with one stream decoded through from its first entry to its end.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "banco.hpp"
#include "nombres_hostiles.hpp"
#include "desempaque/desempaque.hpp"
#include "huella/huella.hpp"
#include "inventario/inventario.hpp"
#include "paquete/paquete.hpp"
#include "solido/constructor.hpp"
#include "win/archivo.hpp"
#include "win/recurso.hpp"
#include "win/texto_win.hpp"

using tendora::win::ancho;
using tendora::win::estrecho;
namespace sp = tendora::solido::prueba;

namespace {

std::string texto(const sp::Octetos& o) { return {o.begin(), o.end()}; }

// In tar order: bytewise order of the names.
std::vector<sp::Miembro> aplicacion(const std::string& desinstalador = "desinstalador") {
    return {{"Tendora.exe", sp::contenido_de_prueba(100000)},
            {"intl/fbintl.conf", sp::octetos("conf")},
            {"intl/fbintl.dll", sp::contenido_de_prueba(20000)},
            {"uninstall.exe", sp::octetos(desinstalador)}};
}

bool existe(const std::string& ruta) { return GetFileAttributesW(ancho(ruta).c_str()) != INVALID_FILE_ATTRIBUTES; }

// The preparation's count on a solid payload: the installed files read, the payload hashed and
// the whole stream decoded (what is written and what is passed on the way) each count, so the
// count ends at its total; with nothing to write nothing is decoded, and the total drops it.
TEST(Solido, LaCuentaDeLaPreparacionLlegaASuTotal) {
    const std::string t = banco::carpeta_nueva();
    const sp::Octetos bloque = sp::empaquetar(sp::tar_de(aplicacion()));
    ASSERT_TRUE(tendora::extraer_bloque(bloque, t));
    const tendora::Sha256 huella = tendora::calcular_sha256(bloque).valor();
    std::uint64_t bytes = 0;
    for (const auto& m : aplicacion()) bytes += m.contenido.size();
    for (const bool cambia : {false, true}) {
        SCOPED_TRACE(cambia ? "una entrada en medio cambia" : "nada cambia");
        if (cambia) banco::crear_archivo(t + "\\intl\\fbintl.conf", "viejo");
        const auto paquete = tendora::abrir_bloque(bloque);
        ASSERT_TRUE(paquete);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> cuentas;
        auto preparado = tendora::preparar_paquete(
            paquete.valor(), t, tendora::inventario_en(t), std::span<const std::uint8_t>(huella),
            [&](std::uint64_t hechos, std::uint64_t total) { cuentas.emplace_back(hechos, total); });
        ASSERT_TRUE(preparado) << preparado.fallo().texto_completo();
        EXPECT_EQ(preparado.valor().por_cambiar(), cambia ? 1u : 0u);
        ASSERT_FALSE(cuentas.empty());
        for (std::size_t i = 1; i < cuentas.size(); ++i) {
            EXPECT_GE(cuentas[i].first, cuentas[i - 1].first) << i;
            EXPECT_LE(cuentas[i].second, cuentas[i - 1].second) << i;
        }
        EXPECT_EQ(cuentas.back().second, bytes + bloque.size() + (cambia ? bytes : 0));
        EXPECT_EQ(cuentas.back().first, cuentas.back().second);
    }
}

// Only what differs is written; what comes before and after it in the stream is decoded on the way.
TEST(Solido, SoloSeEscribeLoQueCambio) {
    const std::string t = banco::carpeta_nueva();
    const sp::Octetos bloque = sp::empaquetar(sp::tar_de(aplicacion()));
    auto r = tendora::extraer_bloque(bloque, t);
    ASSERT_TRUE(r) << r.fallo().texto_completo();
    EXPECT_EQ(r.valor(), 4u);
    for (const auto& m : aplicacion()) {
        std::string ruta = m.nombre;
        std::replace(ruta.begin(), ruta.end(), '/', '\\');
        EXPECT_EQ(banco::leer_archivo(t + "\\" + ruta), texto(m.contenido)) << m.nombre;
    }
    banco::crear_archivo(t + "\\intl\\fbintl.conf", "viejo");
    // Held without sharing writes: had it been written, the swap would fail on it.
    tendora::win::ArchivoAbierto retenido(CreateFileW(ancho(t + "\\Tendora.exe").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                      nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(retenido);
    auto preparado = tendora::preparar_bloque(bloque, t);
    ASSERT_TRUE(preparado) << preparado.fallo().texto_completo();
    EXPECT_EQ(preparado.valor().entradas(), 4u);
    EXPECT_EQ(preparado.valor().por_cambiar(), 1u);
    ASSERT_TRUE(preparado.valor().cambiar());
    preparado.valor().confirmar();
    EXPECT_EQ(banco::leer_archivo(t + "\\intl\\fbintl.conf"), "conf");
}

// The tar holds other bytes than the index says for an entry whose installed file matches
// the index: it is not written, yet its check fails the update before anything is swapped.
TEST(Solido, UnDanoEnUnaEntradaQueNoCambiaDejaEnteraLaInstalacionVieja) {
    const std::string t = banco::carpeta_nueva();
    ASSERT_TRUE(tendora::extraer_bloque(sp::empaquetar(sp::tar_de(aplicacion())), t));
    banco::crear_archivo(t + "\\Tendora.exe", "viejo");
    sp::Solido danado = sp::tar_de(aplicacion("desinstaladoX"));
    danado.indice.back().crc32 = tendora::zip::crc32(0, sp::octetos("desinstalador"));
    auto r = tendora::extraer_bloque(sp::empaquetar(danado), t);
    ASSERT_FALSE(r);
    EXPECT_NE(r.fallo().texto_completo().find("uninstall.exe no supera la comprobación CRC-32"), std::string::npos)
        << r.fallo().texto_completo();
    EXPECT_EQ(banco::leer_archivo(t + "\\Tendora.exe"), "viejo");
    EXPECT_EQ(banco::leer_archivo(t + "\\uninstall.exe"), "desinstalador");
}

TEST(Solido, LosNombresHostilesSeRechazanAntesDeEscribirNada) {
    const std::string raiz = banco::carpeta_nueva();
    const std::string t = raiz + "\\dentro";
    for (const auto& nombre : banco::nombres_hostiles()) {
        SCOPED_TRACE(nombre);
        auto r = tendora::extraer_bloque(
            sp::empaquetar(sp::tar_de({{"Tendora.exe", sp::octetos("ok")}, {nombre, sp::octetos("mal")}})), t);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.fallo().texto_corto(), "no se pudieron copiar los archivos a " + t);
        EXPECT_FALSE(existe(t + "\\Tendora.exe"));
    }
    EXPECT_FALSE(existe(raiz + "\\fuera.txt"));
    EXPECT_FALSE(existe("C:\\fuera.txt"));
}

// The installer built with a solid payload installs what the ZIP one does, and a second run
// over it writes nothing.
TEST(Solido, ElInstaladorConPaqueteSolidoInstalaLaCarpetaEmpaquetada) {
    banco::GuardiaClave desinstalacion{HKEY_CURRENT_USER, banco::CLAVE_DESINSTALACION};
    const std::string t = banco::carpeta_nueva() + "\\Tendora";
    const std::wstring exe = banco::ruta_windows(TENDORA_SETUP_SOLIDO_EXE);
    const std::string payload = estrecho(banco::ruta_windows(TENDORA_PAYLOAD_DIR));
    auto e = banco::ejecutar(L"\"" + exe + L"\" /S /D=" + ancho(t), {}, exe);
    ASSERT_EQ(e.codigo, 0u) << e.salida;
    for (const char* nombre : {"Tendora.exe", "uninstall.exe"}) {
        EXPECT_EQ(banco::leer_archivo(t + "\\" + nombre), banco::leer_archivo(payload + "\\" + nombre)) << nombre;
    }
    // Held without sharing writes: a second run that swapped it would fail.
    tendora::win::ArchivoAbierto retenido(CreateFileW(ancho(t + "\\Tendora.exe").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                      nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(retenido);
    e = banco::ejecutar(L"\"" + exe + L"\" /S /D=" + ancho(t), {}, exe);
    EXPECT_EQ(e.codigo, 0u) << e.salida;
    EXPECT_NE(e.salida.find("Listo."), std::string::npos) << e.salida;
}

}  // namespace

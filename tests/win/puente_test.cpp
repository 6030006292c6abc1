// The records between page and installer, and one install told through its events.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "banco.hpp"
#include "constructor.hpp"
#include "desempaque/desempaque.hpp"
#include "huella/huella.hpp"
#include "inventario/inventario.hpp"
#include "paquete/paquete.hpp"
#include "puente.hpp"
#include "win/texto_win.hpp"

using tendora::marco::Evento;
using tendora::marco::Json;
using tendora::win::ancho;
namespace puente = tendora::puente;

namespace {

// An object is read by key, in any order and with unknown keys ignored. A list is read by position
// and needs exactly three elements. A missing field or a wrong type is refused, never replaced
// with a default.
TEST(Puente, ParametrosComoObjetoOComoLista) {
    struct Caso {
        const char* json;
        bool valido;
    };
    // Every valid case encodes the same three values, so one set of checks in the loop serves them
    // all.
    const Caso casos[] = {
        {R"({"carpeta":"C:\\t","crearEscritorio":true,"crearMenu":false})", true},
        {R"({"crearMenu":false,"extra":1,"carpeta":"C:\\t","crearEscritorio":true})", true},
        {R"(["C:\\t", true, false])", true},
        {R"({"carpeta":"C:\\t","crearEscritorio":true})", false},
        {R"({"carpeta":5,"crearEscritorio":true,"crearMenu":false})", false},
        {R"({"carpeta":"C:\\t","crearEscritorio":"sí","crearMenu":false})", false},
        {R"(["C:\\t", true])", false},
        {R"(["C:\\t", true, false, 1])", false},
        {R"("C:\\t")", false},
        {"null", false},
    };
    for (const auto& c : casos) {
        auto leidos = puente::leer_parametros(Json::parse(c.json));
        // Fatal on a mismatch, because std::get below would throw on the other alternative of the
        // variant.
        ASSERT_EQ(std::holds_alternative<puente::ParametrosInstalar>(leidos), c.valido) << c.json;
        if (!c.valido) continue;
        const auto& p = std::get<puente::ParametrosInstalar>(leidos);
        EXPECT_EQ(p.carpeta, "C:\\t");
        EXPECT_TRUE(p.crear_escritorio);
        EXPECT_FALSE(p.crear_menu);
    }
    // The two flags are the opposite of those in the table and differ from each other, so swapping
    // them in the conversion would show.
    const auto a = puente::argumentos_de({"D:\\x", false, true});
    EXPECT_EQ(a.carpeta, "D:\\x");
    EXPECT_EQ(a.crear_escritorio, false);
    EXPECT_EQ(a.crear_menu, true);
    EXPECT_FALSE(a.sin_accesos || a.simulacion || a.silencioso || a.reiniciar);
    EXPECT_TRUE(a.otros.empty());
}

// Whole dumps are compared, so renaming, adding or reordering a key breaks the test, even though a
// JSON reader would not mind the order.
TEST(Puente, LosRegistrosConservanSusClavesYSuOrden) {
    tendora::Informe i;
    i.carpeta = "C:\\t";
    i.acceso_menu = true;
    EXPECT_EQ(puente::informe_json(i).dump(),
              R"({"carpeta":"C:\\t","accesoEscritorio":false,"accesoMenu":true,"webview2":false})");
    // A chain of three failures becomes one message, outermost first, joined with ": ".
    const tendora::Fallo f("no se pudo crear C:\\t", tendora::Fallo("causa", tendora::Fallo("raíz")));
    EXPECT_EQ(puente::error_json(f).dump(), R"({"mensaje":"no se pudo crear C:\\t: causa: raíz"})");
}

// The proposed folder changes in three steps: LOCALAPPDATA while nothing is registered, then the
// registered folder, then a literal text when neither can be used.
TEST(Puente, ElEstadoInicialProponeLaInstalacionAnteriorOElTextoDeReserva) {
    banco::GuardiaClave desinstalacion(HKEY_CURRENT_USER, banco::CLAVE_DESINSTALACION);
    banco::GuardiaClave webview2(HKEY_CURRENT_USER, banco::CLAVE_WEBVIEW2);
    webview2.escribir_texto(L"pv", L"120.0.1.1");
    banco::GuardiaVariable local(L"LOCALAPPDATA", L"C:\\u\\Local");
    EXPECT_EQ(puente::estado_inicial().dump(),
              R"({"carpeta":"C:\\u\\Local\\Tendora","webview2":true,"version":"1.0.0"})");

    const std::string previa = banco::carpeta_nueva();
    banco::crear_archivo(previa + "\\Tendora.exe");
    // The registered path is written between quotes, and the proposal must come back without them.
    // It wins although LOCALAPPDATA is still set.
    desinstalacion.escribir_texto(L"InstallLocation", L"\"" + ancho(previa) + L"\"");
    EXPECT_EQ(puente::estado_inicial()["carpeta"], previa);

    banco::GuardiaVariable sin_local(L"LOCALAPPDATA", std::nullopt);
    // A registered folder that does not exist is ignored. With LOCALAPPDATA gone as well, the
    // variable's name stays unexpanded in the answer.
    desinstalacion.escribir_texto(L"InstallLocation", L"C:\\no\\existe");
    EXPECT_EQ(puente::estado_inicial()["carpeta"], "%LOCALAPPDATA%\\Tendora");
}

const tendora::zip::prueba::Construido& paquete_de_una_entrada() {
    static const auto archivo =
        tendora::zip::prueba::construir({{"Tendora.exe", tendora::zip::prueba::octetos("app")}});
    return archivo;
}

// The progress as sent, then the last event as returned.
std::vector<Evento> instalar_con_eventos(const puente::ParametrosInstalar& p,
                                         const tendora::zip::prueba::Construido& archivo = paquete_de_una_entrada()) {
    auto etapas = tendora::etapas_reales();
    etapas.abrir_paquete = [&archivo] { return tendora::abrir_bloque(archivo.bytes); };
    etapas.preparar_paquete = [&archivo](const tendora::Paquete& paquete, std::string_view carpeta,
                                         const tendora::InventarioHallado& anterior, const tendora::Cuenta& cuenta) {
        return tendora::preparar_paquete(paquete, carpeta, anterior, tendora::calcular_sha256(archivo.bytes).valor(),
                                         cuenta);
    };
    std::vector<Evento> eventos;
    auto ultimo = puente::instalar_y_avisar(
        p,
        [&](std::string_view nombre, const Json& carga) {
            eventos.push_back({std::string(nombre), carga});
            return true;
        },
        etapas);
    eventos.push_back(std::move(ultimo));
    return eventos;
}

TEST(Puente, UnaInstalacionSeCuentaConSusEventos) {
    banco::GuardiaClave desinstalacion(HKEY_CURRENT_USER, banco::CLAVE_DESINSTALACION);
    banco::GuardiaVariable tmp(L"TMP", ancho(banco::carpeta_nueva()));
    const std::string t = banco::carpeta_nueva() + "\\t";
    auto eventos = instalar_con_eventos({t, false, false});
    std::vector<std::string> vistos;
    for (const auto& e : eventos) {
        if (e.nombre != "avance") vistos.push_back(e.nombre == "progreso" ? e.carga.get<std::string>() : e.nombre);
    }
    EXPECT_EQ(vistos, (std::vector<std::string>{"Cerrando Tendora…", "Copiando archivos…", "Registrando en Windows…",
                                                "Casi listo…", "listo"}));
    EXPECT_EQ(eventos.back().carga["carpeta"], t);
    EXPECT_EQ(eventos.back().carga["accesoEscritorio"], false);
    EXPECT_EQ(eventos.back().carga["accesoMenu"], false);

    // Refused by the folder rules: no progress, one "error" with the whole message.
    eventos = instalar_con_eventos({"C:\\Program Files\\Tendora", true, true});
    ASSERT_EQ(eventos.size(), 1u);
    EXPECT_EQ(eventos[0].nombre, "error");
    EXPECT_EQ(eventos[0].carga["mensaje"].get<std::string>().rfind(
                  "no se puede instalar dentro de \"Archivos de programa\"", 0),
              0u);

    // Over a newer version: refused before any progress, with the message the silent run logs.
    const std::string nueva = banco::carpeta_nueva() + "\\t";
    CreateDirectoryW(ancho(nueva).c_str(), nullptr);
    banco::crear_archivo(nueva + "\\Tendora.exe", "app");
    banco::crear_archivo(nueva + "\\.tendora-inventario",
                         tendora::escribir_inventario({"3.1", {{"Tendora.exe", false, 3, 0x1234}}}));
    eventos = instalar_con_eventos({nueva, false, false});
    ASSERT_EQ(eventos.size(), 1u);
    EXPECT_EQ(eventos[0].nombre, "error");
    EXPECT_EQ(
        eventos[0].carga["mensaje"].get<std::string>().rfind(
            "en " + nueva + " ya está instalada la versión 3.1 de Tendora, más nueva que la de este instalador", 0),
        0u)
        << eventos[0].carga.dump();
    EXPECT_EQ(banco::leer_archivo(nueva + "\\Tendora.exe"), "app");
}

// Between two stage texts the bar moves on by the work done: each "avance" above the last
// point the bar reached, short of the next stage's, in the stretch of the long work. The stage
// texts are what they always were.
TEST(Puente, LaBarraAvanzaEntreLosPasosEnOrdenYSinVolverAtras) {
    using tendora::zip::prueba::contenido_de_prueba;
    banco::GuardiaClave desinstalacion(HKEY_CURRENT_USER, banco::CLAVE_DESINSTALACION);
    banco::GuardiaVariable tmp(L"TMP", ancho(banco::carpeta_nueva()));
    std::vector<tendora::zip::prueba::EntradaNueva> entradas{{"Tendora.exe", contenido_de_prueba(300'000)}};
    for (int i = 0; i < 40; ++i) {
        // At the top: a new folder would move in whole, by one rename.
        entradas.push_back(
            {"m" + std::to_string(i) + ".dll", contenido_de_prueba(1'000 + 7'919 * static_cast<std::size_t>(i))});
    }
    const auto archivo = tendora::zip::prueba::construir(entradas);
    const std::string t = banco::carpeta_nueva() + "\\t";

    struct Tramo {
        const char* despues;  // the stage text before it; none at the start
        int desde;
        int hasta;
    };
    // The page's points around the two stretches of long work.
    const Tramo tramos[] = {{nullptr, 0, 15}, {"Copiando archivos…", 50, 75}};
    for (const bool primera : {true, false}) {
        const auto eventos = instalar_con_eventos({t, false, false}, archivo);
        ASSERT_EQ(eventos.back().nombre, "listo") << eventos.back().carga.dump();
        std::vector<std::string> pasos;
        std::vector<int> avisos_por_tramo(std::size(tramos), 0);
        int ultimo_preparando = 0;
        const Tramo* tramo = &tramos[0];
        int barra = 0;
        for (const auto& e : eventos) {
            if (e.nombre == "progreso") {
                pasos.push_back(e.carga.get<std::string>());
                tramo = nullptr;
                for (const Tramo& siguiente : tramos) {
                    if (siguiente.despues && pasos.back() == siguiente.despues) tramo = &siguiente;
                }
                barra = tramo ? tramo->desde : 0;
                continue;
            }
            if (e.nombre != "avance") continue;
            const std::string visto = e.carga.dump() + " tras " + (pasos.empty() ? "nada" : pasos.back());
            ASSERT_NE(tramo, nullptr) << visto << ": ningún trabajo largo lleva la barra aquí";
            const int porcentaje = e.carga.at("porcentaje").get<int>();
            EXPECT_GT(porcentaje, barra) << visto;
            EXPECT_LT(porcentaje, tramo->hasta) << visto;
            barra = porcentaje;
            ++avisos_por_tramo[static_cast<std::size_t>(tramo - tramos)];
            if (tramo == &tramos[0]) ultimo_preparando = porcentaje;
        }
        EXPECT_EQ(pasos, (std::vector<std::string>{"Cerrando Tendora…", "Copiando archivos…", "Registrando en Windows…",
                                                   "Casi listo…"}));
        // 41 files: the preparation hashes the payload and decodes them all, or, the second
        // time, reads every installed file and hashes; the bar moves by both, and comes to the
        // end of its stretch only when every byte of work it planned was done or dropped.
        EXPECT_GE(avisos_por_tramo[0], 5);
        EXPECT_EQ(ultimo_preparando, 14);
        if (primera) {
            // The swap moves each in.
            EXPECT_GE(avisos_por_tramo[1], 5);
        } else {
            // The same files again: nothing to move, and the bar waits for the texts.
            EXPECT_EQ(avisos_por_tramo[1], 0);
        }
    }
}

}  // namespace

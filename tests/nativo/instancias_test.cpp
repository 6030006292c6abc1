/*
 * Decides which running processes are copies of the app and checks how they are closed and waited
 * for, without touching a real process. The name check is tested by itself; the rest runs on a
 * simulated system whose callbacks are handed over as a SistemaProcesos. Those callbacks point
 * back into the simulator, which must therefore stay in place while they are in use. Time is a
 * counter in the simulator, so a wait of ten seconds costs nothing and can be compared exactly.
 * Tests make the call first and then read the clock and the list of attempts it left behind.
 */
#include "instancias/instancias.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tendora {
namespace {

using namespace std::literals;
using std::chrono::milliseconds;

TEST(EjecutableDeLaApp, SoloElNombreExactoSinDistinguirMayusculasAscii) {
    struct Caso {
        std::u16string nombre;
        bool coincide;
    };
    // "Tendora.exe" has 11 characters, so these 249 NULs fill the name up to 260.
    const std::u16string relleno(260 - 11, u'\0');
    // The names with a NUL inside need the `s` suffix; from a plain literal the string would end
    // at that NUL and the case would test nothing. The literals with \x0E are split because the
    // "e" that follows is a hexadecimal digit and would be taken into the escape.
    const Caso casos[] = {
        {u"Tendora.exe", true},
        {u"TENDORA.EXE", true},
        {u"tendora.exe", true},
        {u"tEnDoRa.ExE", true},
        // The listed name ends at its first NUL.
        {u"Tendora.exe" + relleno, true},
        {u"Tendora.exe\0basura"s, true},
        {u"\0Tendora.exe"s, false},
        {u"", false},
        {u"Tendora.exe.bak", false},
        {u"Tendora", false},
        {u"Tendora.ex", false},
        {u"Tendora.exe ", false},
        {u" Tendora.exe", false},
        {u"Tendora_exe", false},
        // Only A-Z fold: 0x0E would equal '.' under a careless "| 0x20".
        {u"Tendora\x0E"
         u"exe",
         false},
        {u"TENDORA\x0E"
         u"EXE",
         false},
        {u"T\u00E9ndora.exe", false},
        {u"\uFF34endora.exe", false},
        {std::u16string{0xD800} + u"endora.exe", false},
    };
    for (std::size_t i = 0; i < std::size(casos); ++i) {
        EXPECT_EQ(es_ejecutable_de_la_app(casos[i].nombre), casos[i].coincide) << "caso " << i;
    }
}

// A listed process with this id is the caller itself: it must be neither terminated nor waited
// for.
constexpr std::uint32_t ID_PROPIO = 100;

// The install folder is C:\Tendora; the real judgement is the rules' (Windows tests).
bool en_la_carpeta(std::string_view imagen) { return imagen.starts_with("C:\\Tendora\\"); }

// A process as the simulated system plays it.
struct Copia {
    std::uint32_t id = 0;
    std::u16string nombre = u"Tendora.exe";
    std::optional<std::string> imagen = "C:\\Tendora\\Tendora.exe";  // nothing: it cannot be asked
    // When false, a request to terminate is noted and refused, and the process goes on until its
    // own time, if it has one.
    bool se_deja_terminar = true;
    milliseconds sale_sola = milliseconds::max();  // when it ends by itself
};

// The system on a virtual clock that only sleeping (and terminating, when slow) moves.
class Simulado {
public:
    Simulado(std::vector<Copia> copias, milliseconds demora_al_terminar)
        : copias_(std::move(copias)), demora_al_terminar_(demora_al_terminar) {}

    // The `imagen` callback uses what the search finds without checking it, so it may be asked
    // only about ids that came from `listar`. Sleeping just adds the pause to the clock.
    SistemaProcesos sistema() {
        return {
            .id_propio = ID_PROPIO,
            .listar = [this] { return listar(); },
            .imagen = [this](std::uint32_t id) { return buscar(id)->imagen; },
            .terminar = [this](std::uint32_t id) { return terminar(id); },
            .presente = [this](std::uint32_t id) { return presente(id); },
            .dormir = [this](milliseconds pausa) { reloj += pausa; },
            .ahora = [this] { return std::chrono::steady_clock::time_point(reloj); },
        };
    }

    milliseconds reloj{0};
    std::vector<std::uint32_t> intentos;  // ids asked to terminate, in order

private:
    // Lists every copy, even one whose time has already passed. That is how a case shows a process
    // that was in the list but is gone when its turn comes.
    std::vector<ProcesoListado> listar() const {
        std::vector<ProcesoListado> lista;
        for (const Copia& c : copias_) lista.push_back({c.id, c.nombre});
        return lista;
    }
    // True only when this very call ended the process, which is what the count of closed copies
    // relies on.
    bool terminar(std::uint32_t id) {
        intentos.push_back(id);
        // The clock moves before the outcome is decided, so a process may also leave by itself
        // during a slow call.
        reloj += demora_al_terminar_;
        Copia* c = buscar(id);
        if (c == nullptr || !c->se_deja_terminar || reloj >= c->sale_sola) return false;
        // Leaving "now" makes `presente` false at this same instant, since it asks for a clock
        // strictly before the exit time; hence the cases that close everything without a pause.
        c->sale_sola = reloj;
        return true;
    }
    bool presente(std::uint32_t id) {
        const Copia* c = buscar(id);
        return c != nullptr && reloj < c->sale_sola;
    }
    // The pointer goes into the vector, which does not change size after construction, so it stays
    // valid.
    Copia* buscar(std::uint32_t id) {
        for (Copia& c : copias_) {
            if (c.id == id) return &c;
        }
        return nullptr;
    }

    std::vector<Copia> copias_;
    milliseconds demora_al_terminar_;
};

TEST(CerrarInstancias, TerminaCuentaYEsperaATodasLasCopias) {
    struct Caso {
        const char* que;
        std::vector<Copia> copias;
        std::uint64_t cerradas;
        milliseconds tarda;
        std::vector<std::uint32_t> intentos;
        milliseconds demora_al_terminar = 0ms;
    };
    // The times show the pauses: a copy that leaves at 450 ms is noticed at 500, and one that
    // leaves at 250 is noticed at 300, as with looks every 100 ms. The deadline is 10 s and starts
    // once the terminating is over, so a call that takes 3 s gives 13,000 ms in all. A copy that
    // refuses is in the attempts but not in the count; one from another folder, or of unknown
    // image, is in neither.
    const Caso casos[] = {
        {"sin lista de procesos no hay pausa", {}, 0, 0ms, {}},
        {"ningún nombre coincide: no hay pausa",
         {{.id = 7, .nombre = u"Tendora.exe.bak"}, {.id = 8, .nombre = u"Tendora"}, {.id = 9, .nombre = u"setup.exe"}},
         0,
         0ms,
         {}},
        {"el propio proceso se salta y no se espera", {{.id = ID_PROPIO}}, 0, 0ms, {}},
        {"dos copias que salen al terminarlas: sin pausa",
         {{.id = 7}, {.id = 8, .nombre = u"TENDORA.EXE"}},
         2,
         0ms,
         {7, 8}},
        {"la propia entre otras", {{.id = 7}, {.id = ID_PROPIO}, {.id = 9}}, 2, 0ms, {7, 9}},
        {"una copia que no se deja abrir agota el plazo", {{.id = 7, .se_deja_terminar = false}}, 0, 10'000ms, {7}},
        {"la que se niega también se espera hasta que sale",
         {{.id = 7, .se_deja_terminar = false, .sale_sola = 450ms}},
         0,
         500ms,
         {7}},
        {"la que ya salió antes de terminarla no cuenta", {{.id = 7, .sale_sola = 0ms}}, 0, 0ms, {7}},
        {"se espera a la última de la lista",
         {{.id = 7}, {.id = 8, .se_deja_terminar = false, .sale_sola = 250ms}},
         1,
         300ms,
         {7, 8}},
        {"el plazo empieza después de terminar", {{.id = 7, .se_deja_terminar = false}}, 0, 13'000ms, {7}, 3s},
        {"una copia de otra carpeta sigue, no cuenta y no se espera",
         {{.id = 7, .imagen = "C:\\Otra\\Tendora.exe"}, {.id = 8, .imagen = "C:\\Tendora2\\Tendora.exe"}},
         0,
         0ms,
         {}},
        {"una copia cuya imagen no se puede saber se deja", {{.id = 7, .imagen = std::nullopt}}, 0, 0ms, {}},
        {"solo la de la carpeta, entre otras",
         {{.id = 7, .imagen = "D:\\Tendora\\Tendora.exe"}, {.id = 8}, {.id = 9, .imagen = std::nullopt}},
         1,
         0ms,
         {8}},
    };
    for (const Caso& c : casos) {
        // A new simulator for each case, so the clock starts at zero and the attempts are empty.
        Simulado simulado(c.copias, c.demora_al_terminar);
        EXPECT_EQ(cerrar_instancias(simulado.sistema(), en_la_carpeta), c.cerradas) << c.que;
        EXPECT_EQ(simulado.reloj, c.tarda) << c.que;
        EXPECT_EQ(simulado.intentos, c.intentos) << c.que;
    }
}

// What is named when the files cannot be replaced: only copies still running, never the caller.
TEST(CopiasEnMarcha, SoloLasQueSiguen) {
    // One process for each reason to be left out: 8 has already gone, 100 is the caller, 9 has
    // another name and 11 runs from another folder. 7 stays because it is running, whether or not
    // it can be terminated, and 10 because case does not matter.
    Simulado simulado({{.id = 7, .se_deja_terminar = false},
                       {.id = 8, .sale_sola = 0ms},
                       {.id = ID_PROPIO},
                       {.id = 9, .nombre = u"otro.exe"},
                       {.id = 10, .nombre = u"tendora.EXE"},
                       {.id = 11, .imagen = "C:\\Otra\\Tendora.exe"}},
                      0ms);
    EXPECT_EQ(copias_en_marcha(simulado.sistema(), en_la_carpeta), (std::vector<std::uint32_t>{7, 10}));
    EXPECT_TRUE(simulado.intentos.empty()) << "only looked at, never terminated";
}

}  // namespace
}  // namespace tendora

/*
 * Finds copies of the application running from a given folder, terminates them and waits for them
 * to go. The system is reached through SistemaProcesos and the folder test is passed in, so the
 * logic here holds no platform code. Closing and listing share one filter: not the caller, a
 * matching name, then an image in the folder.
 */
#include "instancias/instancias.hpp"

#include <algorithm>

#include "producto/producto.hpp"
#include "texto/texto.hpp"

namespace tendora {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t MAX_UNIDADES_NOMBRE = 260;  // szExeFile holds MAX_PATH units
constexpr std::chrono::seconds PLAZO_ESPERA = 10s;
constexpr std::chrono::milliseconds PAUSA_ENTRE_PASADAS = 100ms;

// The name is asked first: only a match costs the question about its image.
std::vector<std::uint32_t> copias_ajenas(const SistemaProcesos& sistema, const EnLaCarpeta& en_la_carpeta) {
    std::vector<std::uint32_t> ids;
    for (const ProcesoListado& p : sistema.listar()) {
        if (p.id == sistema.id_propio || !es_ejecutable_de_la_app(p.nombre)) continue;
        const auto imagen = sistema.imagen(p.id);
        // A process whose image cannot be asked is left out, so it is neither terminated nor
        // waited for.
        if (imagen && en_la_carpeta(*imagen)) ids.push_back(p.id);
    }
    return ids;
}

std::uint64_t terminar_todas(const SistemaProcesos& sistema, const std::vector<std::uint32_t>& ids) {
    return static_cast<std::uint64_t>(
        std::count_if(ids.begin(), ids.end(), [&](std::uint32_t id) { return sistema.terminar(id); }));
}

// Every listed copy counts, also those that could not be terminated: any of them may
// still hold the application's files.
void esperar_que_salgan(const SistemaProcesos& sistema, const std::vector<std::uint32_t>& ids) {
    const auto limite = sistema.ahora() + PLAZO_ESPERA;
    // A copy that stays ends the wait at the deadline without an error, and the count returned is
    // the same.
    while (sistema.ahora() < limite &&
           std::any_of(ids.begin(), ids.end(), [&](std::uint32_t id) { return sistema.presente(id); })) {
        sistema.dormir(PAUSA_ENTRE_PASADAS);
    }
}

}  // namespace

bool es_ejecutable_de_la_app(std::u16string_view nombre) {
    // Without a NUL, find gives npos and the minimum falls to the size or the limit;
    // "Tendora.exe", a NUL and more is cut to 11 units.
    nombre = nombre.substr(0, std::min({nombre.find(u'\0'), nombre.size(), MAX_UNIDADES_NOMBRE}));
    const std::string utf8 = a_utf8(nombre);
    return utf8.size() == EJECUTABLE_APP.size() && mayusculas_ascii(utf8) == mayusculas_ascii(EJECUTABLE_APP);
}

std::vector<std::uint32_t> copias_en_marcha(const SistemaProcesos& sistema, const EnLaCarpeta& en_la_carpeta) {
    std::vector<std::uint32_t> ids = copias_ajenas(sistema, en_la_carpeta);
    // A listed process may have ended since the list was taken.
    std::erase_if(ids, [&](std::uint32_t id) { return !sistema.presente(id); });
    return ids;
}

std::uint64_t cerrar_instancias(const SistemaProcesos& sistema, const EnLaCarpeta& en_la_carpeta) {
    const std::vector<std::uint32_t> ids = copias_ajenas(sistema, en_la_carpeta);
    if (ids.empty()) return 0;
    const std::uint64_t terminadas = terminar_todas(sistema, ids);
    esperar_que_salgan(sistema, ids);
    return terminadas;
}

}  // namespace tendora

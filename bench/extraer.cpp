// extraer ARCHIVO CARPETA
//
// Unpacks a payload archive (a ZIP or a solid payload) below CARPETA the way the installer
// does, natively, so that it can be timed: the reader opens and checks the archive, every
// name is judged, folders on the way are created (an existing one must not lead outside
// CARPETA), and each entry is decoded through the reader's 64 KiB buffer into a buffered
// writer; a solid payload's stream is decoded once, from its first entry to its end.
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "escritura.hpp"
#include "solido/solido.hpp"
#include "zip/nombre.hpp"
#include "zip/zip.hpp"

namespace {

using namespace tendora;

// The canonical form of `ruta`, which exists.
std::string canonica(const std::string& ruta) {
    char resuelta[PATH_MAX];
    if (::realpath(ruta.c_str(), resuelta) == nullptr) banco::morir_sistema("no se pudo resolver " + ruta);
    return resuelta;
}

void crear_carpeta(const std::string& ruta) {
    if (::mkdir(ruta.c_str(), 0755) != 0 && errno != EEXIST) banco::morir_sistema("no se pudo crear " + ruta);
}

// Creates CARPETA and its missing parents.
void crear_carpeta_y_padres(const std::string& ruta) {
    for (std::size_t corte = ruta.find('/', 1); corte != std::string::npos; corte = ruta.find('/', corte + 1)) {
        crear_carpeta(ruta.substr(0, corte));
    }
    crear_carpeta(ruta);
}

// Something already at `ruta` may be a link: it must lead back inside `base`.
bool existe_dentro(const std::string& ruta, const std::string& base) {
    struct stat st {};
    if (::stat(ruta.c_str(), &st) != 0) return false;
    const std::string destino = canonica(ruta);
    if (destino.compare(0, base.size(), base) != 0 || (destino.size() > base.size() && destino[base.size()] != '/')) {
        banco::morir(ruta + " pasa por un enlace que sale de la carpeta (" + destino + ")");
    }
    return true;
}

// Where an entry goes below `base`, its folders made; empty for a folder entry.
std::string destino_de(const std::string& nombre, const std::string& base) {
    auto juicio = zip::juzgar_nombre(nombre);
    if (!juicio) banco::morir(juicio.fallo().texto_completo());
    const auto& componentes = juicio.valor().componentes;
    const std::size_t carpetas = juicio.valor().carpeta ? componentes.size() : componentes.size() - 1;
    std::string ruta = base;
    for (std::size_t i = 0; i < carpetas; ++i) {
        ruta += '/' + componentes[i];
        if (!existe_dentro(ruta, base)) crear_carpeta(ruta);
    }
    if (juicio.valor().carpeta) return {};
    ruta += '/' + componentes.back();
    existe_dentro(ruta, base);
    return ruta;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) banco::morir("uso: extraer ARCHIVO CARPETA");
    const banco::Mapa mapa(argv[1]);
    crear_carpeta_y_padres(argv[2]);
    const std::string base = canonica(argv[2]);
    banco::Escritor escritor;
    const zip::Sumidero sumidero = [&](std::span<const std::uint8_t> bloque) -> Resultado<> {
        escritor.poner(bloque);
        return {};
    };

    if (solido::es_solido(mapa.bytes())) {
        auto archivo = solido::abrir(mapa.bytes());
        if (!archivo) banco::morir(archivo.fallo().texto_completo());
        solido::Lector lector(archivo.valor());
        for (std::size_t i = 0; i < archivo.valor().entradas.size(); ++i) {
            escritor.abrir(destino_de(archivo.valor().entradas[i].nombre, base));
            if (auto r = lector.extraer(i, sumidero); !r) banco::morir(r.fallo().texto_completo());
            escritor.cerrar();
        }
        if (auto r = lector.terminar(); !r) banco::morir(r.fallo().texto_completo());
        return 0;
    }
    auto archivo = zip::abrir(mapa.bytes());
    if (!archivo) banco::morir(archivo.fallo().texto_completo());
    for (const zip::Entrada& e : archivo.valor().entradas) {
        const std::string ruta = destino_de(e.nombre, base);
        if (ruta.empty()) continue;
        escritor.abrir(ruta);
        if (auto r = zip::extraer(archivo.valor(), e, sumidero); !r) banco::morir(r.fallo().texto_completo());
        escritor.cerrar();
    }
    return 0;
}

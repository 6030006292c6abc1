#include "cambio/diario.hpp"

#include <algorithm>
#include <span>

#include "inventario/inventario.hpp"
#include "texto/texto.hpp"
#include "zip/nombre.hpp"
#include "zip/zip.hpp"

namespace tendora {
namespace {

constexpr std::string_view CABECERA = "tendora-diario 4 ";
constexpr std::string_view CABECERA_3 = "tendora-diario 3 ";
constexpr std::string_view CABECERA_2 = "tendora-diario 2 ";
constexpr std::string_view CABECERA_1 = "tendora-diario 1\n";
constexpr std::string_view MARCA_CARPETA = "/";
constexpr std::string_view MARCA_DENTRO = "+";
constexpr std::string_view MARCA_QUITADO = "-";
constexpr std::string_view FIN_1 = "fin\n";

// A name the unpacking gives: ".tendora-<process>-<index>" and the suffix.
bool es_nombre_propio(std::string_view nombre, std::string_view sufijo) {
    constexpr std::string_view PREFIJO = ".tendora-";
    if (!nombre.starts_with(PREFIJO) || !nombre.ends_with(sufijo)) return false;
    const auto partes = partir_en(nombre.substr(PREFIJO.size(), nombre.size() - PREFIJO.size() - sufijo.size()), '-');
    return partes.size() == 2 && leer_numero<std::uint32_t>(partes[0], 10) && leer_numero<std::uint64_t>(partes[1], 10);
}

// A place the archive's own names could give, or the record of what is installed: the
// repair acts on nothing else.
bool es_relativa_valida(std::string_view relativa) {
    if (relativa == NOMBRE_INVENTARIO) return true;
    std::string nombre(relativa);
    std::replace(nombre.begin(), nombre.end(), '\\', '/');
    auto ruta = zip::juzgar_nombre(nombre);
    return ruta && !ruta.valor().carpeta && nombre.find("//") == std::string::npos;
}

// A file's line: size, CRC-32, place, temporary name, set-aside name (maybe empty) and, in
// the third form, a last "/" when what it sets aside is a folder.
std::optional<Movimiento> leer_archivo(const std::vector<std::string_view>& campos, bool con_clases) {
    const bool sobre_carpeta = con_clases && campos.size() == 6 && campos[5] == MARCA_CARPETA;
    if ((campos.size() != 5 && !sobre_carpeta) || !es_relativa_valida(campos[2]) ||
        !es_nombre_propio(campos[3], ".nuevo") || (!campos[4].empty() && !es_nombre_propio(campos[4], ".viejo")) ||
        (sobre_carpeta && campos[4].empty())) {
        return std::nullopt;
    }
    const auto tamano = leer_numero<std::uint64_t>(campos[0], 10);
    const auto crc = leer_numero<std::uint32_t>(campos[1], 16);
    if (!tamano || !crc) return std::nullopt;
    Movimiento m{std::string(campos[2]), std::string(campos[3]), std::nullopt, *tamano, *crc};
    if (!campos[4].empty()) m.viejo = std::string(campos[4]);
    if (sobre_carpeta) m.vieja = Clase::Carpeta;
    return m;
}

// A folder's line: "/", place, temporary name, set-aside name (maybe empty); then a line
// "+", size, CRC-32 and name below it for each of its files.
std::optional<Movimiento> leer_carpeta(const std::vector<std::string_view>& campos) {
    if (campos.size() != 4 || !es_relativa_valida(campos[1]) || !es_nombre_propio(campos[2], ".nuevo") ||
        (!campos[3].empty() && !es_nombre_propio(campos[3], ".viejo"))) {
        return std::nullopt;
    }
    Movimiento m{std::string(campos[1]), std::string(campos[2])};
    if (!campos[3].empty()) m.viejo = std::string(campos[3]);
    m.nueva = Clase::Carpeta;
    return m;
}

// A removal's line: "-", place, set-aside name.
std::optional<Movimiento> leer_quitado(const std::vector<std::string_view>& campos) {
    if (campos.size() != 3 || !es_relativa_valida(campos[1]) || !es_nombre_propio(campos[2], ".viejo")) {
        return std::nullopt;
    }
    return Movimiento{std::string(campos[1]), {}, std::string(campos[2])};
}

std::optional<ArchivoDentro> leer_dentro(const std::vector<std::string_view>& campos) {
    if (campos.size() != 4 || !es_relativa_valida(campos[3])) return std::nullopt;
    const auto tamano = leer_numero<std::uint64_t>(campos[1], 10);
    const auto crc = leer_numero<std::uint32_t>(campos[2], 16);
    if (!tamano || !crc) return std::nullopt;
    return ArchivoDentro{std::string(campos[3]), *tamano, *crc};
}

// Lines, each ended by a line feed. Folders that move in whole come in the third form and
// after, removals in the fourth.
std::optional<std::vector<Movimiento>> leer_lineas(std::string_view cuerpo, bool con_clases, bool con_quitados) {
    if (!cuerpo.empty() && cuerpo.back() != '\n') return std::nullopt;
    std::vector<Movimiento> movimientos;
    if (cuerpo.empty()) return movimientos;
    cuerpo.remove_suffix(1);
    for (std::string_view linea : partir_en(cuerpo, '\n')) {
        const auto campos = partir_en(linea, '\t');
        if (con_clases && campos[0] == MARCA_DENTRO) {
            if (movimientos.empty() || movimientos.back().nueva != Clase::Carpeta) return std::nullopt;
            auto d = leer_dentro(campos);
            if (!d) return std::nullopt;
            movimientos.back().dentro.push_back(std::move(*d));
            continue;
        }
        auto m = con_quitados && campos[0] == MARCA_QUITADO ? leer_quitado(campos)
                 : con_clases && campos[0] == MARCA_CARPETA ? leer_carpeta(campos)
                                                            : leer_archivo(campos, con_clases);
        if (!m) return std::nullopt;
        movimientos.push_back(std::move(*m));
    }
    return movimientos;
}

LecturaDiario cortado() { return {EstadoDiario::Cortado, {}}; }
LecturaDiario danado() { return {EstadoDiario::Danado, {}}; }

LecturaDiario leer_primera_forma(std::string_view texto) {
    texto.remove_prefix(CABECERA_1.size());
    if (!texto.ends_with(FIN_1)) return cortado();
    texto.remove_suffix(FIN_1.size());
    auto movimientos = leer_lineas(texto, false, false);
    if (!movimientos) return danado();
    return {EstadoDiario::Entero, std::move(*movimientos)};
}

// The journal's lines after the first, handed to `poner` piece by piece.
template <class Poner>
void cuerpo_de(const std::vector<Movimiento>& movimientos, Poner&& poner) {
    const auto campo = [&](std::string_view texto) {
        poner("\t");
        poner(texto);
    };
    for (const Movimiento& m : movimientos) {
        const std::string_view viejo = m.viejo ? std::string_view(*m.viejo) : std::string_view();
        if (m.es_quitado()) {
            poner(MARCA_QUITADO);
            campo(m.relativa);
            campo(viejo);
        } else if (m.nueva == Clase::Carpeta) {
            poner(MARCA_CARPETA);
            campo(m.relativa);
            campo(m.nuevo);
            campo(viejo);
            for (const ArchivoDentro& d : m.dentro) {
                poner("\n");
                poner(MARCA_DENTRO);
                campo(std::to_string(d.tamano));
                campo(en_hexadecimal(d.crc32));
                campo(d.relativa);
            }
        } else {
            poner(std::to_string(m.tamano));
            campo(en_hexadecimal(m.crc32));
            campo(m.relativa);
            campo(m.nuevo);
            campo(viejo);
            if (m.vieja == Clase::Carpeta) campo(MARCA_CARPETA);
        }
        poner("\n");
    }
}

}  // namespace

std::uint32_t crc32_diario(std::string_view texto) noexcept {
    return zip::crc32(0, std::span(reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()));
}

std::string escribir_diario(const std::vector<Movimiento>& movimientos) {
    // Measured, then written once with room for the first line, which goes in front in place:
    // the text has a line for every file of the swap, and a copy of it would stand beside it.
    std::size_t largo = 0;
    cuerpo_de(movimientos, [&](std::string_view parte) { largo += parte.size(); });
    std::string texto;
    texto.reserve(CABECERA.size() + 32 + largo);
    cuerpo_de(movimientos, [&](std::string_view parte) { texto += parte; });
    texto.insert(0, std::string(CABECERA) + std::to_string(largo) + " " + en_hexadecimal(crc32_diario(texto)) + "\n");
    return texto;
}

LecturaDiario leer_diario(std::string_view texto) {
    // Data that never reached the disk reads back as zeros.
    if (texto.find('\0') != std::string_view::npos) return cortado();
    if (texto.starts_with(CABECERA_1)) return leer_primera_forma(texto);
    const std::size_t fin_cabecera = texto.find('\n');
    if (fin_cabecera == std::string_view::npos) {
        // The first line unfinished: what there is must be its beginning.
        const std::string_view hecho = texto.substr(0, CABECERA.size());
        return CABECERA.starts_with(hecho) || CABECERA_3.starts_with(hecho) || CABECERA_2.starts_with(hecho) ||
                       CABECERA_1.starts_with(hecho)
                   ? cortado()
                   : danado();
    }
    std::string_view cabecera = texto.substr(0, fin_cabecera);
    const std::string_view cuerpo = texto.substr(fin_cabecera + 1);
    const bool con_quitados = cabecera.starts_with(CABECERA);
    const bool con_clases = con_quitados || cabecera.starts_with(CABECERA_3);
    if (!con_clases && !cabecera.starts_with(CABECERA_2)) return danado();
    cabecera.remove_prefix(CABECERA.size());
    const auto campos = partir_en(cabecera, ' ');
    if (campos.size() != 2) return danado();
    const auto largo = leer_numero<std::uint64_t>(campos[0], 10);
    const auto crc = leer_numero<std::uint32_t>(campos[1], 16);
    if (!largo || !crc) return danado();
    if (cuerpo.size() < *largo) return cortado();
    if (cuerpo.size() > *largo || crc32_diario(cuerpo) != *crc) return danado();
    auto movimientos = leer_lineas(cuerpo, con_clases, con_quitados);
    if (!movimientos) return danado();
    return {EstadoDiario::Entero, std::move(*movimientos)};
}

}  // namespace tendora

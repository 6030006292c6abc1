#include "inventario/inventario.hpp"

#include <algorithm>
#include <set>

#include "texto/texto.hpp"
#include "version/version.hpp"
#include "zip/zip.hpp"

namespace tendora {
namespace {

constexpr std::string_view CABECERA = "tendora-inventario 1\n";
constexpr std::string_view VERSION = "version\t";
constexpr std::string_view FIN = "fin\t";
constexpr std::string_view MARCA_CARPETA = "/";

std::uint32_t crc_de(std::string_view texto) {
    return zip::crc32(0, std::span(reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()));
}

std::string unidos(const std::vector<std::string>& componentes, std::size_t cuantos, char separador) {
    std::string texto;
    for (std::size_t i = 0; i < cuantos; ++i) texto += (i > 0 ? std::string(1, separador) : "") + componentes[i];
    return texto;
}

// How Windows finds a path here: ASCII letters folded, as the archive's judgement compares.
std::string clave_de(std::string_view relativa) { return mayusculas_ascii(relativa); }

std::optional<EntradaInventario> leer_linea(std::string_view linea) {
    const auto campos = partir_en(linea, '\t');
    if (campos.size() == 2 && campos[0] == MARCA_CARPETA) return EntradaInventario{std::string(campos[1]), true};
    if (campos.size() != 3) return std::nullopt;
    const auto tamano = leer_numero<std::uint64_t>(campos[0], 10);
    const auto crc = leer_numero<std::uint32_t>(campos[1], 16);
    if (!tamano || !crc) return std::nullopt;
    return EntradaInventario{std::string(campos[2]), false, *tamano, *crc};
}

// The names as the archive's judgement takes them, and each written as it resolves.
bool nombres_admitidos(const std::vector<EntradaInventario>& entradas) {
    std::vector<std::string> nombres;
    for (const EntradaInventario& e : entradas) nombres.push_back(e.relativa + (e.carpeta ? "\\" : ""));
    const auto rutas = zip::juzgar_nombres(nombres);
    if (!rutas) return false;
    for (std::size_t i = 0; i < entradas.size(); ++i) {
        const auto& c = rutas.valor()[i].componentes;
        if (unidos(c, c.size(), '\\') != entradas[i].relativa) return false;
    }
    return true;
}

// An archive's files and folders, those on the files' way included, as Windows finds them.
struct Claves {
    std::set<std::string> archivos;
    std::set<std::string> carpetas;
};
Claves claves_de(std::span<const zip::RutaEntrada> nuevas) {
    Claves claves;
    for (const zip::RutaEntrada& r : nuevas) {
        const auto& c = r.componentes;
        const std::size_t ultima = r.carpeta ? c.size() : c.size() - 1;
        for (std::size_t i = 1; i <= ultima; ++i) claves.carpetas.insert(clave_de(unidos(c, i, '\\')));
        if (!r.carpeta) claves.archivos.insert(clave_de(unidos(c, c.size(), '\\')));
    }
    return claves;
}

}  // namespace

Inventario inventario_de(std::string_view version, std::span<const EntradaArchivo> entradas) {
    Inventario inventario{std::string(version), {}};
    for (const EntradaArchivo& e : entradas) {
        const auto& c = e.ruta->componentes;
        inventario.entradas.push_back({unidos(c, c.size(), '\\'), e.ruta->carpeta, e.ruta->carpeta ? 0 : e.tamano,
                                       e.ruta->carpeta ? 0 : e.crc32});
    }
    return inventario;
}

std::string escribir_inventario(const Inventario& inventario) {
    std::string texto = std::string(CABECERA) + std::string(VERSION) + inventario.version + "\n";
    for (const EntradaInventario& e : inventario.entradas) {
        texto += e.carpeta ? std::string(MARCA_CARPETA) + "\t" + e.relativa + "\n"
                           : std::to_string(e.tamano) + "\t" + en_hexadecimal(e.crc32) + "\t" + e.relativa + "\n";
    }
    return texto + std::string(FIN) + std::to_string(texto.size()) + "\t" + en_hexadecimal(crc_de(texto)) + "\n";
}

std::optional<Inventario> leer_inventario(std::string_view texto) {
    if (!texto.starts_with(CABECERA) || !texto.ends_with('\n')) return std::nullopt;
    const std::size_t ultima = texto.rfind('\n', texto.size() - 2);
    const std::string_view cuerpo = texto.substr(0, ultima + 1);
    std::string_view fin = texto.substr(ultima + 1);
    fin.remove_suffix(1);
    if (!fin.starts_with(FIN)) return std::nullopt;
    const auto campos = partir_en(fin.substr(FIN.size()), '\t');
    if (campos.size() != 2) return std::nullopt;
    const auto largo = leer_numero<std::uint64_t>(campos[0], 10);
    const auto crc = leer_numero<std::uint32_t>(campos[1], 16);
    if (!largo || !crc || *largo != cuerpo.size() || *crc != crc_de(cuerpo)) return std::nullopt;

    std::vector<std::string_view> lineas = partir_en(cuerpo.substr(CABECERA.size()), '\n');
    lineas.pop_back();  // after the last line feed
    if (lineas.empty() || !lineas[0].starts_with(VERSION)) return std::nullopt;
    Inventario inventario{std::string(lineas[0].substr(VERSION.size())), {}};
    if (!leer_version(inventario.version)) return std::nullopt;
    for (std::size_t i = 1; i < lineas.size(); ++i) {
        auto entrada = leer_linea(lineas[i]);
        if (!entrada) return std::nullopt;
        inventario.entradas.push_back(std::move(*entrada));
    }
    if (!nombres_admitidos(inventario.entradas)) return std::nullopt;
    return inventario;
}

std::vector<EntradaInventario> sobrantes(const Inventario& anterior, std::span<const zip::RutaEntrada> nuevas) {
    const auto [archivos, carpetas] = claves_de(nuevas);
    std::vector<EntradaInventario> quedan;
    for (const EntradaInventario& e : anterior.entradas) {
        const std::string clave = clave_de(e.relativa);
        if (!e.carpeta && !archivos.contains(clave) && !carpetas.contains(clave)) quedan.push_back(e);
    }
    return quedan;
}

std::vector<std::string> carpetas_sobrantes(const Inventario& anterior, std::span<const zip::RutaEntrada> nuevas) {
    const Claves nuevas_claves = claves_de(nuevas);
    std::set<std::string> vistas;
    std::vector<std::string> quedan;
    const auto anotar = [&](const std::string& carpeta) {
        if (!nuevas_claves.carpetas.contains(clave_de(carpeta)) && vistas.insert(clave_de(carpeta)).second) {
            quedan.push_back(carpeta);
        }
    };
    for (const EntradaInventario& e : anterior.entradas) {
        if (e.carpeta) anotar(e.relativa);
        for (std::size_t barra = e.relativa.find('\\'); barra != std::string::npos;
             barra = e.relativa.find('\\', barra + 1)) {
            anotar(e.relativa.substr(0, barra));
        }
    }
    const auto hondura = [](const std::string& r) { return std::count(r.begin(), r.end(), '\\'); };
    std::stable_sort(quedan.begin(), quedan.end(),
                     [&](const std::string& a, const std::string& b) { return hondura(a) > hondura(b); });
    return quedan;
}

}  // namespace tendora

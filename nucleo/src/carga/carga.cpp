#include "carga/carga.hpp"

#include <string>
#include <utility>

namespace tendora::carga {

Resultado<Carga> Carga::abrir(std::span<const std::uint8_t> bloque) {
    Carga c;
    if (solido::es_solido(bloque)) {
        auto archivo = solido::abrir(bloque);
        if (!archivo) return std::move(archivo).fallo();
        for (const solido::Entrada& e : archivo.valor().entradas) c.entradas_.push_back({e.nombre, e.tamano, e.crc32});
        c.archivo_ = std::move(archivo).valor();
        return c;
    }
    auto archivo = zip::abrir(bloque);
    if (!archivo) return std::move(archivo).fallo();
    for (const zip::Entrada& e : archivo.valor().entradas) c.entradas_.push_back({e.nombre, e.tamano, e.crc32});
    c.archivo_ = std::move(archivo).valor();
    return c;
}

std::span<const std::uint8_t> Carga::bloque() const noexcept {
    return std::visit([](const auto& a) { return a.bloque; }, archivo_);
}

std::vector<std::string> Carga::nombres() const {
    std::vector<std::string> nombres;
    nombres.reserve(entradas_.size());
    for (const Entrada& e : entradas_) nombres.push_back(e.nombre);
    return nombres;
}

Lectura::Lectura(const Carga& carga) : carga_(carga) {
    if (const auto* s = std::get_if<solido::Archivo>(&carga.archivo_)) lector_ = std::make_unique<solido::Lector>(*s);
}

Resultado<> Lectura::extraer(std::size_t indice, const zip::Sumidero& sumidero) {
    if (lector_) return lector_->extraer(indice, sumidero);
    const auto& archivo = std::get<zip::Archivo>(carga_.archivo_);
    if (indice >= archivo.entradas.size()) {
        return Fallo("el paquete no tiene la entrada número " + std::to_string(indice + 1), Origen::Zip);
    }
    return zip::extraer(archivo, archivo.entradas[indice], sumidero);
}

Resultado<> Lectura::terminar() {
    if (lector_) return lector_->terminar();
    return {};
}

}  // namespace tendora::carga

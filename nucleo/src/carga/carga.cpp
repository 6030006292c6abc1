/*
 * Turns a payload block into one list of entries and reads them back by index, hiding which of the
 * two forms it has. Opening fills the list and keeps the parsed archive; a reading pass then
 * borrows that object. For a solid payload the pass keeps a forward position, so callers ask in
 * ascending order and finish with the closing check.
 */
#include "carga/carga.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace tendora::carga {

Resultado<Carga> Carga::abrir(std::span<const std::uint8_t> bloque) {
    Carga c;
    if (solido::es_solido(bloque)) {
        auto archivo = solido::abrir(bloque);
        if (!archivo) return std::move(archivo).fallo();
        // Same order as the archive's own list: an index into one is used on the other. Copied
        // before the archive is moved from.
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

Lectura::Lectura(const Carga& carga, std::function<void(std::uint64_t)> de_paso)
    : carga_(carga), de_paso_(std::move(de_paso)) {
    // Stays null for a ZIP, which is how the other methods tell the forms apart.
    if (const auto* s = std::get_if<solido::Archivo>(&carga.archivo_)) lector_ = std::make_unique<solido::Lector>(*s);
}

Resultado<> Lectura::pasar_hasta(std::size_t indice) {
    const auto descartar = [](std::span<const std::uint8_t>) -> Resultado<> { return {}; };
    // With siguiente_ at 2 and indice 5, entries 2, 3 and 4 are decoded; at or past indice, none.
    // A failure leaves siguiente_ on the entry that failed.
    for (; siguiente_ < indice; ++siguiente_) {
        if (auto pasada = lector_->extraer(siguiente_, descartar); !pasada) return pasada;
        if (de_paso_) de_paso_(carga_.entradas_[siguiente_].tamano);
    }
    return {};
}

Resultado<> Lectura::extraer(std::size_t indice, const zip::Sumidero& sumidero) {
    // An entry past the last, or one already passed, is the reader's to refuse.
    if (lector_) {
        if (indice < carga_.entradas_.size()) {
            if (auto pasadas = pasar_hasta(indice); !pasadas) return pasadas;
            // Advanced before decoding, so a failed entry counts as passed too. The maximum
            // prevents rewinding: at 5, asking for 2 keeps 5.
            siguiente_ = std::max(siguiente_, indice + 1);
        }
        return lector_->extraer(indice, sumidero);
    }
    const auto& archivo = std::get<zip::Archivo>(carga_.archivo_);
    if (indice >= archivo.entradas.size()) {
        return Fallo("el paquete no tiene la entrada número " + std::to_string(indice + 1), Origen::Zip);
    }
    // Changes no member, so ZIP entries may be asked for in any order.
    return zip::extraer(archivo, archivo.entradas[indice], sumidero);
}

Resultado<> Lectura::terminar() {
    if (!lector_) return {};
    if (auto pasadas = pasar_hasta(carga_.entradas_.size()); !pasadas) return pasadas;
    return lector_->terminar();
}

}  // namespace tendora::carga

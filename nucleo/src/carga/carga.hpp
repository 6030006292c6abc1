// The payload as a list of entries, whichever its form: a ZIP, or a solid payload (an index,
// then a tar in one Zstandard stream), told apart by its first bytes. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "fallo/fallo.hpp"
#include "solido/solido.hpp"
#include "zip/zip.hpp"

namespace tendora::carga {

// What an install decides by: where it goes, and what an unchanged file holds.
struct Entrada {
    std::string nombre;  // raw bytes; judge with zip::juzgar_nombres before using it as a path
    std::uint64_t tamano = 0;
    std::uint32_t crc32 = 0;
};

// An opened payload. It points into the block, which must outlive it.
class Carga {
public:
    // A block that begins with a solid payload's index is read as one; any other as a ZIP.
    static Resultado<Carga> abrir(std::span<const std::uint8_t> bloque);

    [[nodiscard]] bool es_solida() const noexcept { return std::holds_alternative<solido::Archivo>(archivo_); }
    [[nodiscard]] std::span<const std::uint8_t> bloque() const noexcept;
    [[nodiscard]] const std::vector<Entrada>& entradas() const noexcept { return entradas_; }
    [[nodiscard]] std::vector<std::string> nombres() const;

private:
    friend class Lectura;
    std::variant<zip::Archivo, solido::Archivo> archivo_;
    std::vector<Entrada> entradas_;
};

// One pass over a payload's entries, in their order; the payload must outlive it and stay
// where it is.
class Lectura {
public:
    // `de_paso` hears the size of each entry of a solid payload decoded on the way without
    // being asked for, once it is checked: that decoding takes as long as any other.
    explicit Lectura(const Carga& carga, std::function<void(std::uint64_t tamano)> de_paso = {});

    // Decodes entry `indice` into `sumidero`, checked against its size and CRC-32. A solid
    // payload's stream is read forward only: entries skipped on the way are decoded and
    // checked, and one already passed cannot be asked for again.
    Resultado<> extraer(std::size_t indice, const zip::Sumidero& sumidero);
    // The rest of a solid payload's stream decoded and checked up to its end; nothing for a ZIP,
    // whose entries stand apart.
    Resultado<> terminar();

private:
    // A solid payload's entries up to `indice`, not included, decoded and dropped one by one.
    Resultado<> pasar_hasta(std::size_t indice);

    const Carga& carga_;
    std::function<void(std::uint64_t)> de_paso_;
    std::unique_ptr<solido::Lector> lector_;  // solid payloads only
    std::size_t siguiente_ = 0;               // the first entry of the stream not yet decoded
};

}  // namespace tendora::carga

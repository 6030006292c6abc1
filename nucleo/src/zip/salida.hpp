// Where an entry's decoded bytes go: the one buffer, the size and CRC-32 bookkeeping, the sink.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "zip/zip.hpp"

namespace tendora::zip {

class Salida {
public:
    Salida(const Entrada& entrada, const Sumidero& sumidero) : entrada_(entrada), sumidero_(sumidero) {}
    Salida(const Salida&) = delete;
    Salida& operator=(const Salida&) = delete;

    // Free room at the end of the buffer for a decoder to write into; never empty.
    [[nodiscard]] std::span<std::uint8_t> libre() noexcept { return std::span(bufer_).subspan(lleno_); }
    // Takes the `n` bytes just written at the start of libre(), passing the buffer on when
    // it is full. Fails as soon as the entry goes past its declared size, before those
    // bytes reach the sink.
    Resultado<> avanzar(std::size_t n);
    // At the end of the stream: passes the rest on, then checks the size and the CRC-32.
    Resultado<> terminar();

    // A reader error about this entry: "la entrada NOMBRE " followed by `texto`.
    [[nodiscard]] Fallo fallo(std::string_view texto) const;
    [[nodiscard]] const Entrada& entrada() const noexcept { return entrada_; }

private:
    Resultado<> vaciar();

    const Entrada& entrada_;
    const Sumidero& sumidero_;
    std::array<std::uint8_t, TAMANO_BLOQUE> bufer_{};
    std::size_t lleno_ = 0;
    std::uint64_t producidos_ = 0;
    std::uint32_t crc_ = 0;  // of the bytes passed on so far
};

}  // namespace tendora::zip

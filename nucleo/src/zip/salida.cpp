/*
 * Accounts for one entry's decoded bytes on their way from decoder to sink. Decoders write into
 * libre() and report through avanzar, which empties the buffer when it fills; terminar empties the
 * remainder and compares the totals with the declared ones.
 */
#include "zip/salida.hpp"

#include <isa-l/crc.h>

#include <cstdio>
#include <string>

#include "zip/nombre.hpp"

namespace tendora::zip {
namespace {

std::string hex32(std::uint32_t v) {
    // Ten characters and the final NUL.
    char texto[11];
    std::snprintf(texto, sizeof texto, "0x%08X", static_cast<unsigned>(v));
    return texto;
}

}  // namespace

// With the folding instructions where the processor has them.
std::uint32_t crc32(std::uint32_t crc, std::span<const std::uint8_t> datos) noexcept {
    return crc32_gzip_refl(crc, datos.data(), datos.size());
}

Resultado<> Salida::avanzar(std::size_t n) {
    lleno_ += n;
    producidos_ += n;
    if (producidos_ > entrada_.tamano) {
        return fallo("produce más de los " + std::to_string(entrada_.tamano) + " bytes que declara");
    }
    if (lleno_ < bufer_.size()) return {};
    return vaciar();
}

Resultado<> Salida::terminar() {
    // Must precede the checks, because crc_ covers only bytes already passed on.
    if (auto r = vaciar(); !r) return r;
    if (producidos_ < entrada_.tamano) {
        return fallo("produce " + std::to_string(producidos_) + " bytes, menos de los " +
                     std::to_string(entrada_.tamano) + " que declara");
    }
    if (crc_ != entrada_.crc32) {
        return fallo("no supera la comprobación CRC-32 (declara " + hex32(entrada_.crc32) + ", calculado " +
                     hex32(crc_) + ")");
    }
    return {};
}

Resultado<> Salida::vaciar() {
    if (lleno_ == 0) return {};
    const auto bloque = std::span<const std::uint8_t>(bufer_).first(lleno_);
    crc_ = crc32(crc_, bloque);
    // The block still views bufer_, which later decoding overwrites, so the sink must use the
    // bytes before it returns.
    lleno_ = 0;
    return sumidero_(bloque);
}

Fallo Salida::fallo(std::string_view texto) const {
    return Fallo("la entrada " + nombre_visible(entrada_.nombre) + " " + std::string(texto), Origen::Zip);
}

}  // namespace tendora::zip

/*
 * Builds error values and the texts shown for them. Wrapping a Fallo moves it into shared storage
 * as the cause, and texto_completo follows that chain from the outermost message inwards.
 */
#include "fallo/fallo.hpp"

namespace tendora {

Fallo::Fallo(std::string mensaje, Origen origen, std::int64_t codigo)
    : mensaje_(std::move(mensaje)), origen_(origen), codigo_(codigo) {}

// The wrapper's own code is 0; a system code stays with the cause and is reached through causa().
Fallo::Fallo(std::string mensaje, Fallo causa)
    : mensaje_(std::move(mensaje)),
      origen_(Origen::Programa),
      codigo_(0),
      causa_(std::make_shared<const Fallo>(std::move(causa))) {}

std::string Fallo::texto_completo() const {
    std::string texto = mensaje_;
    for (const Fallo* c = causa(); c != nullptr; c = c->causa()) {
        texto += ": ";
        texto += c->mensaje_;
    }
    return texto;
}

namespace {

// The system's descriptions end in a line break (and sometimes blanks).
std::string sin_final_blanco(std::string texto) {
    while (!texto.empty() && (texto.back() == '\r' || texto.back() == '\n' || texto.back() == ' ')) texto.pop_back();
    return texto;
}

}  // namespace

std::string texto_error_sistema(std::uint32_t codigo, std::string descripcion) {
    descripcion = sin_final_blanco(std::move(descripcion));
    // Tested after trimming, so a description of nothing but line breaks counts as empty too.
    if (descripcion.empty()) descripcion = "error desconocido del sistema";
    return descripcion + " (os error " + std::to_string(codigo) + ")";
}

std::string texto_error_com(std::uint32_t codigo, std::string descripcion) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string codigo_hex = "(0x";
    // Takes four bits at a time from the top, always eight digits: code 5 gives (0x00000005).
    for (int desplazamiento = 28; desplazamiento >= 0; desplazamiento -= 4)
        codigo_hex += HEX[(codigo >> desplazamiento) & 0xF];
    codigo_hex += ')';
    descripcion = sin_final_blanco(std::move(descripcion));
    return descripcion.empty() ? codigo_hex : descripcion + " " + codigo_hex;
}

}  // namespace tendora

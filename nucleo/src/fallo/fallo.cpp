#include "fallo/fallo.hpp"

namespace tendora {

Fallo::Fallo(std::string mensaje, Origen origen, std::int64_t codigo)
    : mensaje_(std::move(mensaje)), origen_(origen), codigo_(codigo) {}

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

std::string texto_error_sistema(std::uint32_t codigo, std::string descripcion) {
    while (!descripcion.empty() &&
           (descripcion.back() == '\r' || descripcion.back() == '\n' || descripcion.back() == ' ')) {
        descripcion.pop_back();
    }
    if (descripcion.empty()) descripcion = "error desconocido del sistema";
    return descripcion + " (os error " + std::to_string(codigo) + ")";
}

}  // namespace tendora

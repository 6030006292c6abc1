// The application carried inside the installer: where it lies in the image, its check, and
// its shape, opened and judged once.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "carga/carga.hpp"
#include "fallo/fallo.hpp"
#include "huella/sha256.hpp"
#include "zip/nombre.hpp"

namespace tendora {

// The archive embedded at build time, read in place from the executable's image; empty
// when the image carries none.
std::span<const std::uint8_t> paquete_interno() noexcept;
// Its SHA-256 as the build computed it, kept beside it in the image; empty when missing.
std::span<const std::uint8_t> huella_interna() noexcept;

// An archive opened (a ZIP or a solid payload), and its names judged, once for every stage of
// an install that reads it. A refused name is kept for the stage that reports it.
struct Paquete {
    carga::Carga carga;
    Resultado<std::vector<zip::RutaEntrada>> rutas;
};
// Fails, as a damaged archive, when its directory cannot be read.
Resultado<Paquete> abrir_bloque(std::span<const std::uint8_t> bloque);
// Its judged names; none when it did not open or holds a refused name.
std::span<const zip::RutaEntrada> rutas_admitidas(const Resultado<Paquete>& paquete);

// What can be known about the archive's shape before anything is closed or written: its
// directory and every entry's name. Writes nothing.
Resultado<> comprobar_paquete(const Resultado<Paquete>& paquete, std::string_view carpeta);
Resultado<> comprobar_bloque(std::span<const std::uint8_t> bloque, std::string_view carpeta);
// The archive's SHA-256 against the recorded one; `aviso` hears the bytes hashed as it goes.
Resultado<> comprobar_huella(std::span<const std::uint8_t> bloque, std::span<const std::uint8_t> huella,
                             const AvisoHuella& aviso = {});

// What the user reads when the files could not be put in the folder, whatever the cause.
std::string no_copiados(std::string_view carpeta);

}  // namespace tendora

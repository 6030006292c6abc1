// Small archives built in memory for the reader's tests, so that the same tests run
// natively and under Wine. By default an entry is laid out as scripts/internos/hacer-paquete
// writes it; the fields below bend that layout, and the offsets let a test patch bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zip/zip.hpp"

namespace tendora::zip::prueba {

using Octetos = std::vector<std::uint8_t>;

struct EntradaNueva {
    std::string nombre{};
    Octetos contenido{};
    std::uint16_t metodo = METODO_DEFLATE;
    std::uint16_t banderas = 0;             // bit 11 is added for a non-ASCII name, bit 3 with `descriptor`
    bool zip64 = true;                      // 0xFFFFFFFF sizes with the real ones in a ZIP64 extra field
    bool descriptor = false;                // zero CRC and sizes locally, a data descriptor after the data
    std::optional<Octetos> comprimido{};    // stored as the data instead of compressing `contenido`
    std::optional<std::uint64_t> tamano{};  // declared uncompressed size instead of the real one
    std::optional<std::uint32_t> crc{};     // declared CRC-32 instead of the real one
};

struct Construido {
    Octetos bytes;
    std::vector<std::size_t> locales;    // where each local header begins
    std::vector<std::size_t> centrales;  // where each central header begins
    std::size_t fin = 0;                 // where the end-of-central-directory record begins
};

// Offsets of fields inside the headers, for patching.
inline constexpr std::size_t LOCAL_BANDERAS = 6;
inline constexpr std::size_t LOCAL_METODO = 8;
inline constexpr std::size_t LOCAL_CRC = 14;
inline constexpr std::size_t LOCAL_NOMBRE = 30;
inline constexpr std::size_t LOCAL_ZIP64_TAMANO = LOCAL_NOMBRE + 4;  // after the name
inline constexpr std::size_t CENTRAL_CRC = 16;
inline constexpr std::size_t CENTRAL_DESPLAZAMIENTO = 42;
inline constexpr std::size_t CENTRAL_NOMBRE = 46;
inline constexpr std::size_t CENTRAL_ZIP64_TAMANO = CENTRAL_NOMBRE + 4;  // after the name
inline constexpr std::size_t FIN_ENTRADAS_DISCO = 8;
inline constexpr std::size_t FIN_ENTRADAS = 10;
inline constexpr std::size_t FIN_TAMANO_DIRECTORIO = 12;
inline constexpr std::size_t FIN_DESPLAZAMIENTO_DIRECTORIO = 16;

Octetos octetos(std::string_view texto);
// Bytes that compress but are not trivial, so decoders fill many blocks.
Octetos contenido_de_prueba(std::size_t largo);

// `datos` compressed with a method as an entry holds them. LZMA gets its 9-byte header,
// and an end marker only when `banderas` has BANDERA_FIN_LZMA.
Octetos comprimir(std::uint16_t metodo, std::span<const std::uint8_t> datos, std::uint16_t banderas = 0);

// Raw deflate made of one kind of block throughout: the inflater decodes each kind its own way.
enum class Bloques { almacenados, fijos, dinamicos };
Octetos desinflar(std::span<const std::uint8_t> datos, Bloques bloques);

// The archive; `fin_zip64` adds a ZIP64 end record and locator and saturates the end record.
Construido construir(const std::vector<EntradaNueva>& entradas, bool fin_zip64 = false);

void poner16(Octetos& b, std::size_t pos, std::uint16_t valor);
void poner32(Octetos& b, std::size_t pos, std::uint32_t valor);
void poner64(Octetos& b, std::size_t pos, std::uint64_t valor);

// The whole decoded content of one entry, or the reader's failure.
Resultado<Octetos> leer_entrada(const Archivo& archivo, const Entrada& entrada);

}  // namespace tendora::zip::prueba

// The application carried inside the installer, and its unpacking into the install folder.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "fallo/fallo.hpp"
#include "huella/sha256.hpp"
#include "zip/nombre.hpp"
#include "zip/zip.hpp"

namespace tendora {

// The archive embedded at build time, read in place from the executable's image; empty
// when the image carries none.
std::span<const std::uint8_t> paquete_interno() noexcept;
// Its SHA-256 as the build computed it, kept beside it in the image; empty when missing.
std::span<const std::uint8_t> huella_interna() noexcept;

// SHA-256 through the processor's SHA instructions, else the system's own provider (CNG):
// the same digest either way.
Resultado<Sha256> calcular_sha256(std::span<const std::uint8_t> datos);
Resultado<Sha256> sha256_del_sistema(std::span<const std::uint8_t> datos);

// An archive opened, and its names judged, once for every stage of an install that reads
// it. A refused name is kept for the stage that reports it.
struct Paquete {
    zip::Archivo archivo;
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
// The archive's SHA-256 against the recorded one.
Resultado<> comprobar_huella(std::span<const std::uint8_t> bloque, std::span<const std::uint8_t> huella);

// An update made ready beside the installed version, which is not touched yet: every entry
// whose file in the folder differs (size or CRC-32, read and checked) is decoded whole beside
// its place under a temporary name of ours (below a new folder of ours where a file stands in
// the way of its folder). Dropped before `cambiar`, it removes what it wrote and the folders
// it made.
class Preparado {
public:
    Preparado(Preparado&&) noexcept;
    Preparado& operator=(Preparado&&) noexcept;
    ~Preparado();

    // Every entry of the archive, unchanged files and folders included.
    [[nodiscard]] std::uint64_t entradas() const noexcept;
    // How many files the swap replaces or adds.
    [[nodiscard]] std::size_t por_cambiar() const noexcept;

    // The swap, one step for the whole folder: a journal written and flushed, every old
    // file set aside under a name of ours, every new one moved in. On failure every old
    // file is back, nothing new is left, and the journal is gone.
    Resultado<> cambiar();
    // After `cambiar`: every old file back in its place, the new ones removed.
    Resultado<> deshacer();
    // After `cambiar`: the set-aside files and the journal removed; the update stays.
    void confirmar();
    // Whether a swap that did not go through could not all be put back: its journal then
    // stays for the next run.
    [[nodiscard]] bool a_medias() const noexcept;

    struct Estado;
    explicit Preparado(std::unique_ptr<Estado> estado) noexcept;

private:
    std::unique_ptr<Estado> estado_;
};

// Checks the archive against `huella` (when given) and that the folder's disk has room for
// what differs, before it writes anything; then creates the folder and decodes. Fails on a
// damaged archive, a refused name, a link that leads out, a damaged entry, a full disk or a
// folder holding files where this version has a file, with nothing of the installed version
// touched.
Resultado<Preparado> preparar_paquete(const Paquete& paquete, std::string_view carpeta,
                                      std::optional<std::span<const std::uint8_t>> huella = std::nullopt);
Resultado<Preparado> preparar_bloque(std::span<const std::uint8_t> bloque, std::string_view carpeta,
                                     std::optional<std::span<const std::uint8_t>> huella = std::nullopt);

// Prepares, swaps and confirms at once, with nobody to close and nothing to register in
// between; returns the archive's entry count.
Resultado<std::uint64_t> extraer_bloque(std::span<const std::uint8_t> bloque, std::string_view carpeta);

// What a run that was cut off left in the folder: a swap found in its journal is completed
// when every new file is whole, else undone, and either is logged; every temporary or
// set-aside file of ours is removed. Nothing when the folder does not exist.
Resultado<> reparar_carpeta(std::string_view carpeta);

// Whether a swap's journal lies in the folder: an update of ours was cut off there.
bool tiene_diario(std::string_view carpeta);

// Whether a file name is one of ours: a temporary or set-aside name, or the journal.
bool es_nombre_temporal(std::string_view nombre);

}  // namespace tendora

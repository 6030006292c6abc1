// What the benchmark's two extractors share, so that they differ only in how they decode:
// the archive mapped into memory, and output files written in large chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace banco {

// Prints "PROGRAMA: texto" on stderr and ends the process with status 1.
[[noreturn]] void morir(const std::string& texto);
// The same, with the description of the current errno after the text.
[[noreturn]] void morir_sistema(const std::string& texto);

// The whole archive, mapped read-only: the installer reads its payload in place from its
// own image, never from a copy.
class Mapa {
public:
    explicit Mapa(const char* ruta);
    ~Mapa();
    Mapa(const Mapa&) = delete;
    Mapa& operator=(const Mapa&) = delete;

    [[nodiscard]] std::span<const std::uint8_t> bytes() const noexcept { return {datos_, tamano_}; }

private:
    const std::uint8_t* datos_ = nullptr;
    std::size_t tamano_ = 0;
};

// One output file at a time, written in chunks of TROZO: a write per 8 KiB block and one
// write per whole file were both measured slower.
class Escritor {
public:
    static constexpr std::size_t TROZO = std::size_t{256} << 10;

    Escritor();

    // Create or truncate, as the installer does over an earlier installation.
    void abrir(const std::string& ruta);
    // Appends to the buffer, writing out each chunk as it fills.
    void poner(std::span<const std::uint8_t> bloque);
    // Writes `datos` straight from where they are, in chunks of TROZO; the buffer must be empty.
    void volcar(std::span<const std::uint8_t> datos);
    // Writes what is left in the buffer and closes the file.
    void cerrar();

private:
    void escribir(const std::uint8_t* datos, std::size_t n);

    std::unique_ptr<std::uint8_t[]> bufer_;
    std::size_t lleno_ = 0;
    int fd_ = -1;
    std::string ruta_;
};

}  // namespace banco

/*
 * Gives the extractors their fatal exits, the mapped archive and the chunked file writer. A
 * failure to open, map or write ends the process, so callers have no status to test. For each
 * output file the order is abrir, then poner or volcar, then cerrar; one buffer serves all files,
 * so cerrar leaves it empty.
 */
#include "escritura.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>  // program_invocation_short_name, a GNU extension
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace banco {

void morir(const std::string& texto) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, texto.c_str());
    std::exit(1);
}

void morir_sistema(const std::string& texto) { morir(texto + ": " + std::strerror(errno)); }

Mapa::Mapa(const char* ruta) {
    const int fd = ::open(ruta, O_RDONLY | O_CLOEXEC);
    if (fd < 0) morir_sistema(std::string("no se pudo abrir ") + ruta);
    struct stat st {};
    if (::fstat(fd, &st) != 0) morir_sistema(std::string("no se pudo leer ") + ruta);
    tamano_ = static_cast<std::size_t>(st.st_size);
    // mmap rejects a length of zero, so an empty file keeps datos_ null and yields an empty span.
    if (tamano_ > 0) {
        // Populated up front: the installer's image is already in memory when it starts.
        void* p = ::mmap(nullptr, tamano_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (p == MAP_FAILED) morir_sistema(std::string("no se pudo proyectar ") + ruta);
        datos_ = static_cast<const std::uint8_t*>(p);
    }
    ::close(fd);
}

Mapa::~Mapa() {
    if (datos_ != nullptr) ::munmap(const_cast<std::uint8_t*>(datos_), tamano_);
}

Escritor::Escritor() : bufer_(new std::uint8_t[TROZO]) {}

void Escritor::abrir(const std::string& ruta) {
    ruta_ = ruta;
    fd_ = ::open(ruta.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) morir_sistema("no se pudo crear " + ruta);
}

void Escritor::poner(std::span<const std::uint8_t> bloque) {
    while (!bloque.empty()) {
        // With 260000 bytes held and 8192 arriving, the first pass copies 2144 and writes the full
        // chunk; the second keeps 6048.
        const std::size_t n = std::min(bloque.size(), TROZO - lleno_);
        std::memcpy(bufer_.get() + lleno_, bloque.data(), n);
        lleno_ += n;
        bloque = bloque.subspan(n);
        if (lleno_ == TROZO) {
            escribir(bufer_.get(), lleno_);
            lleno_ = 0;
        }
    }
}

// Bypasses bufer_: bytes still held there would reach the file after these, out of order.
void Escritor::volcar(std::span<const std::uint8_t> datos) {
    while (!datos.empty()) {
        const std::size_t n = std::min(datos.size(), TROZO);
        escribir(datos.data(), n);
        datos = datos.subspan(n);
    }
}

void Escritor::cerrar() {
    if (lleno_ > 0) escribir(bufer_.get(), lleno_);
    lleno_ = 0;
    if (::close(fd_) != 0) morir_sistema("no se pudo cerrar " + ruta_);
    fd_ = -1;
}

void Escritor::escribir(const std::uint8_t* datos, std::size_t n) {
    while (n > 0) {
        const ssize_t r = ::write(fd_, datos, n);
        if (r < 0 && errno == EINTR) continue;
        // write may take fewer bytes than asked, hence the loop; zero counts as failure, or it
        // could spin forever.
        if (r <= 0) morir_sistema("no se pudo escribir " + ruta_);
        datos += r;
        n -= static_cast<std::size_t>(r);
    }
}

}  // namespace banco

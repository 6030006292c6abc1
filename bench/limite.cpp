// limite [--trozos] ARCHIVO.zip CARPETA
//
// The floor for unpacking an archive: each entry inflated by the reader's own inflater
// (ISA-L) in one call into one buffer as large as the entry, then written out as the real
// extractor writes. Nothing is checked (no CRC, no names, no bounds): it trusts the archive
// and exists only to be timed.
//
// With --trozos it inflates into one write chunk at a time instead and each chunk is
// written as it fills: the output is then still in cache when it is copied to the file,
// which one entry-sized buffer cannot offer once entries outgrow the cache.
#include <isa-l/igzip_lib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "escritura.hpp"

namespace {

using Bytes = std::span<const std::uint8_t>;

std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t u32(const std::uint8_t* p) { return u16(p) | (static_cast<std::uint32_t>(u16(p + 2)) << 16); }
std::uint64_t u64(const std::uint8_t* p) { return u32(p) | (static_cast<std::uint64_t>(u32(p + 4)) << 32); }

struct Entrada {
    std::string nombre;
    std::uint16_t metodo;
    std::uint64_t comprimido;
    std::uint64_t tamano;
    std::uint64_t local;
};

// The central directory, read as far as unpacking needs: sizes from the ZIP64 field when
// the 32-bit ones are saturated, no ZIP64 end record.
std::vector<Entrada> directorio(Bytes b) {
    std::size_t fin = b.size() >= 22 ? b.size() - 22 : 0;
    while (fin > 0 && u32(&b[fin]) != 0x06054B50) --fin;
    if (b.size() < 22 || u32(&b[fin]) != 0x06054B50) banco::morir("no es un archivo ZIP");
    std::vector<Entrada> entradas(u16(&b[fin + 10]));
    const std::uint8_t* p = &b[u32(&b[fin + 16])];
    for (Entrada& e : entradas) {
        const std::size_t largo_nombre = u16(p + 28), largo_extra = u16(p + 30);
        e = {std::string(reinterpret_cast<const char*>(p + 46), largo_nombre), u16(p + 10), u32(p + 20), u32(p + 24),
             u32(p + 42)};
        for (const std::uint8_t* x = p + 46 + largo_nombre; x + 4 <= p + 46 + largo_nombre + largo_extra;
             x += 4 + u16(x + 2)) {
            if (u16(x) != 0x0001) continue;
            const std::uint8_t* v = x + 4;
            if (e.tamano == 0xFFFFFFFF) e.tamano = u64(v), v += 8;
            if (e.comprimido == 0xFFFFFFFF) e.comprimido = u64(v);
        }
        p += 46 + largo_nombre + largo_extra + u16(p + 32);
    }
    return entradas;
}

}  // namespace

int main(int argc, char** argv) {
    const bool trozos = argc == 4 && std::string_view(argv[1]) == "--trozos";
    if (argc != 3 && !trozos) banco::morir("uso: limite [--trozos] ARCHIVO.zip CARPETA");
    const banco::Mapa mapa(argv[argc - 2]);
    const Bytes b = mapa.bytes();
    const std::vector<Entrada> entradas = directorio(b);
    const std::string base = argv[argc - 1];
    ::mkdir(base.c_str(), 0755);

    std::uint64_t mayor = 0;
    for (const Entrada& e : entradas) mayor = std::max(mayor, e.tamano);
    if (trozos) mayor = std::min<std::uint64_t>(mayor, banco::Escritor::TROZO);
    // Left uninitialised: zeroing it first would be work the floor does not need.
    const std::unique_ptr<std::uint8_t[]> salida(new std::uint8_t[std::max<std::uint64_t>(mayor, 1)]);
    const auto estado = std::make_unique<inflate_state>();
    inflate_state& s = *estado;
    banco::Escritor escritor;

    for (const Entrada& e : entradas) {
        const std::string ruta = base + '/' + e.nombre;
        for (std::size_t corte = e.nombre.find('/'); corte != std::string::npos;
             corte = e.nombre.find('/', corte + 1)) {
            ::mkdir((base + '/' + e.nombre.substr(0, corte)).c_str(), 0755);
        }
        if (e.nombre.ends_with('/')) continue;
        const std::uint8_t* local = &b[e.local];
        const Bytes datos(local + 30 + u16(local + 26) + u16(local + 28), e.comprimido);
        escritor.abrir(ruta);
        if (e.metodo == 0) {
            escritor.volcar(datos);
        } else {
            isal_inflate_init(&s);
            s.next_in = const_cast<std::uint8_t*>(datos.data());
            s.avail_in = static_cast<std::uint32_t>(datos.size());
            if (!trozos) {
                s.next_out = salida.get();
                s.avail_out = static_cast<std::uint32_t>(e.tamano);
                if (isal_inflate_stateless(&s) != ISAL_DECOMP_OK) banco::morir(e.nombre + ": flujo deflate dañado");
                escritor.volcar(Bytes(salida.get(), e.tamano - s.avail_out));
            } else {
                while (s.block_state != ISAL_BLOCK_FINISH) {
                    s.next_out = salida.get();
                    s.avail_out = static_cast<std::uint32_t>(mayor);
                    const std::uint32_t antes = s.avail_in;
                    if (isal_inflate(&s) != ISAL_DECOMP_OK || (s.avail_in == antes && s.avail_out == mayor)) {
                        banco::morir(e.nombre + ": flujo deflate dañado");
                    }
                    escritor.volcar(Bytes(salida.get(), mayor - s.avail_out));
                }
            }
        }
        escritor.cerrar();
    }
    return 0;
}

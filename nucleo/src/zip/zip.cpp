/*
 * Reads a ZIP archive held in memory, starting from its end, and unpacks single entries into a
 * sink. abrir finds the end record, follows it to the central directory, checks each entry against
 * its local header and then looks for overlaps; the first failure ends it. On the way
 * verificar_local fills in desplazamiento_datos, which extraer relies on, so entries must come
 * from abrir. Decompression happens only in extraer, through decodificar and a Salida.
 */
#include "zip/zip.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zip/bytes.hpp"
#include "zip/metodos.hpp"
#include "zip/nombre.hpp"
#include "zip/salida.hpp"

namespace tendora::zip {
namespace {

// These compare directly with what u32 returns: the bytes 50 4B 03 04 in the block read as
// 0x04034B50.
constexpr std::uint32_t FIRMA_LOCAL = 0x04034B50;
constexpr std::uint32_t FIRMA_CENTRAL = 0x02014B50;
constexpr std::uint32_t FIRMA_FIN = 0x06054B50;
constexpr std::uint32_t FIRMA_LOCALIZADOR64 = 0x07064B50;
constexpr std::uint32_t FIRMA_FIN64 = 0x06064B50;
constexpr std::uint16_t EXTRA_ZIP64 = 0x0001;

// Lengths of the fixed parts only; names, extra fields and comments come after them and are
// measured from fields inside.
constexpr std::size_t LARGO_FIN = 22;
constexpr std::size_t LARGO_LOCALIZADOR64 = 20;
constexpr std::size_t LARGO_FIN64 = 56;
constexpr std::size_t LARGO_CENTRAL = 46;
constexpr std::size_t LARGO_LOCAL = 30;
constexpr std::uint64_t MAX_COMENTARIO = 0xFFFF;

// A 32-bit field holding this defers to the ZIP64 extra field.
constexpr std::uint32_t SATURADO32 = 0xFFFFFFFF;
constexpr std::uint16_t SATURADO16 = 0xFFFF;

Fallo fallo_zip(std::string mensaje) { return Fallo(std::move(mensaje), Origen::Zip); }

Fallo fallo_entrada(const Entrada& e, std::string_view texto) {
    return fallo_zip("la entrada " + nombre_visible(e.nombre) + " " + std::string(texto));
}

Fallo fallo_discos() { return fallo_zip("el archivo ocupa varios discos, lo que no se admite"); }

// What the end records say about the central directory.
struct Fin {
    // leer_fin and leer_fin64 fill this with positional braces, so the order of the fields must
    // stay as it is.
    std::uint64_t entradas = 0;
    std::uint64_t tamano = 0;
    std::uint64_t desplazamiento = 0;
    std::uint64_t limite = 0;  // where the end records begin: the directory ends at or before it
};

// The end record is the last 22 bytes plus a comment of up to 64 KiB; its comment length
// must reach exactly to the end of the block, so a signature inside a comment is skipped.
std::optional<std::size_t> buscar_fin(Bytes b) {
    if (b.size() < LARGO_FIN) return std::nullopt;
    const std::size_t ultimo = b.size() - LARGO_FIN;
    const std::size_t primero = ultimo > MAX_COMENTARIO ? ultimo - MAX_COMENTARIO : 0;
    // Goes backwards from ultimo down to primero, both included; decrementing inside the condition
    // keeps pos from wrapping when primero is 0. In a block of 100 bytes ultimo is 78, and a
    // record at 70 is accepted only if its comment length is 8.
    for (std::size_t pos = ultimo + 1; pos-- > primero;) {
        if (u32(b, pos) == FIRMA_FIN && u16(b, pos + 20) == ultimo - pos) return pos;
    }
    return std::nullopt;
}

// The caller has already found the locator's signature at pos_localizador and a full end record
// after it, so the 20 bytes are there.
Resultado<Fin> leer_fin64(Bytes b, std::size_t pos_localizador) {
    const Bytes loc = b.subspan(pos_localizador, LARGO_LOCALIZADOR64);
    if (u32(loc, 4) != 0 || u32(loc, 16) != 1) return fallo_discos();
    const std::uint64_t pos = u64(loc, 8);
    // Searching only the part before the locator forces the whole fixed record to end there,
    // whatever offset the locator gives.
    const auto registro = tramo(b.first(pos_localizador), pos, LARGO_FIN64);
    if (!registro || u32(*registro, 0) != FIRMA_FIN64) {
        return fallo_zip("el localizador ZIP64 no apunta a un registro ZIP64 de fin del directorio central");
    }
    // tramo has proved that pos + 56 does not pass the locator, so the subtraction below gives at
    // least 44 and cannot wrap. A record without an extensible part declares exactly 44.
    const Bytes r = *registro;
    // The size counts from offset 12; the record, extensible part included, precedes the locator.
    if (u64(r, 4) < LARGO_FIN64 - 12 || u64(r, 4) > pos_localizador - pos - 12) {
        return fallo_zip("el registro ZIP64 de fin del directorio central declara un tamaño imposible");
    }
    // Both disk numbers must be zero, and the entry count for this disk must equal the total.
    if (u32(r, 16) != 0 || u32(r, 20) != 0 || u64(r, 24) != u64(r, 32)) return fallo_discos();
    return Fin{u64(r, 32), u64(r, 40), u64(r, 48), pos};
}

Resultado<Fin> leer_fin(Bytes b) {
    const auto pos = buscar_fin(b);
    if (!pos) return fallo_zip("no es un archivo ZIP: falta el registro de fin del directorio central");
    // The length test comes first so that the subtraction cannot wrap. When a locator is present
    // the ZIP64 record is used, even if the fields of the ordinary record are not saturated.
    if (*pos >= LARGO_LOCALIZADOR64 && u32(b, *pos - LARGO_LOCALIZADOR64) == FIRMA_LOCALIZADOR64) {
        return leer_fin64(b, *pos - LARGO_LOCALIZADOR64);
    }
    const Bytes r = b.subspan(*pos, LARGO_FIN);
    if (u16(r, 4) != 0 || u16(r, 6) != 0 || u16(r, 8) != u16(r, 10)) return fallo_discos();
    return Fin{u16(r, 10), u32(r, 12), u32(r, 16), *pos};
}

// The data of the first extra record with this ID. Records must tile the extra area.
Resultado<std::optional<Bytes>> buscar_extra(const Entrada& e, Bytes extra, std::uint16_t id) {
    std::optional<Bytes> hallado;
    std::size_t pos = 0;
    while (pos < extra.size()) {
        const auto cabecera = tramo(extra, pos, 4);
        // A missing header leaves datos empty as well, so the one test below covers both a cut
        // header and data that run past the area.
        const auto datos = cabecera ? tramo(extra, pos + 4, u16(*cabecera, 2)) : std::nullopt;
        if (!datos) return fallo_entrada(e, "tiene un campo extra dañado");
        if (!hallado && u16(*cabecera, 0) == id) hallado = datos;
        // The walk goes on after a match, so damage in later records is still reported. A record
        // with 8 data bytes advances pos by 12; one to three stray bytes at the end fail as a cut
        // header.
        pos += 4 + datos->size();
    }
    return hallado;
}

// The central ZIP64 field holds, in this order, only the values whose 32-bit (or 16-bit)
// field is saturated.
Resultado<> aplicar_zip64_central(Entrada& e, Bytes extra, std::uint32_t disco) {
    const bool sin_tamano = e.tamano == SATURADO32;
    const bool sin_comprimido = e.tamano_comprimido == SATURADO32;
    const bool sin_desplazamiento = e.desplazamiento_local == SATURADO32;
    const bool sin_disco = disco == SATURADO16;
    // With tamano and desplazamiento_local saturated, falta is 16: the first 8 bytes give the
    // size, the next 8 the offset, and the compressed size stays as the header had it.
    const std::size_t falta = 8 * (sin_tamano + sin_comprimido + sin_desplazamiento) + 4 * sin_disco;
    if (falta > 0) {
        auto z64 = buscar_extra(e, extra, EXTRA_ZIP64);
        if (!z64) return std::move(z64).fallo();
        const auto& z = z64.valor();
        // This length check is what allows the reads below, which do no checking of their own. A
        // longer field is accepted.
        if (!z || z->size() < falta) return fallo_entrada(e, "no trae en su campo ZIP64 los valores que faltan");
        std::size_t i = 0;
        const auto siguiente = [&] {
            i += 8;
            return u64(*z, i - 8);
        };
        if (sin_tamano) e.tamano = siguiente();
        if (sin_comprimido) e.tamano_comprimido = siguiente();
        if (sin_desplazamiento) e.desplazamiento_local = siguiente();
        if (sin_disco) disco = u32(*z, i);
    }
    // Checked after the ZIP64 value has replaced a saturated disk number, so 0xFFFF alone does not
    // mean several disks.
    if (disco != 0) return fallo_discos();
    return {};
}

// One central header at `pos` of the directory; `pos` moves past it.
Resultado<Entrada> leer_central(Bytes directorio, std::size_t& pos, std::uint64_t numero) {
    const auto cabecera = tramo(directorio, pos, LARGO_CENTRAL);
    if (!cabecera || u32(*cabecera, 0) != FIRMA_CENTRAL) {
        return fallo_zip("falta la cabecera central número " + std::to_string(numero));
    }
    const Bytes h = *cabecera;
    const std::size_t largo_nombre = u16(h, 28);
    const std::size_t largo_extra = u16(h, 30);
    // Three 16-bit lengths add up to at most 196605, so the sum cannot overflow.
    const auto variable = tramo(directorio, pos + LARGO_CENTRAL, largo_nombre + largo_extra + u16(h, 32));
    if (!variable) return fallo_zip("la cabecera central número " + std::to_string(numero) + " se sale del directorio");

    Entrada e;
    // Copied byte for byte, because verificar_local later compares it with the raw bytes of the
    // local name.
    e.nombre.assign(variable->begin(), variable->begin() + static_cast<std::ptrdiff_t>(largo_nombre));
    e.banderas = u16(h, 8);
    e.metodo = u16(h, 10);
    e.crc32 = u32(h, 16);
    e.tamano_comprimido = u32(h, 20);
    e.tamano = u32(h, 24);
    e.desplazamiento_local = u32(h, 42);
    if (auto r = aplicar_zip64_central(e, variable->subspan(largo_nombre, largo_extra), u16(h, 34)); !r) {
        return std::move(r).fallo();
    }
    // The entry comment, the last part of the variable area, is skipped here unread. pos moves
    // only on success.
    pos += LARGO_CENTRAL + variable->size();
    return e;
}

Resultado<std::vector<Entrada>> leer_directorio(Bytes b, const Fin& fin) {
    // The directory has to end before the end records begin, so only the part of the block up to
    // limite is offered.
    const auto directorio = tramo(b.first(static_cast<std::size_t>(fin.limite)), fin.desplazamiento, fin.tamano);
    if (!directorio) return fallo_zip("el directorio central queda fuera del archivo");
    // Must precede reserve, which would otherwise allocate for whatever count the archive
    // declares. A directory of 100 bytes has room for at most 2 headers of 46.
    if (fin.entradas > directorio->size() / LARGO_CENTRAL) {
        return fallo_zip("el directorio central declara " + std::to_string(fin.entradas) +
                         " entradas, que no caben en sus " + std::to_string(directorio->size()) + " bytes");
    }
    std::vector<Entrada> entradas;
    entradas.reserve(static_cast<std::size_t>(fin.entradas));
    std::size_t pos = 0;
    for (std::uint64_t i = 0; i < fin.entradas; ++i) {
        auto e = leer_central(*directorio, pos, i + 1);
        if (!e) return std::move(e).fallo();
        entradas.push_back(std::move(e).valor());
    }
    if (pos != directorio->size()) return fallo_zip("el directorio central tiene bytes de más tras su última entrada");
    return entradas;
}

Fallo desacuerdo(const Entrada& e, std::string_view que) {
    return fallo_entrada(e, "tiene cabeceras local y central que no coinciden en " + std::string(que));
}

// Sizes and CRC in a local header mean something only without a data descriptor; the
// local ZIP64 field, when used, holds both sizes.
Resultado<> comparar_tamanos_locales(const Entrada& e, Bytes h, Bytes extra) {
    std::uint64_t tamano = u32(h, 22);
    std::uint64_t comprimido = u32(h, 18);
    // One saturated field is enough for both sizes to be taken from the ZIP64 field, the
    // uncompressed one first.
    if (tamano == SATURADO32 || comprimido == SATURADO32) {
        auto z64 = buscar_extra(e, extra, EXTRA_ZIP64);
        if (!z64) return std::move(z64).fallo();
        const auto& z = z64.valor();
        if (!z || z->size() < 16) return fallo_entrada(e, "no trae en su cabecera local el campo ZIP64 de tamaños");
        tamano = u64(*z, 0);
        comprimido = u64(*z, 8);
    }
    if (u32(h, 14) != e.crc32) return desacuerdo(e, "el CRC-32");
    if (tamano != e.tamano || comprimido != e.tamano_comprimido) return desacuerdo(e, "los tamaños");
    return {};
}

// Checks the local header against the central one and finds where the data begins;
// the data must end before the central directory.
Resultado<> verificar_local(Bytes b, Entrada& e, std::uint64_t fin_datos) {
    const auto cabecera = tramo(b, e.desplazamiento_local, LARGO_LOCAL);
    if (!cabecera || u32(*cabecera, 0) != FIRMA_LOCAL) {
        return fallo_entrada(e, "no tiene cabecera local donde indica el directorio central");
    }
    const Bytes h = *cabecera;
    const std::size_t largo_nombre = u16(h, 26);
    // The first tramo showed that the offset plus 30 lies inside the block, so this sum does not
    // wrap.
    const auto variable = tramo(b, e.desplazamiento_local + LARGO_LOCAL, largo_nombre + u16(h, 28));
    if (!variable) return fallo_entrada(e, "tiene una cabecera local que se sale del archivo");
    const std::string_view nombre(reinterpret_cast<const char*>(variable->data()), largo_nombre);
    if (nombre != e.nombre) return desacuerdo(e, "el nombre");
    if (u16(h, 8) != e.metodo) return desacuerdo(e, "el método");
    // The XOR leaves the bits in which the two headers differ and the mask keeps the encryption
    // bit; differences in other flags are tolerated.
    if ((u16(h, 6) ^ e.banderas) & BANDERA_CIFRADO) return desacuerdo(e, "el cifrado");
    if (!(u16(h, 6) & BANDERA_DESCRIPTOR)) {
        if (auto r = comparar_tamanos_locales(e, h, variable->subspan(largo_nombre)); !r) return r;
    }
    // Taken from the local lengths, since the local extra field may differ in size from the
    // central one. With the header at 0, a 5-byte name and no extra field, the data begin at 35.
    e.desplazamiento_datos = e.desplazamiento_local + LARGO_LOCAL + variable->size();
    // fin_datos is the start of the directory, which leer_directorio has already placed inside the
    // block; first() depends on that.
    if (!tramo(b.first(static_cast<std::size_t>(fin_datos)), e.desplazamiento_datos, e.tamano_comprimido)) {
        return fallo_entrada(e, "tiene datos que se salen de su sitio en el archivo");
    }
    return {};
}

// Entries sharing bytes would let a small archive unpack to many times its declared sizes.
Resultado<> verificar_sin_solapes(const std::vector<Entrada>& entradas) {
    std::vector<const Entrada*> orden;
    orden.reserve(entradas.size());
    for (const Entrada& e : entradas) orden.push_back(&e);
    std::sort(orden.begin(), orden.end(),
              [](const Entrada* a, const Entrada* b) { return a->desplazamiento_local < b->desplazamiento_local; });
    // Once sorted, comparing neighbours is enough: if each entry ends by the start of the next, no
    // two can meet. An entry ending at 135 allows the next to start at 135, not at 134. Two
    // entries with the same local header fail too, because data begin at least 30 bytes after it.
    for (std::size_t i = 1; i < orden.size(); ++i) {
        const Entrada& antes = *orden[i - 1];
        if (antes.desplazamiento_datos + antes.tamano_comprimido > orden[i]->desplazamiento_local) {
            return fallo_entrada(*orden[i], "comparte bytes con la entrada " + nombre_visible(antes.nombre));
        }
    }
    return {};
}

}  // namespace

Resultado<Archivo> abrir(std::span<const std::uint8_t> bloque) {
    auto fin = leer_fin(bloque);
    if (!fin) return std::move(fin).fallo();
    auto entradas = leer_directorio(bloque, fin.valor());
    if (!entradas) return std::move(entradas).fallo();
    // The order is fixed: leer_directorio must have validated the directory's offset before it
    // serves as the limit here, and verificar_sin_solapes needs the data offsets this loop writes.
    for (Entrada& e : entradas.valor()) {
        if (auto r = verificar_local(bloque, e, fin.valor().desplazamiento); !r) return std::move(r).fallo();
    }
    if (auto r = verificar_sin_solapes(entradas.valor()); !r) return std::move(r).fallo();
    return Archivo{bloque, std::move(entradas).valor()};
}

Resultado<> extraer(const Archivo& archivo, const Entrada& entrada, const Sumidero& sumidero) {
    // Refused here and not in abrir, so an archive with some encrypted entries still opens and its
    // other entries can be extracted.
    if (entrada.banderas & BANDERA_CIFRADO) {
        return fallo_entrada(entrada,
                             "está cifrada (método " + std::to_string(entrada.metodo) + "), lo que no se admite");
    }
    const auto datos = tramo(archivo.bloque, entrada.desplazamiento_datos, entrada.tamano_comprimido);
    if (!datos) return fallo_entrada(entrada, "tiene datos que se salen del archivo");
    Salida salida(entrada, sumidero);
    // Blocks may already have reached the sink when this or terminar fails, so the caller must not
    // take delivered bytes as complete until the result is a success.
    if (auto r = decodificar(*datos, salida); !r) return r;
    return salida.terminar();
}

}  // namespace tendora::zip

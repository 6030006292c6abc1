/*
 * Parses one 512-byte tar header block and the text records of a pax header, reading only from the
 * memory the caller passes. leer_cabecera checks the magic and then the checksum before it takes
 * the size, kind and name from the block. When the kind is Pax, the caller reads that member's
 * content and gives it to leer_pax, whose path then replaces the name of the header that follows.
 * No state is kept between calls, and whatever does not fit the accepted form comes back as a
 * Fallo.
 */
#include "solido/tar.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "zip/nombre.hpp"

namespace tendora::solido {
namespace {

constexpr std::size_t NOMBRE = 0;
constexpr std::size_t LARGO_NOMBRE = 100;
constexpr std::size_t TAMANO = 124;
constexpr std::size_t LARGO_TAMANO = 12;
constexpr std::size_t SUMA = 148;
constexpr std::size_t LARGO_SUMA = 8;
constexpr std::size_t TIPO = 156;
constexpr std::size_t MAGICO = 257;
constexpr std::size_t PREFIJO = 345;
constexpr std::size_t LARGO_PREFIJO = 155;
// The literal is split so that "\0" is not read together with the "00" as one octal escape. The
// explicit length is needed because the text holds a NUL, where a plain conversion would stop.
constexpr std::string_view USTAR(
    "ustar\0"
    "00",
    8);

Fallo fallo_tar(std::string mensaje) { return Fallo(std::move(mensaje), Origen::Zip); }

// A name that fills its whole field has no NUL; find then gives npos and substr keeps the full
// width. The view points into the block.
std::string_view campo(std::span<const std::uint8_t, BLOQUE_TAR> b, std::size_t pos, std::size_t largo) {
    const auto* inicio = reinterpret_cast<const char*>(b.data() + pos);
    const std::string_view texto(inicio, largo);
    return texto.substr(0, texto.find('\0'));
}

// Octal digits, maybe after blanks, ended by NUL or blank or by the field's end. The
// base-256 form (high bit set) is refused: no entry of ours needs 8 GiB.
std::optional<std::uint64_t> octal(std::span<const std::uint8_t, BLOQUE_TAR> b, std::size_t pos, std::size_t largo) {
    std::size_t i = 0;
    while (i < largo && b[pos + i] == ' ') ++i;
    std::uint64_t valor = 0;
    std::size_t digitos = 0;
    for (; i < largo && b[pos + i] >= '0' && b[pos + i] <= '7'; ++i, ++digitos) {
        // Above this bound the shift by three would drop high bits.
        if (valor > (UINT64_MAX >> 3)) return std::nullopt;
        valor = (valor << 3) | static_cast<std::uint64_t>(b[pos + i] - '0');
    }
    // A blank field ends here instead of reading as zero, and so does a base-256 one, since its
    // first byte is not a digit. "00000001750" and a NUL gives 1000.
    if (digitos == 0) return std::nullopt;
    for (; i < largo; ++i) {
        if (b[pos + i] != '\0' && b[pos + i] != ' ') return std::nullopt;
    }
    return valor;
}

// The sum of the header's bytes with its own checksum field counted as blanks.
std::uint64_t suma_de(std::span<const std::uint8_t, BLOQUE_TAR> b) {
    std::uint64_t suma = 0;
    for (std::size_t i = 0; i < BLOQUE_TAR; ++i) suma += (i >= SUMA && i < SUMA + LARGO_SUMA) ? ' ' : b[i];
    return suma;
}

}  // namespace

bool es_bloque_vacio(std::span<const std::uint8_t, BLOQUE_TAR> bloque) noexcept {
    return std::all_of(bloque.begin(), bloque.end(), [](std::uint8_t c) { return c == 0; });
}

Resultado<Cabecera> leer_cabecera(std::span<const std::uint8_t, BLOQUE_TAR> b) {
    if (std::string_view(reinterpret_cast<const char*>(b.data() + MAGICO), USTAR.size()) != USTAR) {
        return fallo_tar("el tar tiene una cabecera que no es ustar");
    }
    const auto suma = octal(b, SUMA, LARGO_SUMA);
    if (!suma || *suma != suma_de(b)) return fallo_tar("el tar tiene una cabecera con la suma de control mal");
    const auto tamano = octal(b, TAMANO, LARGO_TAMANO);
    if (!tamano) return fallo_tar("el tar tiene una cabecera con un tamaño que no se puede leer");
    Cabecera c;
    // The size is not bounded here; Lector holds it to MAX_PAX or to the index.
    c.tamano = *tamano;
    switch (const char tipo = static_cast<char>(b[TIPO])) {
        case '0':
        case '\0': c.tipo = Tipo::Archivo; break;
        case 'x': c.tipo = Tipo::Pax; break;
        default:
            return fallo_tar(std::string("el tar tiene un miembro de tipo '") +
                             (tipo >= ' ' && tipo <= '~' ? tipo : '?') +
                             "' (enlace, dispositivo, carpeta u otro), y solo se admiten archivos");
    }
    // Prefix "a/b" and name "c.txt" give "a/b/c.txt"; with an empty prefix no slash is added.
    const std::string_view prefijo = campo(b, PREFIJO, LARGO_PREFIJO);
    c.nombre = prefijo.empty() ? std::string() : std::string(prefijo) + '/';
    c.nombre += campo(b, NOMBRE, LARGO_NOMBRE);
    return c;
}

// Records are "LARGO clave=valor\n", LARGO counting the whole record in decimal.
Resultado<std::string> leer_pax(std::string_view registros) {
    std::optional<std::string> ruta;
    while (!registros.empty()) {
        std::size_t largo = 0;
        std::size_t i = 0;
        for (; i < registros.size() && i < 20 && registros[i] >= '0' && registros[i] <= '9'; ++i) {
            largo = largo * 10 + static_cast<std::size_t>(registros[i] - '0');
        }
        // The length is held to the remaining text before registros[largo - 1] is read, and largo
        // >= i + 2 keeps the subtraction below from wrapping. In "12 path=a/b\n", i is 2 and the
        // record is the 8 characters from position 3.
        if (i == 0 || i >= registros.size() || registros[i] != ' ' || largo <= i + 1 || largo > registros.size() ||
            registros[largo - 1] != '\n') {
            return fallo_tar("el tar tiene un registro pax dañado");
        }
        const std::string_view registro = registros.substr(i + 1, largo - i - 2);
        // Only the first '=' splits, so a path may contain others.
        const std::size_t igual = registro.find('=');
        if (igual == std::string_view::npos) return fallo_tar("el tar tiene un registro pax dañado");
        const std::string_view clave = registro.substr(0, igual);
        if (clave != "path")
            return fallo_tar("el tar tiene el registro pax " + zip::nombre_visible(clave) + ", que no se admite");
        if (ruta) return fallo_tar("el tar repite el registro pax path");
        ruta = std::string(registro.substr(igual + 1));
        registros.remove_prefix(largo);
    }
    // Empty input skips the loop and fails here.
    if (!ruta) return fallo_tar("el tar tiene una cabecera pax sin ruta");
    return std::move(*ruta);
}

}  // namespace tendora::solido

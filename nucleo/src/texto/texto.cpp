#include "texto/texto.hpp"

#include <cstdint>

namespace tendora {
namespace {

constexpr char32_t REEMPLAZO = 0xFFFD;

// The first byte tells the length and each later one carries six bits: U+00E9 gives C3 A9. The
// range of `c` is not checked here; the readers let through no surrogate and nothing above
// U+10FFFF.
void poner_utf8(std::string& salida, char32_t c) {
    if (c < 0x80) {
        salida += static_cast<char>(c);
    } else if (c < 0x800) {
        salida += static_cast<char>(0xC0 | (c >> 6));
        salida += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        salida += static_cast<char>(0xE0 | (c >> 12));
        salida += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        salida += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        salida += static_cast<char>(0xF0 | (c >> 18));
        salida += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        salida += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        salida += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one code point at `i`, advancing it; nothing for an unpaired surrogate.
std::optional<char32_t> leer_utf16(std::u16string_view t, std::size_t& i) {
    char32_t u = t[i++];
    if (u < 0xD800 || u > 0xDFFF) return u;
    // A high surrogate without its partner consumes only itself, so the unit after it is still
    // decoded on its own.
    if (u <= 0xDBFF && i < t.size() && t[i] >= 0xDC00 && t[i] <= 0xDFFF) {
        char32_t baja = t[i++];
        // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600.
        return 0x10000 + ((u - 0xD800) << 10) + (baja - 0xDC00);
    }
    return std::nullopt;
}

// Decodes one code point at `i`, advancing it; ill-formed sequences give U+FFFD
// and consume one byte, so decoding always moves on.
char32_t leer_utf8(std::string_view t, std::size_t& i) {
    auto b0 = static_cast<unsigned char>(t[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    std::size_t largo = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    // Refuses stray continuation bytes, first bytes beyond the Unicode range and sequences cut off
    // by the end of the text. The last test is what keeps t[i + k] below within bounds.
    if (largo == 0 || b0 > 0xF4 || i + largo > t.size()) {
        ++i;
        return REEMPLAZO;
    }
    // Keeps the payload bits of the first byte: the mask is 0x1F for two bytes, 0x0F for three and
    // 0x07 for four.
    char32_t c = b0 & (0x7F >> largo);
    for (std::size_t k = 1; k < largo; ++k) {
        auto b = static_cast<unsigned char>(t[i + k]);
        if ((b & 0xC0) != 0x80) {
            // Only the first byte is given up, so C3 41 yields U+FFFD and then "A" instead of
            // swallowing the letter.
            ++i;
            return REEMPLAZO;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // The smallest code point that needs each length, indexed by `largo`. It refuses overlong
    // forms: C0 AF would decode to 0x2F, a "/" in disguise, but two bytes must give at least 0x80.
    constexpr char32_t minimo[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < minimo[largo] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return REEMPLAZO;
    }
    i += largo;
    return c;
}

bool es_blanco(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::string a_utf8(std::u16string_view texto) {
    std::string salida;
    salida.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size();) poner_utf8(salida, leer_utf16(texto, i).value_or(REEMPLAZO));
    return salida;
}

std::optional<std::string> a_utf8_estricto(std::u16string_view texto) {
    std::string salida;
    salida.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size();) {
        auto c = leer_utf16(texto, i);
        if (!c) return std::nullopt;
        poner_utf8(salida, *c);
    }
    return salida;
}

std::u16string a_utf16(std::string_view texto) {
    std::u16string salida;
    salida.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size();) {
        char32_t c = leer_utf8(texto, i);
        if (c >= 0x10000) {
            // The reverse of the sum in leer_utf16: U+1F600 leaves 0xF600, whose upper ten bits
            // give D83D and lower ten DE00.
            c -= 0x10000;
            salida += static_cast<char16_t>(0xD800 + (c >> 10));
            salida += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            salida += static_cast<char16_t>(c);
        }
    }
    return salida;
}

std::string_view recortar_blancos(std::string_view texto) {
    std::size_t inicio = 0;
    while (inicio < texto.size()) {
        // Decoding moves a copy, so `inicio` passes a character only once it is known to be blank.
        std::size_t i = inicio;
        if (!es_blanco(leer_utf8(texto, i))) break;
        inicio = i;
    }
    std::size_t fin = texto.size();
    while (fin > inicio) {
        // Step back to the start of the last code point (continuation bytes are 10xxxxxx).
        std::size_t p = fin - 1;
        while (p > inicio && (static_cast<unsigned char>(texto[p]) & 0xC0) == 0x80) --p;
        std::size_t i = p;
        // The character must also end exactly at `fin`. With a stray continuation byte after a
        // space, the step back lands on the space, which decodes to one byte only; the loop stops
        // and the stray byte is kept.
        if (!es_blanco(leer_utf8(texto, i)) || i != fin) break;
        fin = p;
    }
    return texto.substr(inicio, fin - inicio);
}

// Strips each end on its own, with no need for a matching pair; quotes inside stay, and a text of
// nothing but quotes becomes empty.
std::string_view quitar_comillas(std::string_view texto) {
    while (!texto.empty() && texto.front() == '"') texto.remove_prefix(1);
    while (!texto.empty() && texto.back() == '"') texto.remove_suffix(1);
    return texto;
}

std::string mayusculas_ascii(std::string_view texto) {
    std::string salida(texto);
    for (char& c : salida) {
        // The bytes of multi-byte characters lie outside a to z, so they pass unchanged and the
        // result stays valid UTF-8 of the same length.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return salida;
}

std::vector<std::string_view> partir_en(std::string_view texto, char separador) {
    std::vector<std::string_view> partes;
    for (;;) {
        const std::size_t corte = texto.find(separador);
        partes.push_back(texto.substr(0, corte));
        if (corte == std::string_view::npos) return partes;
        texto.remove_prefix(corte + 1);
    }
}

std::string en_hexadecimal(std::uint32_t n) {
    char texto[9];
    const auto fin = std::to_chars(texto, texto + 8, n, 16).ptr;
    return std::string(texto, fin);
}

}  // namespace tendora

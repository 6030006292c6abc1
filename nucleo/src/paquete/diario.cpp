/*
 * Turns a list of moves into journal text and back. The text is a header line, one line of five
 * tab-separated fields per move and a closing line, so a text cut short lacks its ending. Reading
 * is all or nothing: one malformed line rejects the whole journal.
 */
#include "paquete/diario.hpp"

#include <charconv>

namespace tendora {
namespace {

constexpr std::string_view CABECERA = "tendora-diario 1";
constexpr std::string_view FIN = "fin";

// Keeps empty pieces: n separators give n + 1 pieces, so "a\t" gives "a" and "", and an empty text
// gives one empty piece.
std::vector<std::string_view> partir(std::string_view texto, char separador) {
    std::vector<std::string_view> partes;
    for (;;) {
        const std::size_t corte = texto.find(separador);
        partes.push_back(texto.substr(0, corte));
        if (corte == std::string_view::npos) return partes;
        texto.remove_prefix(corte + 1);
    }
}

template <class N>
std::optional<N> numero(std::string_view texto, int base) {
    // The whole field must be digits of `base`; an empty field, trailing characters or a value too
    // large for N gives nothing.
    N valor{};
    const auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), valor, base);
    if (texto.empty() || error != std::errc{} || fin != texto.data() + texto.size()) return std::nullopt;
    return valor;
}

std::optional<Movimiento> leer_linea(std::string_view linea) {
    const auto campos = partir(linea, '\t');
    // The fifth field must be present but may be empty, which means there was no old file.
    if (campos.size() != 5 || campos[2].empty() || campos[3].empty()) return std::nullopt;
    const auto tamano = numero<std::uint64_t>(campos[0], 10);
    const auto crc = numero<std::uint32_t>(campos[1], 16);
    if (!tamano || !crc) return std::nullopt;
    Movimiento m{std::string(campos[2]), std::string(campos[3]), std::nullopt, *tamano, *crc};
    if (!campos[4].empty()) m.viejo = std::string(campos[4]);
    return m;
}

}  // namespace

std::string escribir_diario(const std::vector<Movimiento>& movimientos) {
    std::string texto = std::string(CABECERA) + "\n";
    for (const Movimiento& m : movimientos) {
        // 32 bits need at most eight hex digits; to_chars writes no terminator, hence the range up
        // to `fin`.
        char crc[9];
        const auto fin = std::to_chars(crc, crc + 8, m.crc32, 16).ptr;
        texto += std::to_string(m.tamano) + "\t" + std::string(crc, fin) + "\t" + m.relativa + "\t" + m.nuevo + "\t" +
                 m.viejo.value_or("") + "\n";
    }
    return texto + std::string(FIN) + "\n";
}

std::optional<std::vector<Movimiento>> leer_diario(std::string_view texto) {
    auto lineas = partir(texto, '\n');
    // The last line feed leaves an empty piece behind it.
    if (lineas.size() < 3 || lineas.front() != CABECERA || !lineas.back().empty() || lineas[lineas.size() - 2] != FIN) {
        return std::nullopt;
    }
    std::vector<Movimiento> movimientos;
    // Skips the header, the closing line and the empty last piece: a journal of one move has four
    // pieces, and only index 1 is read.
    for (std::size_t i = 1; i + 2 < lineas.size(); ++i) {
        auto m = leer_linea(lineas[i]);
        if (!m) return std::nullopt;
        movimientos.push_back(std::move(*m));
    }
    return movimientos;
}

}  // namespace tendora

/*
 * Turns a byte count and a Unix time into the forms the uninstall key stores, with integer
 * arithmetic alone and no call for the time zone or calendar.
 */
#include "registro/tamano_fecha.hpp"

#include <cstdio>

namespace tendora {
namespace {

struct Fecha {
    std::int64_t anio;
    unsigned mes;
    unsigned dia;
};

// Days since 1970-01-01 to a proleptic Gregorian date (eras of 400 years).
Fecha fecha_de_dias(std::int64_t dias) {
    // Moves the origin to 0000-03-01, so that the leap day ends each counted year. Day 0 becomes
    // 719468: era 4, day 135080 of it, year 369, day 306 of that year, March-based month 10, hence
    // 1 January; January and February belong to the next calendar year, so 369 + 1600 + 1 = 1970.
    dias += 719468;
    const std::int64_t era = dias / 146097;
    const auto dia_era = static_cast<unsigned>(dias - era * 146097);
    const unsigned anio_era = (dia_era - dia_era / 1460 + dia_era / 36524 - dia_era / 146096) / 365;
    const unsigned dia_anio = dia_era - (365 * anio_era + anio_era / 4 - anio_era / 100);
    const unsigned mes_marzo = (5 * dia_anio + 2) / 153;
    const unsigned dia = dia_anio - (153 * mes_marzo + 2) / 5 + 1;
    const unsigned mes = mes_marzo < 10 ? mes_marzo + 3 : mes_marzo - 9;
    return {static_cast<std::int64_t>(anio_era) + era * 400 + (mes <= 2 ? 1 : 0), mes, dia};
}

}  // namespace

std::uint32_t tamano_estimado(std::uint64_t bytes) noexcept {
    // Rounds down: 1535 bytes count as 1 KiB, 1023 as 0.
    const std::uint64_t kib = bytes / 1024;
    return kib > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(kib);
}

std::optional<std::string> fecha_instalacion(std::int64_t segundos_unix) {
    // Also keeps fecha_de_dias to non-negative days, where its truncating divisions are right.
    if (segundos_unix < 0) return std::nullopt;
    const Fecha f = fecha_de_dias(segundos_unix / 86400);
    char texto[32];
    std::snprintf(texto, sizeof texto, "%04lld%02u%02u", static_cast<long long>(f.anio), f.mes, f.dia);
    return std::string(texto);
}

}  // namespace tendora

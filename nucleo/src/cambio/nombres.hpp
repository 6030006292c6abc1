// The names the swap gives what it writes and sets aside, and its journal's: the repair and
// the folder rules must know them as ours.
#pragma once

#include <string_view>

namespace tendora {

constexpr std::string_view PREFIJO = ".tendora-";
constexpr std::string_view SUFIJO_NUEVO = ".nuevo";
constexpr std::string_view SUFIJO_VIEJO = ".viejo";
constexpr std::string_view NOMBRE_DIARIO = ".tendora-diario";

// Whether a file name is one of ours: the prefix, a process and an index ("123-4"), a
// suffix (a set-aside new file has both), or the journal.
bool es_nombre_temporal(std::string_view nombre);

// The same, or the record of what is installed: what a folder of Tendora's may hold besides
// the payload.
bool es_nombre_nuestro(std::string_view nombre);

}  // namespace tendora

#include "cambio/nombres.hpp"

#include <algorithm>

#include "inventario/inventario.hpp"

namespace tendora {

bool es_nombre_temporal(std::string_view nombre) {
    if (nombre == NOMBRE_DIARIO) return true;
    if (!nombre.starts_with(PREFIJO)) return false;
    nombre.remove_prefix(PREFIJO.size());
    const std::size_t largo = nombre.size();
    // Completing a cut-off swap sets an old file aside under a temporary name and ".viejo".
    if (nombre.ends_with(SUFIJO_VIEJO)) nombre.remove_suffix(SUFIJO_VIEJO.size());
    if (nombre.ends_with(SUFIJO_NUEVO)) nombre.remove_suffix(SUFIJO_NUEVO.size());
    return nombre.size() < largo && !nombre.empty() &&
           std::all_of(nombre.begin(), nombre.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
}

bool es_nombre_nuestro(std::string_view nombre) { return es_nombre_temporal(nombre) || nombre == NOMBRE_INVENTARIO; }

}  // namespace tendora

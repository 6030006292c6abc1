#include "turno/nombres.hpp"

#include "producto/producto.hpp"

namespace tendora {

std::vector<std::string> nombres_turno(std::optional<std::string_view> sid) {
    const std::string base(IDENTIFICADOR_INSTALADOR);
    if (!sid) return {"Local\\" + base};
    // A SID holds only letters, digits and '-': nothing the object manager reads as a path.
    const std::string propio = base + "." + std::string(*sid);
    return {"Global\\" + propio, "Local\\" + propio};
}

std::string descriptor_turno(std::string_view sid) {
    const std::string cuenta(sid);
    // Protected, so no inherited entry lets anyone else in; generic all maps to the mutex's rights.
    return "O:" + cuenta + "D:P(A;;GA;;;" + cuenta + ")";
}

}  // namespace tendora

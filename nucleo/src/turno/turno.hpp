// One installer or uninstaller at a time for a user, in all of the user's sessions.
#pragma once

#include <chrono>
#include <optional>

#include "fallo/fallo.hpp"
#include "win/recurso.hpp"

namespace tendora {

inline constexpr std::chrono::seconds ESPERA_TURNO{3};

// Takes the account's named mutex (nombres.hpp), waiting up to `espera` for another
// installer or uninstaller to finish; it is held while the returned owner lives (and given
// up when the process ends). Nothing when another one still holds it; a Fallo only when no
// name of the turn can be used at all. A name held by another account is logged and passed over.
Resultado<std::optional<win::ObjetoNucleo>> esperar_turno(std::chrono::milliseconds espera = ESPERA_TURNO);

}  // namespace tendora

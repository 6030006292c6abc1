// One installer at a time in a user's session.
#pragma once

#include <chrono>

#include "fallo/fallo.hpp"
#include "win/recurso.hpp"

namespace tendora {

// The named mutex that every installer of this session holds for its whole run.
inline constexpr wchar_t NOMBRE_TURNO[] = L"Local\\com.ostrek.pos.setup";
inline constexpr std::chrono::seconds ESPERA_TURNO{3};

// Takes the mutex, waiting up to `espera` for another installer to finish; the mutex is
// held while the returned owner lives (and given up when the process ends). A Fallo
// when another installer still holds it.
Resultado<win::Manejador> esperar_turno(std::chrono::milliseconds espera = ESPERA_TURNO);

}  // namespace tendora

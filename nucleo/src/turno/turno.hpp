// One installer at a time in a user's session.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <string_view>

#include "fallo/fallo.hpp"
#include "producto/producto.hpp"
#include "win/recurso.hpp"

namespace tendora {

namespace detalle {
// "Local\<installer's identifier>", NUL-terminated, made at compile time (the identifier is ASCII).
inline constexpr auto TEXTO_TURNO = [] {
    constexpr std::wstring_view sesion = L"Local\\";
    std::array<wchar_t, sesion.size() + IDENTIFICADOR_INSTALADOR.size() + 1> nombre{};
    std::copy(sesion.begin(), sesion.end(), nombre.begin());
    std::copy(IDENTIFICADOR_INSTALADOR.begin(), IDENTIFICADOR_INSTALADOR.end(), nombre.begin() + sesion.size());
    return nombre;
}();
}  // namespace detalle

// The named mutex that every installer of this session holds for its whole run.
inline constexpr const wchar_t* NOMBRE_TURNO = detalle::TEXTO_TURNO.data();
inline constexpr std::chrono::seconds ESPERA_TURNO{3};

// Takes the mutex, waiting up to `espera` for another installer to finish; the mutex is
// held while the returned owner lives (and given up when the process ends). Nothing when
// another installer still holds it; a Fallo only when the mutex cannot be used at all.
Resultado<std::optional<win::ObjetoNucleo>> esperar_turno(std::chrono::milliseconds espera = ESPERA_TURNO);

}  // namespace tendora

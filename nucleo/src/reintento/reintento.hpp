// When a failed file operation is worth trying again, and how long to keep at it. Real-time
// scanners, indexers and backup agents open a freshly written file for a moment without
// delete sharing; a rename or delete of it then fails, and succeeds once they let go.
// Portable: the system's error codes are named here by their values.
#pragma once

#include <algorithm>
#include <cstdint>

namespace tendora::reintento {

inline constexpr std::uint32_t ACCESO_DENEGADO = 5;        // ERROR_ACCESS_DENIED
inline constexpr std::uint32_t USO_COMPARTIDO = 32;        // ERROR_SHARING_VIOLATION
inline constexpr std::uint32_t BLOQUEO = 33;               // ERROR_LOCK_VIOLATION
inline constexpr std::uint32_t BORRADO_PENDIENTE = 303;    // ERROR_DELETE_PENDING
inline constexpr std::uint32_t ARCHIVO_PROYECTADO = 1224;  // ERROR_USER_MAPPED_FILE

// What one operation may wait in all. A scanner holds a file for a few hundred ms, a deep
// scan of a large new executable a few seconds; a file still held after 10 s is held for
// good (a running program, a stuck agent). Even a rollback that meets several such files
// stays far inside the time-outs of fleet tools (an hour and more) and of a person watching.
inline constexpr std::uint32_t PLAZO_MS = 10000;

// Errors another program's open handle causes, which go when it closes the file. Any other
// error is real and fails at once.
[[nodiscard]] constexpr bool es_transitorio(std::uint32_t error) noexcept {
    return error == ACCESO_DENEGADO || error == USO_COMPARTIDO || error == BLOQUEO || error == BORRADO_PENDIENTE ||
           error == ARCHIVO_PROYECTADO;
}

// The wait before retry `n` (from 0): doubling from 10 ms, so that a hold of a few hundred
// ms costs little more than itself, up to steps of one second.
[[nodiscard]] constexpr std::uint32_t paso_ms(std::uint32_t n) noexcept {
    return n >= 7 ? 1000 : std::uint32_t{10} << n;
}

struct Intentos {
    std::uint32_t error = 0;       // the last attempt's, 0 when it succeeded
    std::uint32_t reintentos = 0;  // attempts after the first
    std::uint32_t esperado_ms = 0;
};

// Runs `operacion` (0 on success, else the system's error) until it succeeds, fails with an
// error that is not transient, or has waited `plazo_ms`; the last wait is cut to the budget
// so that one attempt comes at its very end. `dormir(ms)` waits.
template <class Operacion, class Dormir>
Intentos reintentar(Operacion&& operacion, Dormir&& dormir, std::uint32_t plazo_ms = PLAZO_MS) {
    Intentos r;
    for (;;) {
        r.error = operacion();
        if (r.error == 0 || !es_transitorio(r.error) || r.esperado_ms >= plazo_ms) return r;
        const std::uint32_t paso = std::min(paso_ms(r.reintentos), plazo_ms - r.esperado_ms);
        dormir(paso);
        r.esperado_ms += paso;
        ++r.reintentos;
    }
}

}  // namespace tendora::reintento

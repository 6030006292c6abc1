// The Win32 "ask for the size, then call again" pattern, written once.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>

#include "fallo/fallo.hpp"

namespace tendora::win {

// Fills a buffer of the caller's with a Win32 call. `llamar(datos, capacidad)` answers
// with an optional count: nothing when the call failed (the system's error is taken then,
// before anything else runs); less than `capacidad` when what it wrote fit (that many elements); `capacidad`
// or more when the buffer was too small (the size needed, when the API tells it, else the
// buffer is doubled). It is called again while the answer keeps growing, since what it
// reports may change between calls.
template <class Bufer = std::wstring, class Llamada>
Resultado<Bufer> llenar_creciente(Llamada llamar, std::size_t inicial = MAX_PATH) {
    // Past this no path, variable or value of ours can be: a call that still asks for more
    // is taken to have failed.
    constexpr std::size_t TOPE = std::size_t{1} << 24;
    Bufer bufer(std::max<std::size_t>(inicial, 1), {});
    for (;;) {
        const std::optional<std::size_t> n = llamar(bufer.data(), static_cast<DWORD>(bufer.size()));
        if (!n) return ultimo_fallo_sistema();
        if (*n < bufer.size()) {
            bufer.resize(*n);
            return bufer;
        }
        if (bufer.size() >= TOPE) return fallo_sistema(ERROR_INSUFFICIENT_BUFFER);
        bufer.resize(*n > bufer.size() ? *n : bufer.size() * 2);
    }
}

// For the calls that answer 0 on failure, the length written (without its NUL) when it
// fits and the size needed (with its NUL) when it does not: GetFullPathNameW,
// GetLongPathNameW, GetFinalPathNameByHandleW, GetTempPathW, GetModuleFileNameW (which
// answers the capacity itself when it cut the text).
template <class Llamada>
Resultado<std::wstring> texto_del_sistema(Llamada llamar, std::size_t inicial = MAX_PATH) {
    return llenar_creciente(
        [&](wchar_t* datos, DWORD capacidad) -> std::optional<std::size_t> {
            const DWORD n = llamar(datos, capacidad);
            if (n == 0) return std::nullopt;
            return n;
        },
        inicial);
}

}  // namespace tendora::win

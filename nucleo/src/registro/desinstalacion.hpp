// The per-user uninstall registration: how "Agregar o quitar programas" lists the
// application, and how a later run finds its folder again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <windows.h>

#include <functional>

#include "fallo/fallo.hpp"
#endif

namespace tendora {

// EstimatedSize: whole KiB, capped at what a DWORD holds.
std::uint32_t tamano_estimado(std::uint64_t bytes) noexcept;

// InstallDate for a moment in seconds since 1970-01-01 UTC: the UTC date as YYYYMMDD;
// nothing before 1970.
std::optional<std::string> fecha_instalacion(std::int64_t segundos_unix);

// Whether a listed entry is a link (symbolic link or junction), never to be followed.
bool es_enlace(std::uint32_t atributos, std::uint32_t etiqueta_reparse) noexcept;

#ifdef _WIN32

// What the registration needs from the system, replaceable to inject a failing write
// or a chosen clock.
struct SistemaRegistro {
    std::function<LSTATUS(HKEY clave, const wchar_t* nombre, DWORD tipo, const BYTE* datos, DWORD tamano)>
        escribir_valor;
    std::function<std::int64_t()> segundos_unix;
};
SistemaRegistro sistema_registro_real();

// Writes the eleven values of HKCU\...\Uninstall\Tendora for the folder. When a write
// fails, the key is put back as it was (removed when it was not there).
Resultado<> registrar_desinstalacion(std::string_view carpeta,
                                     const SistemaRegistro& sistema = sistema_registro_real());

// Bytes below a folder, links not followed; what cannot be listed counts as 0.
std::uint64_t tamano_carpeta(std::string_view carpeta);

#endif

}  // namespace tendora

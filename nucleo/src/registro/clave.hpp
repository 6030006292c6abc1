// The per-user uninstall key: how "Agregar o quitar programas" lists the application, and
// how a later run finds its folder again. Written and removed here only. Windows only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "fallo/fallo.hpp"

namespace tendora {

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

// Removes the key when it names `carpeta` (a later install elsewhere owns it otherwise);
// a missing key is fine. Logs what it did.
Resultado<> quitar_desinstalacion(std::string_view carpeta);

// The DisplayVersion of the key, when the key names `carpeta`: the version an install of
// before the record of what is installed left there.
std::optional<std::string> version_registrada(std::string_view carpeta);

// Bytes below a folder, links not followed and names of ours left out (what the folder holds
// once a swap is final); what cannot be listed counts as 0.
std::uint64_t tamano_carpeta(std::string_view carpeta);

}  // namespace tendora

/*
 * Draws bytes from Windows' preferred system generator and spells them in hexadecimal; when the
 * generator fails, the caller gets a Fallo and no text.
 */
#include <windows.h>
#include <bcrypt.h>

#include <vector>

#include "marco/azar.hpp"

namespace tendora::marco {

Resultado<std::string> hex_aleatorio(std::size_t octetos) {
    std::vector<unsigned char> azar(octetos);
    const NTSTATUS estado =
        BCryptGenRandom(nullptr, azar.data(), static_cast<ULONG>(azar.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(estado)) {
        return Fallo("no se pudo obtener azar del sistema", fallo_com(HRESULT_FROM_NT(estado)));
    }
    constexpr char DIGITOS[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(octetos * 2);
    for (unsigned char o : azar) {
        // High half first: 0x3a appends '3', then 'a'.
        hex += DIGITOS[o >> 4];
        hex += DIGITOS[o & 0x0f];
    }
    return hex;
}

}  // namespace tendora::marco

/*
 * Reads registry values as UTF-8 text: a key is opened into an owning handle, the value's bytes
 * are fetched into a buffer that can grow, and the portable decoder turns them into text according
 * to the stored type.
 */
#include "win/registro.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "win/registro_texto.hpp"
#include "win/bufer.hpp"
#include "win/texto_win.hpp"

namespace tendora::win {

Resultado<ClaveRegistro> abrir_clave(HKEY raiz, const std::wstring& subclave, REGSAM acceso) {
    ClaveRegistro clave;
    const LSTATUS r = RegOpenKeyExW(raiz, subclave.c_str(), 0, acceso, clave.receptor());
    if (r != ERROR_SUCCESS) return fallo_sistema(static_cast<std::uint32_t>(r));
    return clave;
}

std::optional<std::string> leer_texto(HKEY clave, std::string_view nombre) {
    const std::wstring nombre_w = ancho(nombre);
    // Filled in by the same query that fills the buffer, so the type belongs to the data finally
    // decoded.
    DWORD tipo = 0;
    auto datos = llenar_creciente<std::vector<BYTE>>(
        [&](BYTE* bufer, DWORD capacidad) -> std::optional<std::size_t> {
            // The query overwrites this with a byte count, so it starts again from the capacity at
            // each attempt.
            DWORD tamano = capacidad;
            const LSTATUS r = RegQueryValueExW(clave, nombre_w.c_str(), nullptr, &tipo, bufer, &tamano);
            if (r != ERROR_SUCCESS && r != ERROR_MORE_DATA) {
                // Registry functions return their error instead of setting the thread's last
                // error, so it is copied there.
                SetLastError(static_cast<DWORD>(r));
                return std::nullopt;
            }
            // ERROR_MORE_DATA leaves in `tamano` what the value needs now.
            return r == ERROR_MORE_DATA ? std::max<std::size_t>(tamano, capacidad) : tamano;
        },
        2048);
    if (!datos) return std::nullopt;
    return texto_de_valor_registro(tipo, std::span<const std::uint8_t>(datos.valor().data(), datos.valor().size()));
}

std::optional<std::string> leer_texto(HKEY raiz, const std::wstring& subclave, std::string_view nombre, REGSAM acceso) {
    auto clave = abrir_clave(raiz, subclave, acceso);
    if (!clave) return std::nullopt;
    // `clave` keeps the key open until the read has finished, then closes it on return.
    return leer_texto(clave.valor().get(), nombre);
}

}  // namespace tendora::win

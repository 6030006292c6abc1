/*
 * Returns a view of a named resource's bytes where the loaded image holds them, with no copy to
 * free; a failed lookup or load gives an empty span.
 */
#include "win/recursos.hpp"

#include <windows.h>

namespace tendora::win {

std::span<const std::uint8_t> recurso_propio(const wchar_t* nombre) noexcept {
    HRSRC recurso = FindResourceW(nullptr, nombre, MAKEINTRESOURCEW(10));  // RT_RCDATA
    if (recurso == nullptr) return {};
    HGLOBAL cargado = LoadResource(nullptr, recurso);
    const void* datos = cargado != nullptr ? LockResource(cargado) : nullptr;
    if (datos == nullptr) return {};
    return {static_cast<const std::uint8_t*>(datos), SizeofResource(nullptr, recurso)};
}

}  // namespace tendora::win

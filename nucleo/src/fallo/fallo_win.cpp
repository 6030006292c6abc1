/*
 * Turns Windows error codes and COM results into Fallo values that keep code and origin beside a
 * text built from the system's message.
 */
#include <windows.h>

#include "fallo/fallo.hpp"
#include "win/recurso.hpp"
#include "win/texto_win.hpp"

namespace tendora {

namespace {

std::string descripcion_del_sistema(std::uint32_t codigo) {
    win::MemoriaLocal<wchar_t> texto;
    const DWORD largo =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, codigo, 0, reinterpret_cast<wchar_t*>(texto.receptor()), 0, nullptr);
    // No message for the code gives length 0 and an empty description.
    return largo != 0 ? win::estrecho({texto.get(), largo}) : std::string();
}

}  // namespace

Fallo fallo_sistema(std::uint32_t codigo) {
    return Fallo(texto_error_sistema(codigo, descripcion_del_sistema(codigo)), Origen::Sistema, codigo);
}

// GetLastError is read before the message lookup can overwrite it.
Fallo ultimo_fallo_sistema() { return fallo_sistema(GetLastError()); }

Fallo fallo_com(std::uint32_t codigo) {
    return Fallo(texto_error_com(codigo, descripcion_del_sistema(codigo)), Origen::Com, codigo);
}

}  // namespace tendora

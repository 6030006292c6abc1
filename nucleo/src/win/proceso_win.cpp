#include "win/proceso.hpp"

#include <windows.h>

namespace tendora::win {

Resultado<Proceso> iniciar_proceso(const std::wstring& programa, std::wstring linea, const std::wstring& carpeta,
                                   Herencia herencia) {
    const bool heredar = herencia == Herencia::Heredables;
    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    // Empty standard handles are named outright when nothing is inherited, because Wine hands
    // the parent's over to a child that inherits nothing (Windows does not).
    inicio.dwFlags = STARTF_USESTDHANDLES;
    if (heredar) {
        inicio.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        inicio.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        inicio.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    PROCESS_INFORMATION creado{};
    if (!CreateProcessW(programa.c_str(), linea.data(), nullptr, nullptr, heredar ? TRUE : FALSE, 0, nullptr,
                        carpeta.c_str(), &inicio, &creado)) {
        return ultimo_fallo_sistema();
    }
    return Proceso(creado);
}

}  // namespace tendora::win

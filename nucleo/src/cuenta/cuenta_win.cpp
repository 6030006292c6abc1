#include <windows.h>

#include <sddl.h>

#include "cuenta/cuenta.hpp"
#include "win/recurso.hpp"
#include "win/texto_win.hpp"

namespace tendora {

std::optional<std::string> sid_del_proceso() {
    HANDLE crudo_token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &crudo_token)) return std::nullopt;
    const win::ObjetoNucleo token(crudo_token);
    // TOKEN_USER and the largest SID there is: no need to ask for the size first.
    alignas(TOKEN_USER) BYTE datos[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD largo = 0;
    if (!GetTokenInformation(token.get(), TokenUser, datos, sizeof datos, &largo)) return std::nullopt;
    LPWSTR crudo = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(datos)->User.Sid, &crudo)) return std::nullopt;
    const win::MemoriaLocal<wchar_t> texto(crudo);
    return win::estrecho(texto.get());
}

}  // namespace tendora

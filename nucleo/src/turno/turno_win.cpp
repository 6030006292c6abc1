#include "turno/turno.hpp"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <string>

#include "bitacora/bitacora.hpp"
#include "cuenta/cuenta.hpp"
#include "turno/nombres.hpp"
#include "win/texto_win.hpp"

namespace tendora {
namespace {

constexpr const char* NO_SE_PUDO = "no se pudo comprobar si hay otro instalador de Tendora en marcha";

using Turno = std::optional<win::ObjetoNucleo>;

// Ours are made with the account as owner; anything else under the name is somebody else's.
bool de_la_cuenta(HANDLE mutex, const std::string& sid) {
    PSID dueno = nullptr;
    win::MemoriaLocal<void> descriptor;
    if (GetSecurityInfo(mutex, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &dueno, nullptr, nullptr, nullptr,
                        descriptor.receptor()) != ERROR_SUCCESS) {
        return false;
    }
    win::MemoriaLocal<wchar_t> texto;
    return ConvertSidToStringSidW(dueno, texto.receptor()) && win::estrecho(texto.get()) == sid;
}

// The mutex of one name; nothing when another account holds that name.
Resultado<Turno> abrir(const std::string& nombre, const std::optional<std::string>& sid) {
    win::MemoriaLocal<void> descriptor;
    if (sid && !ConvertStringSecurityDescriptorToSecurityDescriptorW(win::ancho(descriptor_turno(*sid)).c_str(),
                                                                     SDDL_REVISION_1, descriptor.receptor(), nullptr)) {
        Fallo causa = ultimo_fallo_sistema();
        return Fallo(NO_SE_PUDO, std::move(causa));
    }
    SECURITY_ATTRIBUTES seguridad{sizeof seguridad, descriptor.get(), FALSE};
    win::ObjetoNucleo mutex(CreateMutexW(sid ? &seguridad : nullptr, FALSE, win::ancho(nombre).c_str()));
    const DWORD error = GetLastError();
    if (!mutex) {
        // Its security shuts us out, or it is another kind of object: made by someone else.
        if (error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_HANDLE) return Turno();
        return Fallo(NO_SE_PUDO, fallo_sistema(error));
    }
    if (sid && error == ERROR_ALREADY_EXISTS && !de_la_cuenta(mutex.get(), *sid)) return Turno();
    return Turno(std::move(mutex));
}

Resultado<Turno> esperar(win::ObjetoNucleo mutex, std::chrono::milliseconds espera) {
    // An installer that ended without letting go (killed) leaves it abandoned: ours now.
    switch (WaitForSingleObject(mutex.get(), static_cast<DWORD>(espera.count()))) {
        case WAIT_OBJECT_0:
        case WAIT_ABANDONED: return Turno(std::move(mutex));
        case WAIT_TIMEOUT: return Turno();
        default: {
            Fallo causa = ultimo_fallo_sistema();
            return Fallo(NO_SE_PUDO, std::move(causa));
        }
    }
}

}  // namespace

Resultado<Turno> esperar_turno(std::chrono::milliseconds espera) {
    const std::optional<std::string> sid = sid_del_proceso();
    for (const std::string& nombre : nombres_turno(sid)) {
        auto turno = abrir(nombre, sid);
        if (!turno) return std::move(turno).fallo();
        if (turno.valor()) return esperar(std::move(*turno.valor()), espera);
        bitacora("Aviso: " + nombre + " lo tiene otra cuenta; no se espera por él");
    }
    return Fallo(NO_SE_PUDO, Fallo("otra cuenta tiene todos los nombres del turno"));
}

}  // namespace tendora

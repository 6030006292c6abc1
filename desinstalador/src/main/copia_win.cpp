#include "copia.hpp"

#include <windows.h>

#include <optional>

#include "args/linea.hpp"
#include "seguridad/lugar.hpp"
#include "producto/producto.hpp"
#include "rutas/ruta.hpp"
#include "win/bufer.hpp"
#include "win/proceso.hpp"
#include "win/recurso.hpp"
#include "win/temporal.hpp"
#include "win/texto_win.hpp"

namespace tendora {
namespace {

constexpr DWORD ESPERA_ORIGINAL_MS = 30000;

Resultado<std::wstring> ejecutable_propio() {
    auto ruta = win::texto_del_sistema(
        [](wchar_t* datos, DWORD capacidad) { return GetModuleFileNameW(nullptr, datos, capacidad); });
    if (!ruta) return Fallo("no se pudo saber dónde está el desinstalador", std::move(ruta).fallo());
    return std::move(ruta).valor();
}

std::optional<DWORD> proceso_padre() {
    auto procesos = win::listar_procesos();
    if (!procesos) return std::nullopt;
    for (const win::ProcesoEnLista& p : procesos.valor()) {
        if (p.id == GetCurrentProcessId()) return p.padre;
    }
    return std::nullopt;
}

}  // namespace

Resultado<std::string> carpeta_propia() {
    auto exe = ejecutable_propio();
    if (!exe) return std::move(exe).fallo();
    return win::estrecho(exe.valor().substr(0, exe.valor().find_last_of(L'\\')));
}

Resultado<win::Proceso> seguir_desde_copia(const std::vector<std::string>& argumentos) {
    auto exe = ejecutable_propio();
    if (!exe) return std::move(exe).fallo();
    auto temporal = win::carpeta_temporal();
    if (!temporal) return std::move(temporal).fallo();
    const std::wstring& carpeta_temporal = temporal.valor();
    const std::wstring copia = carpeta_temporal + L"tendora-desinstalar-" + std::to_wstring(GetCurrentProcessId()) +
                               L"-" + std::to_wstring(GetTickCount64()) + L".exe";
    const std::string no_copiado = "no se pudo copiar el desinstalador a " + win::estrecho(carpeta_temporal);
    if (!CopyFileW(exe.valor().c_str(), copia.c_str(), TRUE)) {
        Fallo causa = ultimo_fallo_sistema();
        return Fallo(no_copiado, std::move(causa));
    }

    // The copy inherits the only handle to its own file, opened to delete on close: the file
    // goes when the copy ends. The handle asks nothing but deletion, so the loader may still
    // map the image.
    SECURITY_ATTRIBUTES heredable{sizeof heredable, nullptr, TRUE};
    win::ArchivoAbierto borrar_al_final(CreateFileW(copia.c_str(), DELETE | SYNCHRONIZE,
                                                    FILE_SHARE_READ | FILE_SHARE_DELETE, &heredable, OPEN_EXISTING,
                                                    FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!borrar_al_final) {
        const DWORD error = GetLastError();
        DeleteFileW(copia.c_str());
        return Fallo(no_copiado, fallo_sistema(error));
    }
    // Started in the temporary folder: a current directory inside the install folder would
    // keep that folder from being removed. It inherits that handle and the caller's standard
    // ones, so the copy's report reaches the caller's output too.
    auto iniciada = win::iniciar_proceso(copia, win::ancho(linea_de_ordenes(win::estrecho(copia), argumentos)),
                                         carpeta_temporal, win::Herencia::Heredables);
    if (!iniciada) return Fallo("no se pudo iniciar la copia del desinstalador", std::move(iniciada).fallo());
    return std::move(iniciada).valor();
}

int esperar_a_la_copia(const win::Proceso& copia) {
    // No time limit: the copy may be waiting on a person's answer.
    DWORD codigo = 1;
    if (WaitForSingleObject(copia.proceso.get(), INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(copia.proceso.get(), &codigo)) {
        return 1;
    }
    return static_cast<int>(codigo);
}

Original::Original(std::string_view carpeta) {
    auto padre = proceso_padre();
    if (!padre) return;
    win::ObjetoNucleo proceso(
        OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, *padre));
    if (!proceso) return;  // already gone
    // An identifier may be reused once its process is gone: answer only the uninstaller itself,
    // known by what its file is, since it may have been started through a short name or a link.
    auto imagen = win::imagen_de_proceso(proceso.get());
    const auto propio = identidad_de(unir(carpeta, DESINSTALADOR));
    if (!imagen || !propio || identidad_de(win::estrecho(*imagen)) != propio) return;
    proceso_ = std::move(proceso);
}

int Original::responder(int codigo) {
    if (!proceso_) return codigo;
    // Its running image keeps its file from being removed, and its exit code must be the
    // work's: it is ended with that code, which its caller reads as it would its return.
    if (TerminateProcess(proceso_.get(), static_cast<UINT>(codigo))) {
        WaitForSingleObject(proceso_.get(), ESPERA_ORIGINAL_MS);
    }
    proceso_.reponer();
    return codigo;
}

}  // namespace tendora

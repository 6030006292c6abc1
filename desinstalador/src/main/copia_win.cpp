#include "copia.hpp"

#include <windows.h>
#include <tlhelp32.h>

#include <optional>

#include "desinstalar/lista.hpp"
#include "lanzador/lanzador.hpp"
#include "producto/producto.hpp"
#include "rutas/ruta.hpp"
#include "win/recurso.hpp"
#include "win/temporal.hpp"
#include "win/texto_win.hpp"

namespace tendora {
namespace {

constexpr DWORD ESPERA_ORIGINAL_MS = 30000;

std::optional<std::wstring> ejecutable_propio() {
    std::wstring ruta(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, ruta.data(), static_cast<DWORD>(ruta.size()));
        if (n == 0) return std::nullopt;
        if (n < ruta.size()) {
            ruta.resize(n);
            return ruta;
        }
        ruta.resize(ruta.size() * 2);
    }
}

std::optional<DWORD> proceso_padre() {
    win::ManejadorArchivo foto(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!foto) return std::nullopt;
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    for (BOOL hay = Process32FirstW(foto.get(), &e); hay; hay = Process32NextW(foto.get(), &e)) {
        if (e.th32ProcessID == GetCurrentProcessId()) return e.th32ParentProcessID;
        e.dwSize = sizeof e;
    }
    return std::nullopt;
}

std::optional<std::string> imagen_de(HANDLE proceso) {
    std::wstring ruta(MAX_PATH * 4, L'\0');
    DWORD n = static_cast<DWORD>(ruta.size());
    if (!QueryFullProcessImageNameW(proceso, 0, ruta.data(), &n)) return std::nullopt;
    ruta.resize(n);
    return win::estrecho(ruta);
}

}  // namespace

Resultado<std::string> carpeta_propia() {
    auto exe = ejecutable_propio();
    if (!exe) return Fallo("no se pudo saber dónde está el desinstalador", fallo_sistema(GetLastError()));
    return win::estrecho(exe->substr(0, exe->find_last_of(L'\\')));
}

Resultado<> seguir_desde_copia(const std::vector<std::string>& argumentos) {
    auto exe = ejecutable_propio();
    if (!exe) return Fallo("no se pudo saber dónde está el desinstalador", fallo_sistema(GetLastError()));
    auto temporal = win::carpeta_temporal();
    if (!temporal) return Fallo("no se pudo determinar la carpeta temporal");
    const std::wstring copia = *temporal + L"tendora-desinstalar-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                               std::to_wstring(GetTickCount64()) + L".exe";
    const std::string no_copiado = "no se pudo copiar el desinstalador a " + win::estrecho(*temporal);
    if (!CopyFileW(exe->c_str(), copia.c_str(), TRUE)) return Fallo(no_copiado, fallo_sistema(GetLastError()));

    // The copy inherits the only handle to its own file, opened to delete on close: the file
    // goes when the copy ends. The handle asks nothing but deletion, so the loader may still
    // map the image.
    SECURITY_ATTRIBUTES heredable{sizeof heredable, nullptr, TRUE};
    win::ManejadorArchivo borrar_al_final(CreateFileW(copia.c_str(), DELETE | SYNCHRONIZE,
                                                      FILE_SHARE_READ | FILE_SHARE_DELETE, &heredable, OPEN_EXISTING,
                                                      FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!borrar_al_final) {
        const DWORD error = GetLastError();
        DeleteFileW(copia.c_str());
        return Fallo(no_copiado, fallo_sistema(error));
    }
    std::wstring linea = win::ancho(linea_de_ordenes(win::estrecho(copia), argumentos));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;  // the copy's report reaches the caller's output too
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    // Started in the temporary folder: a current directory inside the install folder would
    // keep that folder from being removed.
    if (!CreateProcessW(copia.c_str(), linea.data(), nullptr, nullptr, TRUE, 0, nullptr, temporal->c_str(), &si, &pi)) {
        return Fallo("no se pudo iniciar la copia del desinstalador", fallo_sistema(GetLastError()));
    }
    win::Manejador proceso(pi.hProcess);
    win::Manejador hilo(pi.hThread);
    return {};
}

void esperar_al_original(std::string_view carpeta) {
    auto padre = proceso_padre();
    if (!padre) return;
    win::Manejador proceso(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, *padre));
    if (!proceso) return;  // already gone
    // An identifier may be reused once its process is gone: wait only for the uninstaller itself.
    auto imagen = imagen_de(proceso.get());
    if (!imagen || !ruta_igual_a(*imagen, unir(carpeta, DESINSTALADOR))) return;
    WaitForSingleObject(proceso.get(), ESPERA_ORIGINAL_MS);
}

}  // namespace tendora

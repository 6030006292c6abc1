/*
 * Starts programs, lists the running processes and finds a process's executable, turning raw Win32
 * answers into owned handles and strings. The three functions share no state.
 */
#include "win/proceso.hpp"

#include <windows.h>
#include <tlhelp32.h>

#include "win/bufer.hpp"

namespace tendora::win {

Resultado<Proceso> iniciar_proceso(const std::wstring& programa, std::wstring linea, const std::wstring& carpeta,
                                   Herencia herencia) {
    const bool heredar = herencia == Herencia::Heredables;
    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    // Empty standard handles are named outright when nothing is inherited, because Wine hands
    // the parent's over to a child that inherits nothing (Windows does not).
    inicio.dwFlags = STARTF_USESTDHANDLES;
    // These handles reach the child only because TRUE is passed for inheritance below; the two
    // must change together.
    if (heredar) {
        inicio.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        inicio.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        inicio.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    PROCESS_INFORMATION creado{};
    // CreateProcessW may write into the command line, so it gets the buffer of our own by-value
    // copy.
    if (!CreateProcessW(programa.c_str(), linea.data(), nullptr, nullptr, heredar ? TRUE : FALSE, 0, nullptr,
                        carpeta.c_str(), &inicio, &creado)) {
        return ultimo_fallo_sistema();
    }
    // From here the returned owner closes both the process and the thread handle.
    return Proceso(creado);
}

Resultado<std::vector<ProcesoEnLista>> listar_procesos() {
    // 568 bytes is the 64-bit layout: 44 bytes of fields and padding, 260 UTF-16 units (520 bytes)
    // and 4 bytes of tail padding.
    static_assert(sizeof(PROCESSENTRY32W) == 568);
    const Instantanea instantanea(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!instantanea) return ultimo_fallo_sistema();
    std::vector<ProcesoEnLista> procesos;
    PROCESSENTRY32W entrada{};
    entrada.dwSize = sizeof entrada;
    BOOL hay = Process32FirstW(instantanea.get(), &entrada);
    for (; hay; hay = Process32NextW(instantanea.get(), &entrada)) {
        const auto* nombre = reinterpret_cast<const char16_t*>(entrada.szExeFile);
        // The explicit length copies all 260 units; building from the pointer alone would stop at
        // the first NUL.
        procesos.push_back(
            {entrada.th32ProcessID, entrada.th32ParentProcessID, std::u16string(nombre, std::size(entrada.szExeFile))});
        entrada.dwSize = sizeof entrada;
    }
    // The loop ends alike at the end of the list and on a failure, of the first call too; only the
    // last error tells them apart, so nothing may run before it is read.
    if (const DWORD error = GetLastError(); error != ERROR_NO_MORE_FILES) return fallo_sistema(error);
    return procesos;
}

std::optional<std::wstring> imagen_de_proceso(HANDLE proceso) {
    auto imagen = llenar_creciente([&](wchar_t* datos, DWORD capacidad) -> std::optional<std::size_t> {
        DWORD n = capacidad;
        // On success n has become the length without the NUL, so it is below the capacity and ends
        // the growing.
        if (QueryFullProcessImageNameW(proceso, 0, datos, &n)) return n;
        // It does not say how much it needs.
        if (GetLastError() == ERROR_INSUFFICIENT_BUFFER) return capacidad;
        // Any other error stops the loop. Answering the capacity, as above, doubles the buffer
        // instead: 260, 520, 1040.
        return std::nullopt;
    });
    if (!imagen) return std::nullopt;
    return std::move(imagen).valor();
}

}  // namespace tendora::win

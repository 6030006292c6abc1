// Peak private memory of another program, measured from outside it, for the install benchmark.
//   memoria.exe PROGRAMA [ARGUMENTOS...]
// Starts PROGRAMA suspended inside a job object, lets it run to its end and prints, one
// "name=value" a line: its exit code, the SizeOfImage of its executable, the peak of its
// private memory and how that peak was read.
//
// Windows keeps the exact peak of committed private memory in the job
// (PeakProcessMemoryUsed). Wine 8 leaves that field at 0 and gives no peak for another
// process either (PeakPagefileUsage is the current anonymous resident size), so there the
// child's private memory is sampled every millisecond while it runs, and the largest
// sample is the peak: a lower bound, exact for memory held longer than a sample apart.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// The image's size as the loader lays it out, from the file's PE header; 0 if unreadable.
DWORD tamano_imagen(const wchar_t* programa) {
    HANDLE archivo = CreateFileW(programa, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (archivo == INVALID_HANDLE_VALUE) return 0;
    unsigned char cabecera[4096];
    DWORD leidos = 0;
    const BOOL ok = ReadFile(archivo, cabecera, sizeof cabecera, &leidos, nullptr);
    CloseHandle(archivo);
    if (!ok || leidos < sizeof(IMAGE_DOS_HEADER)) return 0;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(cabecera);
    const auto pe = static_cast<DWORD>(dos->e_lfanew);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || pe + sizeof(IMAGE_NT_HEADERS64) > leidos) return 0;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(cabecera + pe);
    if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) return 0;
    return nt->OptionalHeader.SizeOfImage;
}

// The child's command line: ours from the first argument on, as it was written.
std::wstring linea_del_hijo() {
    const wchar_t* linea = GetCommandLineW();
    // Skip our own name, quoted or not, then the blanks after it.
    if (*linea == L'"') {
        linea = std::wcschr(linea + 1, L'"');
        linea = linea != nullptr ? linea + 1 : L"";
    } else {
        while (*linea != L'\0' && *linea != L' ' && *linea != L'\t') ++linea;
    }
    while (*linea == L' ' || *linea == L'\t') ++linea;
    return linea;
}

SIZE_T privada_actual(HANDLE proceso) {
    PROCESS_MEMORY_COUNTERS_EX c{};
    c.cb = sizeof c;
    if (!GetProcessMemoryInfo(proceso, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&c), sizeof c)) return 0;
    // Windows fills PrivateUsage; Wine leaves it 0 and reports the anonymous resident size
    // as the page-file usage.
    return std::max(c.PrivateUsage, c.PagefileUsage);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fputs("uso: memoria.exe PROGRAMA [ARGUMENTOS...]\n", stderr);
        return 2;
    }
    std::wstring linea = linea_del_hijo();
    HANDLE trabajo = CreateJobObjectW(nullptr, nullptr);
    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    PROCESS_INFORMATION hijo{};
    if (trabajo == nullptr || !CreateProcessW(nullptr, linea.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                                              nullptr, &inicio, &hijo)) {
        std::fprintf(stderr, "no se pudo iniciar el programa (error %lu)\n", GetLastError());
        return 2;
    }
    if (!AssignProcessToJobObject(trabajo, hijo.hProcess)) {
        std::fprintf(stderr, "no se pudo meter el programa en un trabajo (error %lu)\n", GetLastError());
        TerminateProcess(hijo.hProcess, 1);
        return 2;
    }
    ResumeThread(hijo.hThread);
    SIZE_T muestreado = 0;
    unsigned muestras = 0;
    do {
        muestreado = std::max(muestreado, privada_actual(hijo.hProcess));
        ++muestras;
    } while (WaitForSingleObject(hijo.hProcess, 1) == WAIT_TIMEOUT);

    DWORD salida = 0;
    GetExitCodeProcess(hijo.hProcess, &salida);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limites{};
    const bool exacto =
        QueryInformationJobObject(trabajo, JobObjectExtendedLimitInformation, &limites, sizeof limites, nullptr) &&
        limites.PeakProcessMemoryUsed > 0;
    std::printf("salida=%lu\n", salida);
    std::printf("imagen=%lu\n", tamano_imagen(argv[1]));
    std::printf("pico_privado=%zu\n", static_cast<std::size_t>(exacto ? limites.PeakProcessMemoryUsed : muestreado));
    std::printf("lectura=%s\n", exacto ? "trabajo" : "muestreo");
    std::printf("muestras=%u\n", muestras);
    CloseHandle(hijo.hThread);
    CloseHandle(hijo.hProcess);
    CloseHandle(trabajo);
    return 0;
}

#include "bitacora/bitacora.hpp"

#include <windows.h>

#include <mutex>
#include <string>

#include "win/recurso.hpp"
#include "win/temporal.hpp"
#include "win/texto_win.hpp"

namespace tendora {
namespace {

void escribir_archivo(std::string_view mensaje) {
    auto carpeta = win::carpeta_temporal();
    if (!carpeta) return;
    win::ArchivoAbierto archivo(CreateFileW((carpeta.valor() + L"tendora-setup.log").c_str(), FILE_APPEND_DATA,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!archivo) return;
    // One write per line, so lines from two threads never interleave.
    std::string linea(mensaje);
    linea += "\r\n";
    DWORD escritos = 0;
    WriteFile(archivo.get(), linea.data(), static_cast<DWORD>(linea.size()), &escritos, nullptr);
}

void escribir_salida(std::string_view mensaje) {
    static std::mutex cerrojo;  // the standard-output stream's own lock
    std::lock_guard<std::mutex> guardia(cerrojo);
    HANDLE salida = GetStdHandle(STD_OUTPUT_HANDLE);
    if (salida == nullptr || salida == INVALID_HANDLE_VALUE) return;
    DWORD modo = 0;
    DWORD escritos = 0;
    if (GetConsoleMode(salida, &modo)) {
        std::wstring linea = win::ancho(mensaje) + L"\n";
        WriteConsoleW(salida, linea.data(), static_cast<DWORD>(linea.size()), &escritos, nullptr);
        return;
    }
    std::string linea(mensaje);
    linea += '\n';
    for (std::size_t hecho = 0; hecho < linea.size(); hecho += escritos) {
        if (!WriteFile(salida, linea.data() + hecho, static_cast<DWORD>(linea.size() - hecho), &escritos, nullptr) ||
            escritos == 0) {
            return;  // a closed pipe: the file copy is already written
        }
    }
}

}  // namespace

void bitacora(std::string_view mensaje) noexcept {
    try {
        escribir_archivo(mensaje);
        escribir_salida(mensaje);
    } catch (...) {
        // Out of memory while building a line: the log must never fail its caller.
    }
}

}  // namespace tendora

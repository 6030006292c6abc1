#include <windows.h>

#include "marco/estado_win.hpp"
#include "marco/marco.hpp"
#include "marco/ventana.hpp"
#include "rutas/sistema.hpp"
#include "win/recurso.hpp"
#include "win/texto_win.hpp"

namespace tendora::marco {

namespace {

// One line, written aside and renamed, so a reader never sees half of it.
Resultado<> escribir_direccion(const std::string& archivo, const std::string& direccion) {
    const std::string provisional = archivo + ".tmp";
    {
        win::ArchivoAbierto h(CreateFileW(win::ancho(provisional).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h) {
            Fallo causa = ultimo_fallo_sistema();
            return Fallo("no se pudo crear " + provisional, std::move(causa));
        }
        const std::string linea = direccion + "\n";
        DWORD escritos = 0;
        if (!WriteFile(h.get(), linea.data(), static_cast<DWORD>(linea.size()), &escritos, nullptr)) {
            Fallo causa = ultimo_fallo_sistema();
            return Fallo("no se pudo escribir " + provisional, std::move(causa));
        }
        // A short write without an error: the disk had no room for the rest.
        if (escritos != linea.size())
            return Fallo("no se pudo escribir " + provisional, fallo_sistema(ERROR_DISK_FULL));
    }
    if (!MoveFileExW(win::ancho(provisional).c_str(), win::ancho(archivo).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        Fallo causa = ultimo_fallo_sistema();
        return Fallo("no se pudo escribir " + archivo, std::move(causa));
    }
    return {};
}

}  // namespace

std::optional<std::string> archivo_direccion() {
    auto archivo = leer_variable(VARIABLE_DIRECCION);
    if (!archivo || archivo->empty()) return std::nullopt;
    return archivo;
}

void minimizar(Estado& e) { ShowWindow(e.nativo->ventana, SW_MINIMIZE); }

// The same way as Alt+F4 or the taskbar's close.
void cerrar(Estado& e) { PostMessageW(e.nativo->ventana, WM_CLOSE, 0, 0); }

// Shown with its view, so that it never appears without the page's title bar and close
// button. In automation the page's address goes out once the window is shown; a failure
// ends the run.
void Ventana::mostrar() const {
    Estado& e = *estado_;
    if (!e.nativo->vista || !mostrar_con_la_vista(*e.nativo->vista)) ShowWindow(e.nativo->ventana, SW_SHOWNORMAL);
    if (e.direccion_publicada) return;
    e.direccion_publicada = true;
    if (auto archivo = archivo_direccion()) {
        if (auto escrita = escribir_direccion(*archivo, direccion(e)); !escrita) fallar(e, std::move(escrita).fallo());
    }
}

void Ventana::enfocar() const {
    HWND v = estado_->nativo->ventana;
    SetForegroundWindow(v);
    SetFocus(v);
}

}  // namespace tendora::marco

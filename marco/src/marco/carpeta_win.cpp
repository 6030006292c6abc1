#include <windows.h>
#include <shobjidl.h>

#include "bitacora/bitacora.hpp"
#include "marco/estado_win.hpp"
#include "marco/marco.hpp"
#include "win/recurso.hpp"
#include "win/texto_win.hpp"

namespace tendora::marco {

namespace {

// Nothing on cancel; a failure is also nothing for the page, with a warning in the log.
// Owned by the window: it opens in front, and the window takes no input while it is open.
Resultado<std::optional<std::string>> preguntar_carpeta(HWND dueno) {
    win::PunteroCom<IFileOpenDialog> dialogo;
    HRESULT hr = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                  dialogo.receptor_sin_tipo());
    if (FAILED(hr)) return Fallo("no se pudo crear el selector de carpetas", fallo_com(hr));
    FILEOPENDIALOGOPTIONS opciones = 0;
    hr = dialogo->GetOptions(&opciones);
    if (SUCCEEDED(hr)) hr = dialogo->SetOptions(opciones | FOS_PICKFOLDERS);
    if (FAILED(hr)) return Fallo("no se pudo preparar el selector de carpetas", fallo_com(hr));

    hr = dialogo->Show(dueno);
    if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::optional<std::string>();
    if (FAILED(hr)) return Fallo("no se pudo mostrar el selector de carpetas", fallo_com(hr));

    win::PunteroCom<IShellItem> elegida;
    hr = dialogo->GetResult(elegida.receptor());
    // The shell's text is the caller's to free.
    win::MemoriaCom<wchar_t> ruta;
    if (SUCCEEDED(hr)) hr = elegida->GetDisplayName(SIGDN_FILESYSPATH, ruta.receptor());
    if (FAILED(hr)) return Fallo("no se pudo leer la carpeta elegida", fallo_com(hr));
    return std::optional<std::string>(win::estrecho(ruta.get()));
}

}  // namespace

std::optional<std::string> Aplicacion::elegir_carpeta() const {
    auto elegida = preguntar_carpeta(estado_->nativo->ventana);
    if (elegida) return elegida.valor();
    bitacora("Aviso: " + elegida.fallo().texto_corto());
    return std::nullopt;
}

}  // namespace tendora::marco

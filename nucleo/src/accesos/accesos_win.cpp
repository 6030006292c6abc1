#include "accesos/accesos.hpp"

#include <windows.h>
#include <objbase.h>
#include <shlguid.h>
#include <shobjidl.h>

#include <string>

#include "bitacora/bitacora.hpp"
#include "producto/producto.hpp"
#include "rutas/ruta.hpp"
#include "rutas/sistema.hpp"
#include "seguridad/lugar.hpp"
#include "win/archivo.hpp"
#include "win/recurso.hpp"
#include "win/texto_win.hpp"

namespace tendora {
namespace {

constexpr wchar_t DESCRIPCION[] = L"El Punto de Venta que trabaja contigo";

// The UTF-16 copies handed to COM; they outlive the apartment that uses them.
struct TextosEnlace {
    std::wstring destino;
    std::wstring trabajo;
    std::wstring acceso;
};

// Fills the shell-link object and saves it, inside the caller's apartment; every
// interface taken is released before returning.
Resultado<> guardar_enlace(const TextosEnlace& t, std::string_view acceso) {
    win::PunteroCom<IShellLinkW> enlace;
    HRESULT hr =
        CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, enlace.receptor_sin_tipo());
    if (FAILED(hr) || !enlace) return Fallo("no se pudo crear el objeto ShellLink de Windows", fallo_com(hr));
    if (hr = enlace->SetPath(t.destino.c_str()); FAILED(hr)) return fallo_com(hr);
    if (hr = enlace->SetWorkingDirectory(t.trabajo.c_str()); FAILED(hr)) return fallo_com(hr);
    if (hr = enlace->SetDescription(DESCRIPCION); FAILED(hr)) return fallo_com(hr);
    // Index 0 is the first icon inside the executable itself, so the shortcut needs no icon file
    // of its own.
    if (hr = enlace->SetIconLocation(t.destino.c_str(), 0); FAILED(hr)) return fallo_com(hr);
    win::PunteroCom<IPersistFile> archivo;
    // Both interfaces belong to one object: what was set through enlace is what archivo writes to
    // disk.
    hr = enlace->QueryInterface(IID_IPersistFile, archivo.receptor_sin_tipo());
    if (SUCCEEDED(hr) && !archivo) hr = E_POINTER;
    if (FAILED(hr)) return Fallo("ShellLink no expuso IPersistFile", fallo_com(hr));
    if (hr = archivo->Save(t.acceso.c_str(), TRUE); FAILED(hr)) {
        return Fallo("no se pudo guardar " + std::string(acceso), fallo_com(hr));
    }
    return {};
}

// Any value other than Escritorio falls to the Programs folder, so a new Lugar needs its own case
// here.
Resultado<std::string> sitio_de(Lugar lugar) {
    return lugar == Lugar::Escritorio ? carpeta_escritorio() : carpeta_programas();
}

// Writing and removing share this name; a shortcut saved under another product name is not found
// by quitar_acceso.
std::string nombre_acceso() { return std::string(NOMBRE_PRODUCTO) + ".lnk"; }

// The application's shortcut in the place's folder; a folder that cannot be found fails
// with its own message.
Resultado<> acceso_en_su_lugar(std::string_view carpeta, Lugar lugar) {
    auto sitio = sitio_de(lugar);
    if (!sitio) return std::move(sitio).fallo();
    // The target lies directly in carpeta, which is how quitar_acceso later recognises it when
    // given the same folder.
    return crear_acceso(unir(carpeta, EJECUTABLE_APP), unir(sitio.valor(), nombre_acceso()));
}

// Whether the shortcut is a file of its place, not a link to one elsewhere.
bool acceso_propio(std::string_view sitio, std::string_view acceso) {
    // The expected path is built from the resolved folder. If that folder cannot be resolved the
    // answer is false, and the shortcut is kept.
    auto real_sitio = ruta_real(sitio);
    return real_sitio && en_su_sitio(acceso, unir(real_sitio.valor(), nombre_acceso()));
}

}  // namespace

Resultado<> crear_acceso(std::string_view destino, std::string_view acceso) {
    // Not std::filesystem: its path drags the whole of the C++ locale machinery into the exe.
    if (const auto carpeta = carpeta_de(acceso); !carpeta.empty()) {
        if (auto hecha = win::crear_carpetas(std::string(carpeta)); !hecha) {
            return Fallo("no se pudo crear " + std::string(carpeta), std::move(hecha).fallo());
        }
    }
    const TextosEnlace textos{win::ancho(destino), win::ancho(carpeta_de(destino)), win::ancho(acceso)};
    // A thread already in a multithreaded apartment stays in it (the object works there
    // too); only an initialisation of our own is undone.
    const win::ApartamentoCom apartamento;
    return guardar_enlace(textos, acceso);
}

bool colocar_acceso(std::string_view carpeta, Lugar lugar) {
    auto hecho = acceso_en_su_lugar(carpeta, lugar);
    if (hecho) return true;
    const std::string aviso = lugar == Lugar::Escritorio ? "Aviso: no se creó el acceso del escritorio ("
                                                         : "Aviso: no se creó el acceso del menú inicio (";
    bitacora(aviso + hecho.fallo().texto_corto() + ")");
    return false;
}

Resultado<std::string> destino_de_acceso(std::string_view acceso) {
    // Must stay above the interface pointers: they are then released before the apartment is left.
    const win::ApartamentoCom apartamento;
    win::PunteroCom<IShellLinkW> enlace;
    HRESULT hr =
        CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, enlace.receptor_sin_tipo());
    if (FAILED(hr) || !enlace) return Fallo("no se pudo crear el objeto ShellLink de Windows", fallo_com(hr));
    win::PunteroCom<IPersistFile> archivo;
    hr = enlace->QueryInterface(IID_IPersistFile, archivo.receptor_sin_tipo());
    if (SUCCEEDED(hr) && !archivo) hr = E_POINTER;
    if (FAILED(hr)) return Fallo("ShellLink no expuso IPersistFile", fallo_com(hr));
    // Resolve is not called, so a target that was moved or deleted is not searched for.
    if (hr = archivo->Load(win::ancho(acceso).c_str(), STGM_READ); FAILED(hr)) return fallo_com(hr);
    // Room for 1040 characters with the terminator. It starts zeroed because GetPath can succeed
    // without a path to give (S_FALSE), and the result is then an empty string.
    wchar_t destino[MAX_PATH * 4] = {};
    // SLGP_RAWPATH leaves environment variables unexpanded, as in %ProgramFiles%.
    if (hr = enlace->GetPath(destino, static_cast<int>(std::size(destino)), nullptr, SLGP_RAWPATH); FAILED(hr)) {
        return fallo_com(hr);
    }
    return win::estrecho(destino);
}

void quitar_acceso(std::string_view carpeta, Lugar lugar) {
    auto sitio = sitio_de(lugar);
    if (!sitio) return;
    const std::string acceso = unir(sitio.valor(), nombre_acceso());
    // Already gone is the wanted result, so there is nothing to log.
    if (!existe(acceso)) return;
    // Comes before the file is read, so that a link is never followed to a shortcut elsewhere.
    if (!acceso_propio(sitio.valor(), acceso)) {
        bitacora("Aviso: se conserva el acceso " + acceso + ": es un enlace");
        return;
    }
    // An unreadable target counts as not ours. With carpeta C:\A, a shortcut to C:\B\x.exe is
    // logged and kept.
    auto destino = destino_de_acceso(acceso);
    if (!destino) {
        bitacora("Aviso: se conserva el acceso " + acceso + " (" + destino.fallo().texto_completo() + ")");
    } else if (!dentro_de_carpeta(destino.valor(), carpeta)) {
        bitacora("Aviso: se conserva el acceso " + acceso + ": apunta a " + destino.valor());
    } else if (!DeleteFileW(win::ancho(acceso).c_str())) {
        // Taken before the message is built, since later calls may overwrite the thread's last
        // error.
        const Fallo error = ultimo_fallo_sistema();
        bitacora("Aviso: no se pudo borrar el acceso " + acceso + " (" + error.texto_completo() + ")");
    } else {
        bitacora("Acceso borrado: " + acceso);
    }
}

}  // namespace tendora

#include "accesos/accesos.hpp"

#include <windows.h>
#include <objbase.h>
#include <shlguid.h>
#include <shobjidl.h>

#include <string>

#include "bitacora/bitacora.hpp"
#include "producto/producto.hpp"
#include "rutas/ruta.hpp"
#include "rutas/rutas.hpp"
#include "win/recurso.hpp"
#include "win/texto_win.hpp"

namespace tendora {
namespace {

constexpr wchar_t DESCRIPCION[] = L"El Punto de Venta que trabaja contigo";

Fallo fallo_hr(HRESULT hr) { return fallo_com(static_cast<std::uint32_t>(hr)); }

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
    if (FAILED(hr) || !enlace) return Fallo("no se pudo crear el objeto ShellLink de Windows", fallo_hr(hr));
    if (hr = enlace->SetPath(t.destino.c_str()); FAILED(hr)) return fallo_hr(hr);
    if (hr = enlace->SetWorkingDirectory(t.trabajo.c_str()); FAILED(hr)) return fallo_hr(hr);
    if (hr = enlace->SetDescription(DESCRIPCION); FAILED(hr)) return fallo_hr(hr);
    if (hr = enlace->SetIconLocation(t.destino.c_str(), 0); FAILED(hr)) return fallo_hr(hr);
    win::PunteroCom<IPersistFile> archivo;
    hr = enlace->QueryInterface(IID_IPersistFile, archivo.receptor_sin_tipo());
    if (SUCCEEDED(hr) && !archivo) hr = E_POINTER;
    if (FAILED(hr)) return Fallo("ShellLink no expuso IPersistFile", fallo_hr(hr));
    if (hr = archivo->Save(t.acceso.c_str(), TRUE); FAILED(hr)) {
        return Fallo("no se pudo guardar " + std::string(acceso), fallo_hr(hr));
    }
    return {};
}

// The application's shortcut in the place's folder; a folder that cannot be found fails
// with its own message.
Resultado<> acceso_en_su_lugar(std::string_view carpeta, Lugar lugar) {
    auto sitio = lugar == Lugar::Escritorio ? carpeta_escritorio() : carpeta_programas();
    if (!sitio) return std::move(sitio).fallo();
    return crear_acceso(unir(carpeta, EJECUTABLE_APP), unir(sitio.valor(), std::string(NOMBRE_PRODUCTO) + ".lnk"));
}

}  // namespace

Resultado<> crear_acceso(std::string_view destino, std::string_view acceso) {
    // Not std::filesystem: its path drags the whole of the C++ locale machinery into the exe.
    if (const auto carpeta = carpeta_de(acceso); !carpeta.empty()) {
        if (auto hecha = crear_carpetas(std::string(carpeta)); !hecha) {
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

}  // namespace tendora

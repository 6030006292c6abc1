// The web view inside the host window. Only vista_win.cpp speaks to the runtime, so that
// what cannot run on the test machines stays in one small file.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "fallo/fallo.hpp"
#include "marco/cargador.hpp"
#include "win/recurso.hpp"

namespace tendora::marco {

struct Vista;
struct BorrarVista {
    void operator()(Vista* vista) const noexcept;
};
using VistaPropia = std::unique_ptr<Vista, BorrarVista>;

struct PedidoVista {
    HWND anfitrion = nullptr;
    CrearEntorno crear = nullptr;
    std::wstring carpeta_datos;  // the run's own; never the user's browser profile
    std::wstring direccion;      // the page, secret included
    std::wstring origen;         // every navigation elsewhere is refused
    bool herramientas = false;   // context menu and developer tools
    // On the window's thread, at most once: the view could not be made, or its browser or
    // the page's renderer died.
    std::function<void(Fallo)> al_fallar;
};

// Starts making the view; it fills the window and loads the page once the runtime answers.
Resultado<VistaPropia> abrir_vista(PedidoVista pedido);
// To the window's client area, after a change of size or DPI.
void ajustar_vista(Vista& vista);
// The window moved: popups of the page follow it.
void avisar_movimiento(Vista& vista);
void enfocar_vista(Vista& vista);
// Closes the view. Returns its browser process (empty if none started), which holds the
// data folder until it has exited.
win::ObjetoNucleo cerrar_vista(VistaPropia vista);

}  // namespace tendora::marco

// The web view inside the host window. Only vista_win.cpp speaks to the runtime, so that
// what cannot run on the test machines stays in one small file.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "fallo/fallo.hpp"
#include "marco/cargador.hpp"

namespace tendora::marco {

struct Vista;
struct BorrarVista {
    void operator()(Vista* vista) const noexcept;
};
using VistaPropia = std::unique_ptr<Vista, BorrarVista>;

struct PedidoVista {
    HWND anfitrion = nullptr;
    CrearEntorno crear = nullptr;
    int tipo_runtime = RUNTIME_INSTALADO;
    std::wstring carpeta_datos;  // the run's own; never the user's browser profile
    std::wstring direccion;      // the page, secret included
    int puerto = 0;              // the page's origin is origen_local(puerto); every navigation elsewhere is refused
    bool herramientas = false;   // context menu and developer tools
    COLORREF fondo = 0;          // what the view shows before the page paints
    // On the window's thread, at most once: the view could not be made, or its browser or
    // the page's renderer died.
    std::function<void(Fallo)> al_fallar;
    // A line for the log: what an older runtime lacks, a setting it refused.
    std::function<void(const std::string&)> avisar;
};

// Starts making the view; it fills the window and loads the page once the runtime answers.
Resultado<VistaPropia> abrir_vista(PedidoVista pedido);
// To the window's client area after a change of size; minimised, the view is hidden instead.
void ajustar_vista(Vista& vista);
// The window's DPI changed (before it takes its new size): the page keeps its CSS size.
void cambiar_dpi(Vista& vista, UINT dpi);
// The window moved: popups of the page follow it.
void avisar_movimiento(Vista& vista);
void enfocar_vista(Vista& vista);
// Shows the window once the view exists, or after a short while if it is slow to come;
// false when the view already exists and the caller may show it now.
bool mostrar_con_la_vista(Vista& vista);

// A closed view whose runtime may still hold the data folder.
struct VistaCerrada {
    std::shared_ptr<struct Interior> interior;
};
// Closes the view; its window may go afterwards.
VistaCerrada cerrar_vista(VistaPropia vista);
// Pumps this thread's messages until the runtime's processes have let go of the data
// folder (and creations still under way have ended), at most a few seconds; then lets go
// of the runtime. False when the time ran out.
bool esperar_liberacion(VistaCerrada cerrada);

}  // namespace tendora::marco

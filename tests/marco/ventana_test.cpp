// The native window as a user and the system see it: its shape and place, what it refuses,
// when it shows, how a close waits for a running task, and that a task heard to end lets
// the next start.
#include "marcha.hpp"

#include <gtest/gtest.h>

#include "win/texto_win.hpp"

namespace {

using prueba::Json;
using prueba::Marcha;
using tendora::win::ancho;
namespace marco = tendora::marco;

RECT rectangulo(HWND v) {
    RECT r{};
    GetWindowRect(v, &r);
    return r;
}

bool iguales(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(Ventana, SinMarcoCentradaYDelTamanoDeLaPagina) {
    Marcha m;
    HWND v = prueba::ventana_de_la_marcha();
    ASSERT_NE(v, nullptr);
    RECT cliente{};
    GetClientRect(v, &cliente);
    EXPECT_EQ(cliente.right, 720);
    EXPECT_EQ(cliente.bottom, 480);
    // No frame: the window is its client area.
    const RECT r = rectangulo(v);
    EXPECT_EQ(r.right - r.left, 720);
    EXPECT_EQ(r.bottom - r.top, 480);

    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(v, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& area = monitor.rcWork;
    EXPECT_LE(std::abs((r.left - area.left) - (area.right - r.right)), 1);
    EXPECT_LE(std::abs((r.top - area.top) - (area.bottom - r.bottom)), 1);

    wchar_t titulo[64] = {};
    GetWindowTextW(v, titulo, 64);
    EXPECT_EQ(std::wstring(titulo), L"Prueba");
    const LONG estilo = GetWindowLongW(v, GWL_STYLE);
    EXPECT_FALSE(estilo & WS_THICKFRAME);
    EXPECT_FALSE(estilo & WS_MAXIMIZEBOX);
    EXPECT_TRUE(estilo & WS_MINIMIZEBOX);
    EXPECT_TRUE(GetWindowLongW(v, GWL_EXSTYLE) & WS_EX_APPWINDOW);  // its own taskbar button
    EXPECT_NE(SendMessageW(v, WM_GETICON, ICON_SMALL, 0), 0);
    EXPECT_NE(SendMessageW(v, WM_GETICON, ICON_BIG, 0), 0);
}

TEST(Ventana, NoSeRedimensionaNiSeMaximiza) {
    Marcha m;
    HWND v = prueba::ventana_de_la_marcha();
    ASSERT_NE(v, nullptr);
    const RECT r = rectangulo(v);
    // Every point of the window, its edges and corners too, is client area: nothing to drag
    // a size from.
    for (const POINT p : {POINT{r.left, r.top}, POINT{r.right - 1, r.top}, POINT{r.left, r.bottom - 1},
                          POINT{r.right - 1, r.bottom - 1}, POINT{(r.left + r.right) / 2, r.top},
                          POINT{r.left, (r.top + r.bottom) / 2}, POINT{r.left + 20, r.top + 10}}) {
        EXPECT_EQ(SendMessageW(v, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)), HTCLIENT) << p.x << "," << p.y;
    }
    SendMessageW(v, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    SendMessageW(v, WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(r.left + 20, r.top + 10));
    EXPECT_FALSE(IsZoomed(v));
    EXPECT_TRUE(iguales(rectangulo(v), r));

    EXPECT_EQ(m.invocar("marco:minimizar"), Json({{"ok", nullptr}}));
    EXPECT_TRUE(prueba::esperar([&] { return IsIconic(v) != FALSE; }));
    ShowWindow(v, SW_RESTORE);
    EXPECT_TRUE(prueba::esperar([&] { return !IsIconic(v) && iguales(rectangulo(v), r); }));
}

TEST(Ventana, OcultaHastaQueElArranqueLaMuestraYEntoncesTieneElFoco) {
    SetEnvironmentVariableW(L"TENDORA_SETUP_DIRECCION", ancho(prueba::carpeta_nueva() + "\\direccion.txt").c_str());
    HWND ventana = nullptr;
    bool visible_antes = true;
    bool visible_despues = false;
    HWND delante = nullptr;
    HWND foco = nullptr;
    auto r = marco::ejecutar(prueba::configuracion(), prueba::manejador_de_prueba(), [&](const marco::Aplicacion& app) {
        ventana = prueba::ventana_de_la_marcha();
        visible_antes = IsWindowVisible(ventana);
        auto v = app.ventana("principal");
        v->mostrar();
        v->enfocar();
        visible_despues = IsWindowVisible(ventana);
        delante = GetForegroundWindow();
        foco = GetFocus();
        app.salir(0);
    });
    ASSERT_TRUE(r) << r.fallo().texto_completo();
    ASSERT_NE(ventana, nullptr);
    EXPECT_FALSE(visible_antes);
    EXPECT_TRUE(visible_despues);
    EXPECT_EQ(delante, ventana);
    EXPECT_EQ(foco, ventana);
    EXPECT_FALSE(IsWindow(ventana));  // gone with the run
}

TEST(Ventana, AltF4TerminaConCero) {
    Marcha m;
    HWND v = prueba::ventana_de_la_marcha();
    ASSERT_NE(v, nullptr);
    // The key as the system delivers it: F4 with Alt held (context bit 29).
    PostMessageW(v, WM_SYSKEYDOWN, VK_F4, 1 | (1 << 29));
    auto fin = m.fin();
    ASSERT_TRUE(fin) << fin.fallo().texto_completo();
    EXPECT_EQ(fin.valor(), 0);
}

TEST(Ventana, UnCierreDuranteUnaTareaEsperaASuFin) {
    ResetEvent(prueba::fin_de_tarea());
    const int acabadas = prueba::tareas_acabadas;
    Marcha m;
    HWND v = prueba::ventana_de_la_marcha();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(m.invocar("tarea"), Json({{"ok", true}}));
    EXPECT_EQ(m.invocar("tarea"), Json({{"ok", false}}));  // one at a time

    PostMessageW(v, WM_CLOSE, 0, 0);
    EXPECT_TRUE(prueba::esperar([&] { return !IsWindowVisible(v); }));
    // The run goes on until the task returns; it still answers meanwhile.
    EXPECT_EQ(m.invocar("eco", Json{{"sigue", true}}), Json({{"ok", {{"sigue", true}}}}));
    EXPECT_EQ(prueba::tareas_acabadas, acabadas);

    SetEvent(prueba::fin_de_tarea());
    auto fin = m.fin();
    ASSERT_TRUE(fin) << fin.fallo().texto_completo();
    EXPECT_EQ(fin.valor(), 0);
    EXPECT_EQ(prueba::tareas_acabadas, acabadas + 1);
    ResetEvent(prueba::fin_de_tarea());
}

// A page that starts a task again as soon as it hears the last one end (an install refused,
// then "Instalar" once more) is never told one is still running.
TEST(Ventana, UnaTareaOidaAcabarDejaEmpezarOtraEnSeguida) {
    SetEvent(prueba::fin_de_tarea());
    Marcha m;
    prueba::Oyente oyente(m);
    for (std::size_t n = 1; n <= 3; ++n) {
        ASSERT_EQ(m.invocar("tarea"), Json({{"ok", true}})) << n;
        EXPECT_EQ(oyente.eventos(n).size(), n);
    }
    ResetEvent(prueba::fin_de_tarea());
}

}  // namespace

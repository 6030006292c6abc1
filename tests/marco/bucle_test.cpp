// How a run starts and ends, events to the page, and the folder picker on the loop.
#include "marcha.hpp"

#include <gtest/gtest.h>

#include "win/texto_win.hpp"

namespace {

using prueba::Json;
using prueba::Marcha;
using prueba::Oyente;
using tendora::win::ancho;
namespace marco = tendora::marco;

TEST(Bucle, CerrarDesdeLaPaginaTerminaConCero) {
    Marcha m;
    // The page still gets its answer to the command that closes the application, so the reply goes
    // out before the server stops.
    EXPECT_EQ(m.invocar("marco:cerrar"), Json({{"ok", nullptr}}));
    auto fin = m.fin();
    ASSERT_TRUE(fin) << fin.fallo().texto_completo();
    EXPECT_EQ(fin.valor(), 0);
}

TEST(Bucle, SalirDesdeOtroHiloTerminaConSuCodigo) {
    Marcha m;
    Oyente oyente(m);
    // Joined before fin() is called, so salir(7) has been requested from a thread other than the
    // loop's by the time the test waits for the result.
    std::thread([&] { m.app().salir(7); }).join();
    auto fin = m.fin();
    ASSERT_TRUE(fin) << fin.fallo().texto_completo();
    EXPECT_EQ(fin.valor(), 7);
    // Nothing is delivered once the run is over, and the stream has been ended.
    EXPECT_FALSE(m.app().emitir("tarde", nullptr));
    // eventos(1) returns early here because the stream ends, so the empty list shows that "tarde"
    // never reached it.
    EXPECT_TRUE(oyente.eventos(1).empty());
}

// A quit posted to the window's thread (a handler's own code may post one) ends the run
// with its code, as salir would.
TEST(Bucle, UnQuitEnLaColaTerminaConSuCodigo) {
    Marcha m;
    HWND ventana = prueba::ventana_de_la_marcha();
    ASSERT_TRUE(PostThreadMessageW(GetWindowThreadProcessId(ventana, nullptr), WM_QUIT, 5, 0));
    ASSERT_TRUE(prueba::esperar([&] { return !IsWindow(ventana); })) << "el bucle no atendió la salida";
    auto fin = m.fin();
    ASSERT_TRUE(fin) << fin.fallo().texto_completo();
    EXPECT_EQ(fin.valor(), 5);
}

TEST(Eventos, LleganEnOrdenATodosLosFlujosAbiertos) {
    Marcha m;
    EXPECT_FALSE(m.app().emitir("progreso", "antes de abrir"));
    Oyente uno(m);
    Oyente dos(m);
    // The name travels on its own "event:" line, so one with a line break would split the frame;
    // it is refused and neither stream sees it.
    EXPECT_FALSE(m.app().emitir("con\nsalto", nullptr));

    constexpr int N = 20;
    std::thread([&] {
        for (int i = 0; i < N; ++i) EXPECT_TRUE(m.app().emitir("progreso", Json{{"paso", i}, {"texto", "ñ\n€"}}));
        EXPECT_TRUE(m.app().emitir("listo", nullptr));
    }).join();

    std::vector<std::string> esperados;
    for (int i = 0; i < N; ++i) {
        esperados.push_back("event: progreso\ndata: {\"paso\":" + std::to_string(i) + ",\"texto\":\"ñ\\n€\"}");
    }
    esperados.push_back("event: listo\ndata: null");
    // N + 1 counts the 20 "progreso" events and the closing "listo". Both listeners must hold the
    // same list, which also shows that the two refused events left no trace.
    EXPECT_EQ(uno.eventos(N + 1), esperados);
    EXPECT_EQ(dos.eventos(N + 1), esperados);
}

TEST(Eventos, UnFlujoQueVuelveRecibeLoQuePerdio) {
    Marcha m;
    {
        Oyente uno(m);
        EXPECT_TRUE(m.app().emitir("progreso", "a"));
        // Waiting for "a" makes sure it was delivered before the stream closes, so only "listo" is
        // left to be replayed.
        ASSERT_EQ(uno.eventos(1).size(), 1u);
    }
    // Sent while no stream, or only a dying one, was there to take it.
    m.app().emitir("listo", Json{{"x", 1}});
    // The 1 goes out as Last-Event-ID and stands for "a", the first event of the run; the replay
    // therefore starts at "listo".
    Oyente vuelta(m, 1);
    EXPECT_EQ(vuelta.eventos(1), std::vector<std::string>{"event: listo\ndata: {\"x\":1}"});
    // A page that connects for the first time gets nothing of the past.
    Oyente nueva(m);
    EXPECT_TRUE(m.app().emitir("progreso", "b"));
    EXPECT_EQ(nueva.eventos(1), std::vector<std::string>{"event: progreso\ndata: \"b\""});
}

// The picker's dialog, once this process shows one.
HWND dialogo_propio() {
    HWND encontrado = nullptr;
    EnumWindows(
        [](HWND ventana, LPARAM datos) -> BOOL {
            DWORD proceso = 0;
            GetWindowThreadProcessId(ventana, &proceso);
            wchar_t clase[16];
            // Windows of other processes and hidden ones are passed over; "#32770" is the system's
            // window class for dialogs.
            if (proceso != GetCurrentProcessId() || !IsWindowVisible(ventana) ||
                GetClassNameW(ventana, clase, 16) == 0 || std::wstring_view(clase) != L"#32770") {
                return TRUE;
            }
            *reinterpret_cast<HWND*>(datos) = ventana;
            // FALSE ends the enumeration at the first match. With no match `encontrado` stays
            // null, which lets the caller poll.
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&encontrado));
    return encontrado;
}

TEST(SelectorDeCarpetas, EsModalALaVentanaYCanceladoRespondeNull) {
    Marcha m;
    HWND ventana = prueba::ventana_de_la_marcha();
    // The answer comes only after the dialog closes, so the call waits on another thread while
    // this one finds and cancels the dialog.
    auto respuesta = std::async(std::launch::async, [&] { return m.invocar("elegir"); });
    HWND dialogo = nullptr;
    ASSERT_TRUE(prueba::esperar([&] { return (dialogo = dialogo_propio()) != nullptr; }));
    EXPECT_EQ(GetWindow(dialogo, GW_OWNER), ventana);
    EXPECT_FALSE(IsWindowEnabled(ventana));
    // The same message a click on Cancel sends, posted so that the dialog's own thread handles it.
    PostMessageW(dialogo, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(respuesta.get(), Json({{"ok", nullptr}}));
    // Checked after the answer has arrived, when the dialog must have given the window back its
    // input.
    EXPECT_TRUE(IsWindowEnabled(ventana));
}

TEST(Arranque, DireccionInescribibleEsUnFallo) {
    // The parent folder "no-existe" is never created, so the address file cannot be written, and
    // the failure names the ".tmp" file that is tried first.
    const std::string archivo = prueba::carpeta_nueva() + "\\no-existe\\direccion.txt";
    SetEnvironmentVariableW(L"TENDORA_SETUP_DIRECCION", ancho(archivo).c_str());
    auto r = marco::ejecutar(prueba::configuracion(), prueba::manejador_de_prueba(),
                             [](const marco::Aplicacion& app) { app.ventana("principal")->mostrar(); });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.fallo().texto_corto(), "no se pudo crear " + archivo + ".tmp");
}

TEST(Arranque, SoloExisteLaVentanaDeLaConfiguracion) {
    Marcha m;
    EXPECT_TRUE(m.app().ventana("principal"));
    EXPECT_FALSE(m.app().ventana("Principal"));
    EXPECT_FALSE(m.app().ventana("otra"));
}

}  // namespace

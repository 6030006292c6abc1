// The only file that includes the runtime's SDK. The runtime does not run under Wine: the
// tests run every line here against a stand-in library built on the same header.
#include "marco/vista.hpp"

#include <WebView2.h>

#include <atomic>
#include <chrono>
#include <set>
#include <utility>

#include "marco/mensajes.hpp"
#include "marco/politica.hpp"
#include "win/texto_win.hpp"

namespace tendora::marco {

namespace {

constexpr int DPI_BASE = 96;
// Runtime updates and a busy machine make creations fail now and then: one more try each.
constexpr int INTENTOS = 2;
// A slow runtime does not keep the window hidden longer than this.
constexpr UINT PLAZO_MOSTRAR_MS = 3000;
constexpr UINT_PTR TEMPORIZADOR_MOSTRAR = 0x7E57;
// How long the run waits for the runtime's processes to let go of the data folder.
constexpr auto PLAZO_LIBERACION = std::chrono::seconds(5);

// A COM callback around a function; the SDK's handlers all have one Invoke.
template <class Interfaz, const IID& iid, class... Args>
class Aviso final : public Interfaz {
public:
    explicit Aviso(std::function<HRESULT(Args...)> f) : f_(std::move(f)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID pedido, void** objeto) override {
        if (objeto == nullptr) return E_POINTER;
        if (IsEqualIID(pedido, IID_IUnknown) || IsEqualIID(pedido, iid)) {
            *objeto = static_cast<Interfaz*>(this);
            AddRef();
            return S_OK;
        }
        *objeto = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++referencias_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG quedan = --referencias_;
        if (quedan == 0) delete this;
        return quedan;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return f_(args...); }

private:
    std::atomic<ULONG> referencias_{1};
    std::function<HRESULT(Args...)> f_;
};

// The new callback, owned by whoever it is handed to (the SDK takes its own reference).
template <class Interfaz, const IID& iid, class... Args, class F>
win::PunteroCom<Interfaz> aviso(F f) {
    return win::PunteroCom<Interfaz>(new Aviso<Interfaz, iid, Args...>(std::function<HRESULT(Args...)>(std::move(f))));
}

template <class I>
win::PunteroCom<I> pedir(IUnknown* objeto, const IID& iid) {
    win::PunteroCom<I> c;
    if (objeto != nullptr) (void)objeto->QueryInterface(iid, c.receptor_sin_tipo());
    return c;
}

}  // namespace

// Shared with the callbacks, which may arrive after the view was given up.
struct Interior {
    PedidoVista pedido;
    UINT dpi = DPI_BASE;
    bool cerrada = false;
    bool fallida = false;
    bool enfocar_al_crear = false;
    bool mostrar_al_crear = false;
    int intentos_entorno = 0;
    int intentos_controlador = 0;
    int pendientes = 0;  // creations asked for and not yet answered
    std::set<std::string> faltan;
    win::PunteroCom<ICoreWebView2Environment> entorno;
    win::PunteroCom<ICoreWebView2Controller> controlador;
    win::PunteroCom<ICoreWebView2> web;
    // How the run learns that the runtime let go of the data folder: its exit event, or on
    // runtimes without it, the browser process ending.
    bool vigila_salida = false;
    bool procesos_libres = false;
    win::ObjetoNucleo navegador;
};

namespace {

void fallar_vista(Interior& v, Fallo fallo) {
    if (v.cerrada || v.fallida) return;
    v.fallida = true;
    v.pedido.al_fallar(std::move(fallo));
}

// Names what this runtime lacks; logged once, when the view is made.
template <class I>
win::PunteroCom<I> pedir_nueva(Interior& v, IUnknown* objeto, const IID& iid, const char* nombre) {
    auto c = pedir<I>(objeto, iid);
    if (!c) v.faltan.insert(nombre);
    return c;
}

// The runtime's own scale would be the monitor's times the user's text size; the page is
// laid out for exactly the window's logical size, so the scale is the monitor's alone.
void aplicar_escala(Interior& v) {
    if (auto c3 = pedir<ICoreWebView2Controller3>(v.controlador.get(), IID_ICoreWebView2Controller3)) {
        c3->put_RasterizationScale(static_cast<double>(v.dpi) / DPI_BASE);
    }
}

void ajustar(Interior& v) {
    if (!v.controlador) return;
    // Minimised, the page need not be laid out again for a window of no size.
    if (IsIconic(v.pedido.anfitrion)) {
        v.controlador->put_IsVisible(FALSE);
        return;
    }
    RECT area{};
    if (!GetClientRect(v.pedido.anfitrion, &area) || IsRectEmpty(&area)) return;
    aplicar_escala(v);
    v.controlador->put_Bounds(area);
    v.controlador->put_IsVisible(TRUE);
}

// Before the view exists, the focus is given to it as soon as it does.
void enfocar(Interior& v) {
    v.enfocar_al_crear = !v.controlador;
    if (v.controlador) v.controlador->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void CALLBACK mostrar_por_plazo(HWND ventana, UINT, UINT_PTR temporizador, DWORD) {
    KillTimer(ventana, temporizador);
    ShowWindow(ventana, SW_SHOWNORMAL);
}

// A setting the runtime refuses leaves the page usable: it is logged, not fatal.
void poner(Interior& v, HRESULT hr, const char* nombre) {
    if (FAILED(hr))
        v.pedido.avisar(std::string("WebView2 no aplicó ") + nombre + ": " + fallo_com(hr).texto_completo());
}

void ajustar_opciones(Interior& v) {
    win::PunteroCom<ICoreWebView2Settings> opciones;
    if (HRESULT hr = v.web->get_Settings(opciones.receptor()); FAILED(hr)) {
        poner(v, hr, "sus opciones");
        return;
    }
    const BOOL herramientas = v.pedido.herramientas ? TRUE : FALSE;
    poner(v, opciones->put_AreDefaultContextMenusEnabled(herramientas), "AreDefaultContextMenusEnabled");
    poner(v, opciones->put_AreDevToolsEnabled(herramientas), "AreDevToolsEnabled");
    poner(v, opciones->put_IsStatusBarEnabled(FALSE), "IsStatusBarEnabled");
    poner(v, opciones->put_IsZoomControlEnabled(FALSE), "IsZoomControlEnabled");
    poner(v, opciones->put_IsBuiltInErrorPageEnabled(FALSE), "IsBuiltInErrorPageEnabled");
    // No F5, Ctrl+R, Ctrl+P, Ctrl+F nor zoom keys: the page is not a browser tab.
    if (auto o3 = pedir_nueva<ICoreWebView2Settings3>(v, opciones.get(), IID_ICoreWebView2Settings3,
                                                      "ICoreWebView2Settings3")) {
        poner(v, o3->put_AreBrowserAcceleratorKeysEnabled(FALSE), "AreBrowserAcceleratorKeysEnabled");
    }
    if (auto o5 = pedir_nueva<ICoreWebView2Settings5>(v, opciones.get(), IID_ICoreWebView2Settings5,
                                                      "ICoreWebView2Settings5")) {
        poner(v, o5->put_IsPinchZoomEnabled(FALSE), "IsPinchZoomEnabled");
    }
    if (auto o6 = pedir_nueva<ICoreWebView2Settings6>(v, opciones.get(), IID_ICoreWebView2Settings6,
                                                      "ICoreWebView2Settings6")) {
        poner(v, o6->put_IsSwipeNavigationEnabled(FALSE), "IsSwipeNavigationEnabled");
    }
    // The page's drag region (app-region: drag) moves the window natively, no round trip.
    if (auto o9 = pedir_nueva<ICoreWebView2Settings9>(v, opciones.get(), IID_ICoreWebView2Settings9,
                                                      "ICoreWebView2Settings9")) {
        poner(v, o9->put_IsNonClientRegionSupportEnabled(TRUE), "IsNonClientRegionSupportEnabled");
    }
}

void ajustar_controlador(Interior& v) {
    IUnknown* c = v.controlador.get();
    // The window's beige until the page paints, not the runtime's white.
    if (auto c2 =
            pedir_nueva<ICoreWebView2Controller2>(v, c, IID_ICoreWebView2Controller2, "ICoreWebView2Controller2")) {
        const COLORREF f = v.pedido.fondo;
        const COREWEBVIEW2_COLOR color{255, GetRValue(f), GetGValue(f), GetBValue(f)};
        poner(v, c2->put_DefaultBackgroundColor(color), "DefaultBackgroundColor");
    }
    if (auto c3 =
            pedir_nueva<ICoreWebView2Controller3>(v, c, IID_ICoreWebView2Controller3, "ICoreWebView2Controller3")) {
        poner(v, c3->put_ShouldDetectMonitorScaleChanges(FALSE), "ShouldDetectMonitorScaleChanges");
    }
    if (auto c4 =
            pedir_nueva<ICoreWebView2Controller4>(v, c, IID_ICoreWebView2Controller4, "ICoreWebView2Controller4")) {
        poner(v, c4->put_AllowExternalDrop(FALSE), "AllowExternalDrop");
    }
}

// Every guard of the page is registered or the view fails: none may be silently missing.
Resultado<> vigilar(const std::shared_ptr<Interior>& compartida) {
    Interior& v = *compartida;
    std::weak_ptr<Interior> debil = compartida;
    EventRegistrationToken ficha{};
    auto registrado = [](HRESULT hr, const char* evento) -> Resultado<> {
        if (FAILED(hr)) return Fallo(std::string("no se pudo vigilar la vista web (") + evento + ")", fallo_com(hr));
        return {};
    };

    auto navegacion =
        aviso<ICoreWebView2NavigationStartingEventHandler, IID_ICoreWebView2NavigationStartingEventHandler,
              ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>(
            [debil](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                auto v = debil.lock();
                win::MemoriaCom<wchar_t> uri;
                if (FAILED(args->get_Uri(uri.receptor()))) return args->put_Cancel(TRUE);
                if (!v || !en_origen_local(win::estrecho(uri.get()), v->pedido.puerto)) return args->put_Cancel(TRUE);
                return S_OK;
            });
    if (auto r = registrado(v.web->add_NavigationStarting(navegacion.get(), &ficha), "NavigationStarting"); !r) {
        return r;
    }

    auto completa =
        aviso<ICoreWebView2NavigationCompletedEventHandler, IID_ICoreWebView2NavigationCompletedEventHandler,
              ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*>(
            [debil](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
                auto v = debil.lock();
                BOOL bien = FALSE;
                COREWEBVIEW2_WEB_ERROR_STATUS estado = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
                args->get_IsSuccess(&bien);
                args->get_WebErrorStatus(&estado);
                // A navigation refused above also ends here, cancelled: the page stays.
                if (v && !bien && estado != COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED) {
                    fallar_vista(*v, Fallo("la página del instalador no cargó (estado " +
                                           std::to_string(static_cast<int>(estado)) + ")"));
                }
                return S_OK;
            });
    if (auto r = registrado(v.web->add_NavigationCompleted(completa.get(), &ficha), "NavigationCompleted"); !r) {
        return r;
    }

    auto ventana_nueva =
        aviso<ICoreWebView2NewWindowRequestedEventHandler, IID_ICoreWebView2NewWindowRequestedEventHandler,
              ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*>(
            [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) { return args->put_Handled(TRUE); });
    if (auto r = registrado(v.web->add_NewWindowRequested(ventana_nueva.get(), &ficha), "NewWindowRequested"); !r) {
        return r;
    }

    auto permiso = aviso<ICoreWebView2PermissionRequestedEventHandler, IID_ICoreWebView2PermissionRequestedEventHandler,
                         ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs*>(
        [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
            return args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
        });
    if (auto r = registrado(v.web->add_PermissionRequested(permiso.get(), &ficha), "PermissionRequested"); !r) {
        return r;
    }

    auto caida =
        aviso<ICoreWebView2ProcessFailedEventHandler, IID_ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
              ICoreWebView2ProcessFailedEventArgs*>([debil](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
            auto v = debil.lock();
            COREWEBVIEW2_PROCESS_FAILED_KIND tipo{};
            args->get_ProcessFailedKind(&tipo);
            if (v && tipo == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
                fallar_vista(*v, Fallo("el proceso de WebView2 terminó"));
            } else if (v && tipo == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) {
                fallar_vista(*v, Fallo("la página del instalador dejó de funcionar"));
            }
            return S_OK;
        });
    if (auto r = registrado(v.web->add_ProcessFailed(caida.get(), &ficha), "ProcessFailed"); !r) return r;

    // Alt+F4 closes the window as it would any other, whichever keys the view keeps.
    auto teclas =
        aviso<ICoreWebView2AcceleratorKeyPressedEventHandler, IID_ICoreWebView2AcceleratorKeyPressedEventHandler,
              ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs*>(
            [debil](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
                auto v = debil.lock();
                COREWEBVIEW2_KEY_EVENT_KIND tipo{};
                UINT tecla = 0;
                args->get_KeyEventKind(&tipo);
                args->get_VirtualKey(&tecla);
                if (v && tipo == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN && tecla == VK_F4) {
                    args->put_Handled(TRUE);
                    PostMessageW(v->pedido.anfitrion, WM_SYSCOMMAND, SC_CLOSE, 0);
                }
                return S_OK;
            });
    return registrado(v.controlador->add_AcceleratorKeyPressed(teclas.get(), &ficha), "AcceleratorKeyPressed");
}

// On runtimes that announce when every process has let go of the data folder, that is
// what the run waits for; on older ones, the browser process.
void vigilar_salida(const std::shared_ptr<Interior>& compartida) {
    Interior& v = *compartida;
    auto e5 = pedir_nueva<ICoreWebView2Environment5>(v, v.entorno.get(), IID_ICoreWebView2Environment5,
                                                     "ICoreWebView2Environment5");
    if (!e5) return;
    std::weak_ptr<Interior> debil = compartida;
    auto salida =
        aviso<ICoreWebView2BrowserProcessExitedEventHandler, IID_ICoreWebView2BrowserProcessExitedEventHandler,
              ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs*>(
            [debil](ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs*) {
                if (auto v = debil.lock()) v->procesos_libres = true;
                return S_OK;
            });
    EventRegistrationToken ficha{};
    const HRESULT hr = e5->add_BrowserProcessExited(salida.get(), &ficha);
    poner(v, hr, "BrowserProcessExited");
    v.vigila_salida = SUCCEEDED(hr);
}

void recordar_navegador(Interior& v) {
    UINT32 proceso = 0;
    if (!v.vigila_salida && SUCCEEDED(v.web->get_BrowserProcessId(&proceso))) {
        v.navegador = win::ObjetoNucleo(OpenProcess(SYNCHRONIZE, FALSE, proceso));
    }
}

void avisar_faltas(Interior& v) {
    if (v.faltan.empty()) return;
    std::string lista;
    for (const auto& f : v.faltan) lista += (lista.empty() ? "" : ", ") + f;
    v.pedido.avisar("este WebView2 es antiguo, le falta " + lista);
}

HRESULT pedir_controlador(const std::shared_ptr<Interior>& compartida);

HRESULT al_tener_controlador(const std::shared_ptr<Interior>& compartida, HRESULT hr,
                             ICoreWebView2Controller* controlador) {
    Interior& v = *compartida;
    --v.pendientes;
    if (v.cerrada) {
        if (controlador != nullptr) controlador->Close();
        return S_OK;
    }
    if (FAILED(hr) || controlador == nullptr) {
        // E_ABORT: the window went while the view was being made; nothing to try again.
        if (hr != E_ABORT && v.intentos_controlador < INTENTOS && SUCCEEDED(pedir_controlador(compartida))) {
            return S_OK;
        }
        fallar_vista(v, Fallo("no se pudo crear la vista web", fallo_com(hr)));
        return S_OK;
    }
    controlador->AddRef();
    v.controlador.reponer(controlador);
    hr = controlador->get_CoreWebView2(v.web.receptor());
    if (FAILED(hr)) {
        fallar_vista(v, Fallo("no se pudo crear la vista web", fallo_com(hr)));
        return S_OK;
    }
    recordar_navegador(v);
    ajustar_controlador(v);
    ajustar_opciones(v);
    avisar_faltas(v);
    if (auto vigilado = vigilar(compartida); !vigilado) {
        fallar_vista(v, std::move(vigilado).fallo());
        return S_OK;
    }
    ajustar(v);
    if (v.mostrar_al_crear) {
        KillTimer(v.pedido.anfitrion, TEMPORIZADOR_MOSTRAR);
        ShowWindow(v.pedido.anfitrion, SW_SHOWNORMAL);
    }
    if (v.enfocar_al_crear) enfocar(v);
    hr = v.web->Navigate(v.pedido.direccion.c_str());
    if (FAILED(hr)) fallar_vista(v, Fallo("no se pudo abrir la página del instalador", fallo_com(hr)));
    return S_OK;
}

HRESULT pedir_controlador(const std::shared_ptr<Interior>& compartida) {
    Interior& v = *compartida;
    ++v.intentos_controlador;
    auto listo =
        aviso<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
              IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>(
            [compartida](HRESULT r, ICoreWebView2Controller* c) { return al_tener_controlador(compartida, r, c); });
    const HRESULT hr = v.entorno->CreateCoreWebView2Controller(v.pedido.anfitrion, listo.get());
    if (SUCCEEDED(hr)) ++v.pendientes;
    return hr;
}

HRESULT pedir_entorno(const std::shared_ptr<Interior>& compartida);

HRESULT al_tener_entorno(const std::shared_ptr<Interior>& compartida, HRESULT hr, ICoreWebView2Environment* entorno) {
    Interior& v = *compartida;
    --v.pendientes;
    if (FAILED(hr) || entorno == nullptr) {
        if (v.cerrada) return S_OK;
        if (v.intentos_entorno < INTENTOS && SUCCEEDED(pedir_entorno(compartida))) return S_OK;
        fallar_vista(v, Fallo("no se pudo iniciar WebView2", fallo_com(hr)));
        return S_OK;
    }
    entorno->AddRef();
    v.entorno.reponer(entorno);
    // Kept even when the view was given up meanwhile: its processes hold the data folder.
    vigilar_salida(compartida);
    if (v.cerrada) return S_OK;
    hr = pedir_controlador(compartida);
    if (FAILED(hr)) fallar_vista(v, Fallo("no se pudo crear la vista web", fallo_com(hr)));
    return S_OK;
}

HRESULT pedir_entorno(const std::shared_ptr<Interior>& compartida) {
    Interior& v = *compartida;
    ++v.intentos_entorno;
    auto listo =
        aviso<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
              IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>(
            [compartida](HRESULT r, ICoreWebView2Environment* e) { return al_tener_entorno(compartida, r, e); });
    const HRESULT hr =
        v.pedido.crear(true, v.pedido.tipo_runtime, v.pedido.carpeta_datos.c_str(), nullptr, listo.get());
    if (SUCCEEDED(hr)) ++v.pendientes;
    return hr;
}

// The view's state lives as long as the owner or a pending callback needs it.
void cerrar(Interior& v) {
    v.cerrada = true;
    KillTimer(v.pedido.anfitrion, TEMPORIZADOR_MOSTRAR);
    if (v.controlador) v.controlador->Close();
    v.web = {};
    v.controlador = {};
}

bool libre(Interior& v) {
    if (v.pendientes > 0) return false;
    if (!v.entorno || v.procesos_libres) return true;
    if (v.vigila_salida) return false;
    return !v.navegador || WaitForSingleObject(v.navegador.get(), 0) == WAIT_OBJECT_0;
}

}  // namespace

struct Vista {
    std::shared_ptr<Interior> interior;
};

void BorrarVista::operator()(Vista* vista) const noexcept {
    cerrar(*vista->interior);
    delete vista;
}

Resultado<VistaPropia> abrir_vista(PedidoVista pedido) {
    auto compartida = std::make_shared<Interior>();
    compartida->pedido = std::move(pedido);
    if (const UINT dpi = GetDpiForWindow(compartida->pedido.anfitrion); dpi != 0) compartida->dpi = dpi;
    HRESULT hr = pedir_entorno(compartida);
    if (FAILED(hr)) hr = pedir_entorno(compartida);
    if (FAILED(hr)) return Fallo("no se pudo iniciar WebView2", fallo_com(hr));
    return VistaPropia(new Vista{std::move(compartida)});
}

void ajustar_vista(Vista& vista) { ajustar(*vista.interior); }

void cambiar_dpi(Vista& vista, UINT dpi) {
    if (dpi != 0) vista.interior->dpi = dpi;
    ajustar(*vista.interior);
}

void avisar_movimiento(Vista& vista) {
    if (auto& c = vista.interior->controlador) c->NotifyParentWindowPositionChanged();
}

void enfocar_vista(Vista& vista) { enfocar(*vista.interior); }

bool mostrar_con_la_vista(Vista& vista) {
    Interior& v = *vista.interior;
    if (v.controlador) return false;
    v.mostrar_al_crear = true;
    SetTimer(v.pedido.anfitrion, TEMPORIZADOR_MOSTRAR, PLAZO_MOSTRAR_MS, mostrar_por_plazo);
    return true;
}

VistaCerrada cerrar_vista(VistaPropia vista) {
    VistaCerrada cerrada{vista->interior};
    vista.reset();
    return cerrada;
}

bool esperar_liberacion(VistaCerrada cerrada) {
    Interior& v = *cerrada.interior;
    using Reloj = std::chrono::steady_clock;
    const auto limite = Reloj::now() + PLAZO_LIBERACION;
    while (!libre(v)) {
        const auto queda = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Reloj::now()).count();
        if (queda <= 0) break;
        HANDLE navegador = v.navegador.get();
        const DWORD cuantos = navegador != nullptr && !v.vigila_salida ? 1 : 0;
        MsgWaitForMultipleObjectsEx(cuantos, &navegador, static_cast<DWORD>(queda), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        // The run is ending already; a quit asked for now has nothing left to end.
        (void)bombear_mensajes();
    }
    const bool liberada = libre(v);
    v.entorno = {};
    return liberada;
}

}  // namespace tendora::marco

// The only file that includes the runtime's SDK: built and linked everywhere, run only on
// a real Windows machine (the runtime does not run under Wine).
#include "marco/vista.hpp"

#include <WebView2.h>

#include <atomic>
#include <utility>

namespace tendora::marco {

namespace {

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
    bool cerrada = false;
    bool fallida = false;
    bool enfocar_al_crear = false;
    win::PunteroCom<ICoreWebView2Environment> entorno;
    win::PunteroCom<ICoreWebView2Controller> controlador;
    win::PunteroCom<ICoreWebView2> web;
    win::ObjetoNucleo navegador;
};

namespace {

void fallar_vista(Interior& v, Fallo fallo) {
    if (v.cerrada || v.fallida) return;
    v.fallida = true;
    v.pedido.al_fallar(std::move(fallo));
}

// Whether `uri` lies on the shell's own origin (the origin followed by a path).
bool es_propia(const Interior& v, const wchar_t* uri) {
    const std::wstring_view u(uri), o(v.pedido.origen);
    return u.size() > o.size() && u.starts_with(o) && u[o.size()] == L'/';
}

void ajustar(Interior& v) {
    RECT area{};
    if (v.controlador && GetClientRect(v.pedido.anfitrion, &area)) v.controlador->put_Bounds(area);
}

// Before the view exists, the focus is given to it as soon as it does.
void enfocar(Interior& v) {
    v.enfocar_al_crear = !v.controlador;
    if (v.controlador) v.controlador->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void ajustar_opciones(Interior& v) {
    win::PunteroCom<ICoreWebView2Settings> opciones;
    if (FAILED(v.web->get_Settings(opciones.receptor()))) return;
    const BOOL herramientas = v.pedido.herramientas ? TRUE : FALSE;
    opciones->put_AreDefaultContextMenusEnabled(herramientas);
    opciones->put_AreDevToolsEnabled(herramientas);
    opciones->put_IsStatusBarEnabled(FALSE);
    opciones->put_IsZoomControlEnabled(FALSE);
    opciones->put_IsBuiltInErrorPageEnabled(FALSE);
    // No F5, Ctrl+R, Ctrl+P, Ctrl+F nor zoom keys: the page is not a browser tab.
    if (auto o3 = pedir<ICoreWebView2Settings3>(opciones.get(), IID_ICoreWebView2Settings3)) {
        o3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
    }
    if (auto o5 = pedir<ICoreWebView2Settings5>(opciones.get(), IID_ICoreWebView2Settings5)) {
        o5->put_IsPinchZoomEnabled(FALSE);
    }
    if (auto o6 = pedir<ICoreWebView2Settings6>(opciones.get(), IID_ICoreWebView2Settings6)) {
        o6->put_IsSwipeNavigationEnabled(FALSE);
    }
    // The page's drag region (app-region: drag) moves the window natively, no round trip.
    if (auto o9 = pedir<ICoreWebView2Settings9>(opciones.get(), IID_ICoreWebView2Settings9)) {
        o9->put_IsNonClientRegionSupportEnabled(TRUE);
    }
    if (auto c4 = pedir<ICoreWebView2Controller4>(v.controlador.get(), IID_ICoreWebView2Controller4)) {
        c4->put_AllowExternalDrop(FALSE);
    }
}

void vigilar(const std::shared_ptr<Interior>& compartida) {
    Interior& v = *compartida;
    std::weak_ptr<Interior> debil = compartida;
    EventRegistrationToken ficha{};

    auto navegacion =
        aviso<ICoreWebView2NavigationStartingEventHandler, IID_ICoreWebView2NavigationStartingEventHandler,
              ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>(
            [debil](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                auto v = debil.lock();
                win::MemoriaCom<wchar_t> uri;
                if (FAILED(args->get_Uri(uri.receptor()))) return args->put_Cancel(TRUE);
                if (!v || !es_propia(*v, uri.get())) args->put_Cancel(TRUE);
                return S_OK;
            });
    v.web->add_NavigationStarting(navegacion.get(), &ficha);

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
    v.web->add_NavigationCompleted(completa.get(), &ficha);

    auto ventana_nueva =
        aviso<ICoreWebView2NewWindowRequestedEventHandler, IID_ICoreWebView2NewWindowRequestedEventHandler,
              ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*>(
            [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) { return args->put_Handled(TRUE); });
    v.web->add_NewWindowRequested(ventana_nueva.get(), &ficha);

    auto permiso = aviso<ICoreWebView2PermissionRequestedEventHandler, IID_ICoreWebView2PermissionRequestedEventHandler,
                         ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs*>(
        [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
            return args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
        });
    v.web->add_PermissionRequested(permiso.get(), &ficha);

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
    v.web->add_ProcessFailed(caida.get(), &ficha);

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
    v.controlador->add_AcceleratorKeyPressed(teclas.get(), &ficha);
}

HRESULT al_tener_controlador(const std::shared_ptr<Interior>& compartida, HRESULT hr,
                             ICoreWebView2Controller* controlador) {
    Interior& v = *compartida;
    if (v.cerrada) {
        if (controlador != nullptr) controlador->Close();
        return S_OK;
    }
    if (FAILED(hr) || controlador == nullptr) {
        fallar_vista(v, Fallo("no se pudo crear la vista web", fallo_com(static_cast<std::uint32_t>(hr))));
        return S_OK;
    }
    controlador->AddRef();
    v.controlador.reponer(controlador);
    hr = controlador->get_CoreWebView2(v.web.receptor());
    if (FAILED(hr)) {
        fallar_vista(v, Fallo("no se pudo crear la vista web", fallo_com(static_cast<std::uint32_t>(hr))));
        return S_OK;
    }
    UINT32 proceso = 0;
    if (SUCCEEDED(v.web->get_BrowserProcessId(&proceso))) {
        v.navegador = win::ObjetoNucleo(OpenProcess(SYNCHRONIZE, FALSE, proceso));
    }
    ajustar_opciones(v);
    vigilar(compartida);
    ajustar(v);
    controlador->put_IsVisible(TRUE);
    if (v.enfocar_al_crear) enfocar(v);
    hr = v.web->Navigate(v.pedido.direccion.c_str());
    if (FAILED(hr))
        fallar_vista(v, Fallo("no se pudo abrir la página del instalador", fallo_com(static_cast<std::uint32_t>(hr))));
    return S_OK;
}

HRESULT al_tener_entorno(const std::shared_ptr<Interior>& compartida, HRESULT hr, ICoreWebView2Environment* entorno) {
    Interior& v = *compartida;
    if (v.cerrada) return S_OK;
    if (FAILED(hr) || entorno == nullptr) {
        fallar_vista(v, Fallo("no se pudo iniciar WebView2", fallo_com(static_cast<std::uint32_t>(hr))));
        return S_OK;
    }
    entorno->AddRef();
    v.entorno.reponer(entorno);
    auto listo =
        aviso<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
              IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>(
            [compartida](HRESULT r, ICoreWebView2Controller* c) { return al_tener_controlador(compartida, r, c); });
    hr = entorno->CreateCoreWebView2Controller(v.pedido.anfitrion, listo.get());
    if (FAILED(hr)) fallar_vista(v, Fallo("no se pudo crear la vista web", fallo_com(static_cast<std::uint32_t>(hr))));
    return S_OK;
}

// The view's state lives as long as the owner or a pending callback needs it.
void cerrar(Interior& v) {
    v.cerrada = true;
    if (v.controlador) v.controlador->Close();
    v.web = {};
    v.controlador = {};
    v.entorno = {};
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
    auto listo =
        aviso<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
              IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>(
            [compartida](HRESULT r, ICoreWebView2Environment* e) { return al_tener_entorno(compartida, r, e); });
    const HRESULT hr =
        compartida->pedido.crear(true, 0, compartida->pedido.carpeta_datos.c_str(), nullptr, listo.get());
    if (FAILED(hr)) return Fallo("no se pudo iniciar WebView2", fallo_com(static_cast<std::uint32_t>(hr)));
    return VistaPropia(new Vista{std::move(compartida)});
}

void ajustar_vista(Vista& vista) { ajustar(*vista.interior); }

void avisar_movimiento(Vista& vista) {
    if (auto& c = vista.interior->controlador) c->NotifyParentWindowPositionChanged();
}

void enfocar_vista(Vista& vista) { enfocar(*vista.interior); }

win::ObjetoNucleo cerrar_vista(VistaPropia vista) {
    win::ObjetoNucleo navegador = std::move(vista->interior->navegador);
    vista.reset();
    return navegador;
}

}  // namespace tendora::marco

#include "marco/anfitrion.hpp"

#include <dwmapi.h>
#include <shellscalingapi.h>

#include "marco/estado_win.hpp"
#include "marco/icono.hpp"
#include "win/texto_win.hpp"

namespace tendora::marco {

namespace {

constexpr wchar_t CLASE[] = L"TendoraMarcoVentana";
// Older SDK headers lack it; the value is the system's.
constexpr DWORD ATRIBUTO_MODO_OSCURO = 20;
constexpr int DPI_BASE = 96;

bool tema_oscuro() {
    DWORD claro = 1;
    DWORD tamano = sizeof claro;
    return RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &claro, &tamano) == ERROR_SUCCESS &&
           claro == 0;
}

// The frame's shadow and the system menu follow the system's theme; on systems without
// them these calls fail and change nothing.
void aplicar_tema(HWND ventana) {
    const BOOL oscuro = tema_oscuro() ? TRUE : FALSE;
    DwmSetWindowAttribute(ventana, ATRIBUTO_MODO_OSCURO, &oscuro, sizeof oscuro);
}

Estado* estado_de(HWND ventana) { return reinterpret_cast<Estado*>(GetWindowLongPtrW(ventana, GWLP_USERDATA)); }

LRESULT mensaje(Estado& e, HWND ventana, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
        // The whole window is client area: no system frame or title bar.
        case WM_NCCALCSIZE:
            if (w) return 0;
            break;
        // No edge to resize by; the page's drag region belongs to the web view.
        case WM_NCHITTEST: return HTCLIENT;
        // -1: nothing to repaint of a frame the window does not have.
        case WM_NCACTIVATE: return DefWindowProcW(ventana, m, w, -1);
        // A double click on a drag region asks to maximize: this window keeps its size.
        case WM_NCLBUTTONDBLCLK:
            if (w == HTCAPTION) return 0;
            break;
        case WM_SYSCOMMAND:
            if ((w & 0xFFF0) == SC_MAXIMIZE || (w & 0xFFF0) == SC_SIZE) return 0;
            break;
        // Alt+F4, the taskbar and the page's close button all end here.
        case WM_CLOSE: pedir_salida(e, 0); return 0;
        case WM_SIZE:
            if (e.nativo->vista) ajustar_vista(*e.nativo->vista);
            return 0;
        case WM_MOVE:
            if (e.nativo->vista) avisar_movimiento(*e.nativo->vista);
            break;
        case WM_SETFOCUS:
            if (e.nativo->vista) enfocar_vista(*e.nativo->vista);
            return 0;
        case WM_DPICHANGED: {
            if (e.nativo->vista) cambiar_dpi(*e.nativo->vista, LOWORD(w));
            const auto* sugerido = reinterpret_cast<const RECT*>(l);
            SetWindowPos(ventana, nullptr, sugerido->left, sugerido->top, sugerido->right - sugerido->left,
                         sugerido->bottom - sugerido->top, SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_SETTINGCHANGE:
            if (l != 0 && std::wstring_view(reinterpret_cast<const wchar_t*>(l)) == L"ImmersiveColorSet") {
                aplicar_tema(ventana);
            }
            break;
        default: break;
    }
    return DefWindowProcW(ventana, m, w, l);
}

LRESULT CALLBACK procedimiento(HWND ventana, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NCCREATE) {
        const auto* creacion = reinterpret_cast<const CREATESTRUCTW*>(l);
        SetWindowLongPtrW(ventana, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creacion->lpCreateParams));
    }
    Estado* e = estado_de(ventana);
    return e != nullptr ? mensaje(*e, ventana, m, w, l) : DefWindowProcW(ventana, m, w, l);
}

// Once per process; the icons go to each window instead of the class.
Resultado<> registrar_clase() {
    static HBRUSH fondo = CreateSolidBrush(COLOR_FONDO);  // lives as long as the class
    WNDCLASSEXW clase{};
    clase.cbSize = sizeof clase;
    clase.lpfnWndProc = procedimiento;
    clase.hInstance = GetModuleHandleW(nullptr);
    clase.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    clase.hbrBackground = fondo;
    clase.lpszClassName = CLASE;
    if (RegisterClassExW(&clase) == 0) {
        const DWORD error = GetLastError();
        if (error != ERROR_CLASS_ALREADY_EXISTS) return Fallo("no se pudo registrar la ventana", fallo_sistema(error));
    }
    return {};
}

win::Icono icono_de(const Imagen& imagen) {
    auto ico = archivo_ico(imagen);
    if (ico.empty()) return {};
    return win::Icono(CreateIconFromResourceEx(ico.data() + ICO_DIRECTORIO,
                                               static_cast<DWORD>(ico.size() - ICO_DIRECTORIO), TRUE, 0x00030000,
                                               imagen.ancho, imagen.alto, LR_DEFAULTCOLOR));
}

// The executable's own icon (its first group) for the taskbar, when it has one.
win::Icono icono_del_programa() {
    return win::Icono(static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                    GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0)));
}

RECT centrado(const ConfigVentana& c) {
    POINT puntero{};
    GetCursorPos(&puntero);
    HMONITOR monitor = MonitorFromPoint(puntero, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor, &info);
    UINT dpi = DPI_BASE;
    UINT dpi_y = DPI_BASE;
    if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi, &dpi_y))) dpi = DPI_BASE;
    const int ancho = MulDiv(c.ancho, static_cast<int>(dpi), DPI_BASE);
    const int alto = MulDiv(c.alto, static_cast<int>(dpi), DPI_BASE);
    const RECT& area = info.rcWork;
    const int x = area.left + (area.right - area.left - ancho) / 2;
    const int y = area.top + (area.bottom - area.top - alto) / 2;
    return {x, y, x + ancho, y + alto};
}

}  // namespace

Resultado<std::unique_ptr<Anfitrion>> crear_anfitrion(Estado& e) {
    if (auto registrada = registrar_clase(); !registrada) return std::move(registrada).fallo();
    const auto& c = e.configuracion.ventana;
    auto a = std::make_unique<Anfitrion>();
    a->icono_pequeno = icono_de(e.configuracion.icono);
    a->icono_grande = icono_del_programa();
    const RECT r = centrado(c);
    // A caption style for the shell's shadow and the taskbar's minimise; the frame itself
    // is taken away in WM_NCCALCSIZE.
    const DWORD estilo = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    a->ventana = win::Ventana(CreateWindowExW(WS_EX_APPWINDOW, CLASE, win::ancho(c.titulo).c_str(), estilo, r.left,
                                              r.top, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                                              GetModuleHandleW(nullptr), &e));
    if (!a->ventana) {
        Fallo causa = ultimo_fallo_sistema();
        return Fallo("no se pudo crear la ventana", std::move(causa));
    }
    HWND v = a->ventana.get();
    // The frame's shadow needs a frame extended into the client area, however thin.
    const MARGINS margenes{0, 0, 1, 0};
    DwmExtendFrameIntoClientArea(v, &margenes);
    aplicar_tema(v);
    HICON grande = a->icono_grande ? a->icono_grande.get() : a->icono_pequeno.get();
    if (grande != nullptr) SendMessageW(v, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(grande));
    if (a->icono_pequeno) SendMessageW(v, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(a->icono_pequeno.get()));
    // The frame just went: make the window recompute its client area at the same place.
    SetWindowPos(v, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return a;
}

}  // namespace tendora::marco

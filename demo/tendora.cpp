// Demo of the point-of-sale application: a window that shows its version, the folder it
// runs from and the arguments it got, so an install and a restart can be seen working.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "producto/producto.hpp"
#include "win/recurso.hpp"
#include "win/texto_win.hpp"

namespace {

std::wstring describir() {
    // The demo links nothing of the installer's core: the longest path fits this buffer.
    std::wstring carpeta(32768, L'\0');
    carpeta.resize(GetModuleFileNameW(nullptr, carpeta.data(), static_cast<DWORD>(carpeta.size())));
    carpeta.resize(carpeta.find_last_of(L'\\') == std::wstring::npos ? 0 : carpeta.find_last_of(L'\\'));

    std::wstring texto = L"Tendora " + tendora::win::ancho(tendora::VERSION_PRODUCTO) +
                         L" (demostración)\r\n\r\nCarpeta: " + carpeta + L"\r\nArgumentos:";
    int n = 0;
    const tendora::win::MemoriaLocal<wchar_t*> argumentos(CommandLineToArgvW(GetCommandLineW(), &n));
    if (n <= 1) texto += L" ninguno";
    for (int i = 1; i < n; ++i) texto += L"\r\n  [" + std::wstring(argumentos.get()[i]) + L"]";
    return texto;
}

LRESULT CALLBACK procedimiento(HWND ventana, UINT mensaje, WPARAM w, LPARAM l) {
    if (mensaje == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(ventana, mensaje, w, l);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instancia, HINSTANCE, PWSTR, int mostrar) {
    WNDCLASSW clase{};
    clase.lpfnWndProc = procedimiento;
    clase.hInstance = instancia;
    clase.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    clase.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    clase.lpszClassName = L"TendoraDemo";
    RegisterClassW(&clase);
    HWND ventana = CreateWindowExW(0, clase.lpszClassName, L"Tendora", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                   CW_USEDEFAULT, 560, 320, nullptr, nullptr, instancia, nullptr);
    CreateWindowExW(0, L"STATIC", describir().c_str(), WS_CHILD | WS_VISIBLE, 16, 16, 520, 250, ventana, nullptr,
                    instancia, nullptr);
    ShowWindow(ventana, mostrar);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

// The demo's uninstaller: says what it is and removes nothing. With /S it stays quiet.
#include <windows.h>

#include <cwchar>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR linea, int) {
    if (std::wcsstr(linea, L"/S") != nullptr || std::wcsstr(linea, L"/s") != nullptr) return 0;
    MessageBoxW(nullptr,
                L"Este es el desinstalador de la demostración de Tendora.\r\n"
                L"No borra nada: la aplicación real trae su propio desinstalador.",
                L"Tendora", MB_OK | MB_ICONINFORMATION);
    return 0;
}

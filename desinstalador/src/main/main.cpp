/*
 * Enters the uninstaller and hands its exit code to Windows.
 */
#include <windows.h>

#include "entrada.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return tendora::ejecutar_desinstalador(); }

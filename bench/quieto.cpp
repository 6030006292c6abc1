// A running copy of the application for the install benchmark: an executable that stays
// up doing nothing until the installer ends it.
#include <windows.h>

int main() { Sleep(INFINITE); }

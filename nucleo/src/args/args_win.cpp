/*
 * Hands the process's own command line to the portable parser.
 */
#include <windows.h>

#include "args/args.hpp"
#include "win/texto_win.hpp"

namespace tendora {

Argumentos leer_argumentos() { return argumentos_de_linea(win::como_utf16(GetCommandLineW())); }

}  // namespace tendora

// The tests' hook into the swap, built in only by a tree configured with
// TENDORA_GANCHOS_PRUEBA (the tests' own); the released installer's is empty.
#pragma once

#include <string_view>

namespace tendora {

// A test ends the installer at one step of the swap: TENDORA_PAUSA_PRUEBA="paso|archivo"
// names the step and a file to create on reaching it, and the process then waits to be
// ended; with "|sigue" after the file it goes on once the test has removed that file (and
// steps separated by commas pause in turn).
void pausa_de_prueba(std::string_view paso);

}  // namespace tendora

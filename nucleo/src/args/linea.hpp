// Writing a command line for another program: the inverse of reading ours. Portable.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tendora {

// The child's command line: the program's path in quotes, then each argument quoted so
// that CommandLineToArgvW and the C runtime give it back unchanged.
std::string linea_de_ordenes(std::string_view programa, const std::vector<std::string>& argumentos);

}  // namespace tendora

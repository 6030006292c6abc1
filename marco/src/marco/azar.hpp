// Secrets and nonces from the system's CSPRNG.
#pragma once

#include <cstddef>
#include <string>

#include "fallo/fallo.hpp"

namespace tendora::marco {

// `octetos` random bytes as lower-case hexadecimal (twice as many characters).
Resultado<std::string> hex_aleatorio(std::size_t octetos);

}  // namespace tendora::marco

// The decoders, one per compression method, all writing through a Salida.
#pragma once

#include "zip/bytes.hpp"
#include "zip/salida.hpp"

namespace tendora::zip {

// Decodes the whole compressed `datos` of `salida`'s entry with the entry's method.
// Fails on an unknown method, damaged or truncated data, or bytes left after the
// stream's end; size and CRC-32 are the caller's to check with salida.terminar().
Resultado<> decodificar(Bytes datos, Salida& salida);

}  // namespace tendora::zip

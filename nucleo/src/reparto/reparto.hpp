// Independent pieces of work shared among a few threads. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "fallo/fallo.hpp"

namespace tendora {

// Runs `trabajo(i)` for every i below `cuantos`, on up to `hilos` threads, the caller's among
// them; each i once, in rising order of hand-out. After a failure no more work is handed out,
// and what was already taken finishes. The failure returned is that of the lowest i that
// failed, so that a damaged payload names the same entry however the threads ran.
Resultado<> repartir(std::size_t cuantos, unsigned hilos, const std::function<Resultado<>(std::size_t)>& trabajo);

// How many threads `bytes` of work in `piezas` entries is worth on `procesadores`: the
// caller's alone, unless the work is large and made of large entries; then one per
// processor, at most `tope`. Each extra thread costs about 1 MiB of private memory under Wine
// whatever it does, a fixed price that only such work can afford (bench/README.md).
unsigned hilos_para(std::uint64_t bytes, std::size_t piezas, unsigned procesadores, unsigned tope) noexcept;
// The same on this machine's processors.
unsigned hilos_de_trabajo(std::uint64_t bytes, std::size_t piezas, unsigned tope) noexcept;

}  // namespace tendora

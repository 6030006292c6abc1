// Independent pieces of work shared among a few threads. Portable.
#pragma once

#include <cstddef>
#include <functional>

#include "fallo/fallo.hpp"

namespace tendora {

// Runs `trabajo(i)` for every i below `cuantos`, on up to `hilos` threads, the caller's among
// them; each i once, in rising order of hand-out. After a failure no more work is handed out,
// and what was already taken finishes. The failure returned is that of the lowest i that
// failed, so that a damaged payload names the same entry however the threads ran.
Resultado<> repartir(std::size_t cuantos, unsigned hilos, const std::function<Resultado<>(std::size_t)>& trabajo);

// How many threads to decode on: the processors there are, at most `tope`, at least one.
unsigned hilos_de_trabajo(unsigned tope) noexcept;

}  // namespace tendora

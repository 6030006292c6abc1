#include "reparto/reparto.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tendora {
namespace {

// Under Wine every thread beside the caller's costs 1 MiB of private memory, whatever its
// stack, and four decode a first install 1.3 to 1.7 times as fast (bench/README.md). The
// memory decides: a 40 MB install of 13 files may add less than 1 MiB, so no thread below
// 64 MiB; and where entries are many their own records fill the budget (at 9,952 files the
// peak went from 15.8 to 16.7 MiB with threads, past 16), so none below 512 KiB an entry.
constexpr std::uint64_t UMBRAL_BYTES = std::uint64_t{64} << 20;
constexpr std::uint64_t UMBRAL_POR_PIEZA = std::uint64_t{512} << 10;

// A thread's entry is an edge: what a piece throws (no memory left) is that piece's failure.
Resultado<> a_salvo(const std::function<Resultado<>(std::size_t)>& trabajo, std::size_t i) noexcept {
    try {
        return trabajo(i);
    } catch (const std::exception& e) {
        return Fallo(std::string("fallo interno: ") + e.what());
    } catch (...) {
        return Fallo("fallo interno");
    }
}

}  // namespace

Resultado<> repartir(std::size_t cuantos, unsigned hilos, const std::function<Resultado<>(std::size_t)>& trabajo) {
    std::atomic<std::size_t> siguiente{0};
    std::atomic<bool> parar{false};
    std::mutex cerrojo;
    std::optional<std::pair<std::size_t, Fallo>> primero;
    const auto obrero = [&]() noexcept {
        while (!parar.load(std::memory_order_relaxed)) {
            const std::size_t i = siguiente.fetch_add(1, std::memory_order_relaxed);
            if (i >= cuantos) return;
            auto hecho = a_salvo(trabajo, i);
            if (hecho) continue;
            parar.store(true, std::memory_order_relaxed);
            const std::lock_guard cerrado(cerrojo);
            if (!primero || i < primero->first) primero.emplace(i, std::move(hecho).fallo());
        }
    };
    const auto otros = static_cast<std::size_t>(std::max(1u, hilos) - 1);
    std::vector<std::thread> hebras;
    hebras.reserve(std::min(otros, cuantos));
    for (std::size_t n = 0; n < otros && n + 1 < cuantos; ++n) hebras.emplace_back(obrero);
    obrero();
    for (std::thread& h : hebras) h.join();
    if (primero) return std::move(primero->second);
    return {};
}

unsigned hilos_para(std::uint64_t bytes, std::size_t piezas, unsigned procesadores, unsigned tope) noexcept {
    if (bytes < UMBRAL_BYTES || bytes < UMBRAL_POR_PIEZA * piezas) return 1;
    return std::clamp(procesadores, 1u, std::max(1u, tope));
}

unsigned hilos_de_trabajo(std::uint64_t bytes, std::size_t piezas, unsigned tope) noexcept {
    return hilos_para(bytes, piezas, std::thread::hardware_concurrency(), tope);
}

}  // namespace tendora

// Where the installer's bar stands during the long work between two of its stage texts.
// Portable.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

namespace tendora {

// The long stretches of an install, each between the bar's point before it and the next
// stage's: preparing the update (before "Cerrando Tendora…", at 15) and the swap (after
// "Copiando archivos…" at 50, before "Registrando en Windows…" at 75).
enum class Tramo { Preparacion, Cambio };

// How far a stretch's work has come: `hechos` of `total` units (bytes read, hashed or
// decoded; files moved), told by the work as it goes; `total` may shrink as it goes (Obra),
// never grow.
using Cuenta = std::function<void(std::uint64_t hechos, std::uint64_t total)>;

// The bar, in whole percent, for `hechos` of `total`: from the stretch's start in proportion,
// always short of the next stage's point, which only that stage's text reaches.
int porcentaje(Tramo tramo, std::uint64_t hechos, std::uint64_t total) noexcept;

// A stretch of work of several kinds counted in one unit, bytes: its total is planned at the
// start from all it may have to do, and shrinks as planned work turns out not to be needed
// (an installed file found as it is needs no decoding), so the bar moves on through every
// kind and never waits. Tells `cuenta` after every step, one call at a time, from whichever
// thread the step was on.
class Obra {
public:
    Obra(Cuenta cuenta, std::uint64_t prevista);
    void hecho(std::uint64_t bytes);
    void sobra(std::uint64_t bytes);

private:
    std::mutex cerrojo_;
    Cuenta cuenta_;
    std::uint64_t hechos_ = 0;
    std::uint64_t total_;
};

// Tells `avisar` each whole percent the bar grows to, and only those: however many files a
// stretch has, it sends at most one event per percent it covers, and never a lower one.
class Avance {
public:
    Avance(Tramo tramo, std::function<void(int porcentaje)> avisar);
    void operator()(std::uint64_t hechos, std::uint64_t total);

private:
    Tramo tramo_;
    std::function<void(int)> avisar_;
    int ultimo_;
};

}  // namespace tendora

// The installer's start: options, run header, run mode.
#pragma once

#include "args/args.hpp"

namespace tendora {

enum class Modo { Desinstalar, Silencioso, Ventana };

Modo elegir_modo(const Argumentos& argumentos) noexcept;

// Runs the whole program for this process's command line; returns the exit code.
int ejecutar() noexcept;

}  // namespace tendora

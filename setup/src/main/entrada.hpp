// The installer's start: options, run header, run mode.
#pragma once

#include <optional>
#include <string>

#include "args/args.hpp"
#include "cuenta/cuenta.hpp"

namespace tendora {

enum class Modo { Desinstalar, Silencioso, Ventana };

Modo elegir_modo(const Argumentos& argumentos) noexcept;

// Answers the SID of the account the process runs as (the installer's own is the token's;
// a test's can be any, since Wine runs no process as a service account).
using ConsultaCuenta = std::optional<std::string> (*)();

// Runs the whole program for this process's command line; returns the exit code.
int ejecutar(ConsultaCuenta sid_propio = sid_del_proceso) noexcept;

}  // namespace tendora

// The page as served for one load: its policy extended for the shell, and the shell's
// script and the window's icon placed into it. Portable.
#pragma once

#include <string>
#include <string_view>

#include "marco/marco.hpp"

namespace tendora::marco {

// Every occurrence is replaced by the load's nonce (the page's style element carries it).
inline constexpr std::string_view MARCADOR_NONCE = "__MARCO_NONCE__";

// The page's policy with script-src allowing the shell's script (nonce) and the page's
// inline one (hash), the nonce added to style-src, and the IPC endpoint's origin added to
// connect-src. A directive the policy lacks is added with 'self' and those sources.
std::string ampliar_politica(std::string_view politica, std::string_view nonce, std::string_view hash_script,
                             std::string_view origen);

// The page with the shell's script (carrying the nonce) and the icon's link right after its
// <head> tag, or in front of everything when it has none, and every placeholder replaced
// by the nonce. No link when the icon is empty.
std::string preparar_pagina(std::string_view pagina, std::string_view nonce, const Imagen& icono);

}  // namespace tendora::marco

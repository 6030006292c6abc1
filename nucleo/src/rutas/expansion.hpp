// %NAME% expansion with a caller's lookup. Portable.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tendora {

// Gives a variable's value, or nothing when it is undefined (or not valid Unicode).
using BuscarVariable = std::function<std::optional<std::string>(std::string_view nombre)>;

// One left-to-right pass: each %NAME% whose variable exists is replaced by its value;
// unknown and empty names stay as written, a lone "%" and what follows stay unchanged,
// inserted values are not scanned again.
std::string expandir_variables(std::string_view texto, const BuscarVariable& buscar);

// The same against the process environment. Windows only.
std::string expandir_variables(std::string_view texto);

}  // namespace tendora

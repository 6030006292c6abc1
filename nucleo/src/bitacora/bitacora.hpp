// The setup log: every report line goes to "tendora-setup.log" in the user's temporary
// folder and to standard output. Never fails for its caller.
#pragma once

#include <string_view>

namespace tendora {

void bitacora(std::string_view mensaje) noexcept;

}  // namespace tendora

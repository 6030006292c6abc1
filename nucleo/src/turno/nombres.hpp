// What the turn is called and who may hold it: one installer or uninstaller at a time for
// an account, in all of its sessions. Portable.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tendora {

// The names the turn is tried under, in order. The account's own name in the global
// namespace is one for all of its sessions (console and remote desktop). Any account may
// create a global name first, so when another one holds it the session's own name serves:
// whoever squats the global name takes away the exclusion across sessions, never the
// install. Without the account's SID, the session's name alone.
std::vector<std::string> nombres_turno(std::optional<std::string_view> sid);

// The security descriptor (SDDL) of a turn of that account: it owns it and nobody else
// may open it, so no other account can hold it.
std::string descriptor_turno(std::string_view sid);

}  // namespace tendora

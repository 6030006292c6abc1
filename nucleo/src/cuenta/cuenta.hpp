// Who runs the installer: a per-user install is only of use to a person's own account.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tendora {

// The name of a service account that has no user profile of its own (LocalSystem
// S-1-5-18, LocalService S-1-5-19, NetworkService S-1-5-20), given the SID of the
// account in its text form; nothing for any other account. A per-user install run by
// one of these lands in a profile that nobody ever logs on to.
std::optional<std::string_view> cuenta_de_servicio(std::string_view sid) noexcept;

// The SID of the account this process runs as, in its text form ("S-1-5-21-..."); nothing
// when the process's token cannot be read.
std::optional<std::string> sid_del_proceso();

}  // namespace tendora

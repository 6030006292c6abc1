// The user's temporary folder, as the system reports it (ending in a backslash).
#pragma once

#include <optional>
#include <string>

namespace tendora::win {

// GetTempPath2W where the system has it, else GetTempPathW; nothing when neither answers.
std::optional<std::wstring> carpeta_temporal();

}  // namespace tendora::win

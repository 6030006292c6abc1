// The user's temporary folder, as the system reports it (ending in a backslash).
#pragma once

#include <string>

#include "fallo/fallo.hpp"

namespace tendora::win {

// GetTempPath2W where the system has it, else GetTempPathW; when neither answers,
// "no se pudo determinar la carpeta temporal" with the system's error.
Resultado<std::wstring> carpeta_temporal();

}  // namespace tendora::win

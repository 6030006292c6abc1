// Fixed facts about the product the installer carries.
#pragma once

#include <string_view>

namespace tendora {

inline constexpr std::string_view VERSION_PRODUCTO = "1.0.0";
inline constexpr std::string_view NOMBRE_PRODUCTO = "Tendora";
inline constexpr std::string_view EJECUTABLE_APP = "Tendora.exe";
inline constexpr std::string_view DESINSTALADOR = "uninstall.exe";
// The default install folder, below the local application data.
inline constexpr std::string_view NOMBRE_CARPETA_DEFECTO = "Tendora";
// Per-user uninstall key: written after unpacking, read back to find an earlier install.
inline constexpr std::string_view SUBCLAVE_DESINSTALACION =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tendora";

}  // namespace tendora

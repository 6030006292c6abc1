// Fixed facts about the product the installer carries. The publisher and the application's
// version come from the build (CMake), which also writes the publisher, with the installer's
// own version, into the executables' version resources and manifests.
#pragma once

#include <string_view>

#include "producto/version.hpp"

#ifndef TENDORA_EDITOR
#error "TENDORA_EDITOR comes from the build: link the target against nucleo_portable"
#endif

namespace tendora {

inline constexpr std::string_view NOMBRE_PRODUCTO = "Tendora";
inline constexpr std::string_view EDITOR = TENDORA_EDITOR;
// The application's identifier: its business data lives in %APPDATA%\<this>.
inline constexpr std::string_view IDENTIFICADOR_APP = "com.ostrek.pos";
// The installer's: its session-wide turn and its window's data folders are named after it.
inline constexpr std::string_view IDENTIFICADOR_INSTALADOR = "com.ostrek.pos.setup";
inline constexpr std::string_view EJECUTABLE_APP = "Tendora.exe";
inline constexpr std::string_view DESINSTALADOR = "uninstall.exe";
// The default install folder, below the local application data.
inline constexpr std::string_view NOMBRE_CARPETA_DEFECTO = "Tendora";
// Per-user uninstall key: written after unpacking, read back to find an earlier install.
inline constexpr std::string_view SUBCLAVE_DESINSTALACION =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tendora";

}  // namespace tendora

// The current user's folders and environment, resolved from the per-user registry and
// the process environment. Windows only; reads, never writes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fallo/fallo.hpp"

namespace tendora {

// A variable's value, or nothing when undefined or not valid Unicode.
std::optional<std::string> leer_variable(std::string_view nombre);
// The same, as the error "la variable de entorno %NAME% no está definida".
Resultado<std::string> variable_entorno(std::string_view nombre);

// A User Shell Folders value, expanded; nothing when missing, unreadable or empty.
std::optional<std::string> carpeta_shell(std::string_view valor);

Resultado<std::string> carpeta_appdata();
Resultado<std::string> carpeta_por_defecto();
Resultado<std::string> carpeta_escritorio();
Resultado<std::string> carpeta_programas();
// %APPDATA%\<IDENTIFICADOR_APP>, where the application keeps the business's database.
Resultado<std::string> carpeta_datos_negocio();

// Whether the file system has an entry at `ruta`, following links.
bool existe(std::string_view ruta);

// The folder as a full path (".." resolved, "/" made "\\", no trailing separator), or why
// it cannot be one: a drive without its root ("C:Tendora") or a %NAME% left unexpanded.
// The empty text stays empty.
Resultado<std::string> carpeta_completa(std::string_view carpeta);

}  // namespace tendora

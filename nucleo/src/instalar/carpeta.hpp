// The folder an install goes into: the protected folders first, then somebody else's files. Reads
// only; writes and reports nothing.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fallo/fallo.hpp"
#include "zip/nombre.hpp"

namespace tendora {

// Success, or a Fallo whose message tells the user what to choose instead.
// The protected folders are those of the uninstaller's judge too (seguridad/lugar.hpp),
// matched by identity as well as by path; then what the folder holds (ajenos/ajenos.hpp): it
// counts as Tendora's when it holds Tendora.exe, or when everything in it is a file or folder of
// the payload (`nombres_del_paquete`, the archive's entry names, judged here; or its names
// judged already; by default those of the embedded archive). A folder that cannot be listed
// is refused with the system's error.
Resultado<> validar_carpeta(std::string_view carpeta);
Resultado<> validar_carpeta(std::string_view carpeta, const std::vector<std::string>& nombres_del_paquete);
Resultado<> validar_carpeta(std::string_view carpeta, std::span<const zip::RutaEntrada> rutas_del_paquete);

}  // namespace tendora

// Folders a per-user install must not go into. Reads only; writes and reports nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fallo/fallo.hpp"

namespace tendora {

// Success, or a Fallo (no cause) whose message tells the user what to choose instead.
// Paths are compared as Windows compares them: full, without regard to case, with 8.3
// names and \\?\ forms expanded. A folder counts as Tendora's when it holds Tendora.exe,
// or when everything in it is a file or folder of the payload (`nombres_del_paquete`, the
// archive's entry names; by default those of the embedded archive).
Resultado<> validar_carpeta(std::string_view carpeta);
Resultado<> validar_carpeta(std::string_view carpeta, const std::vector<std::string>& nombres_del_paquete);

// The form in which Windows tells two paths apart: full, long names, no \\?\ prefix,
// letters in upper case. Apart from the rules (comparable_win.cpp), so that a caller of
// this alone does not bring the payload along.
std::string forma_comparable(std::string_view ruta);

// Whether `ruta` is `carpeta` or lies below it, both in that form.
bool ruta_en_carpeta(std::string_view ruta, std::string_view carpeta);

}  // namespace tendora

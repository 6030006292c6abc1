// Judging an entry name before it becomes a path on Windows. Portable.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fallo/fallo.hpp"

namespace tendora::zip {

// Where an accepted name leads, relative to the destination folder.
struct RutaEntrada {
    std::vector<std::string> componentes;  // never empty; none is "", "." or ".."
    bool carpeta = false;                  // the name ended in a separator
};

// The name as text fit for a message: ill-formed UTF-8 and control characters become U+FFFD.
std::string nombre_visible(std::string_view nombre);

// Splits an entry name at "/" and "\" and resolves "." and "..", or says why the name
// is refused: it is empty or not UTF-8, holds NUL, a control character or one of
// <>"|?*:, is absolute, carries a drive, is a network or device path, climbs above the
// destination, or has a component that Windows would read as another name (a trailing
// dot or space, a reserved device name such as CON or com1.txt, an 8.3 short name such
// as TENDOR~1.EXE).
Resultado<RutaEntrada> juzgar_nombre(std::string_view nombre);

// Every name of an archive, one by one and together: two entries that Windows would take
// for one file (equal but for the case of ASCII letters), or a file that another entry
// needs as a folder, are refused too. The installer and the packager both judge with
// this, so that no archive is built that the installer would refuse.
Resultado<std::vector<RutaEntrada>> juzgar_nombres(const std::vector<std::string>& nombres);

}  // namespace tendora::zip

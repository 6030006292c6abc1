// The judge of juez.hpp over the real system: folders read from the environment and the
// user's shell folders, identities from the file system. Windows only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fallo/fallo.hpp"
#include "seguridad/juez.hpp"

namespace tendora {

// The path as Windows tells folders apart, for messages and for what does not exist yet:
// full, ".." resolved, long names for the part that exists, no \\?\ prefix. Text that is
// no path comes back as it is.
std::string forma_comparable(std::string_view ruta);

// What an existing file or folder is (links followed); nothing when it cannot be opened.
std::optional<Identidad> identidad_de(std::string_view ruta);

// The protection the folder breaks on this system, if any.
std::optional<Rechazo> carpeta_prohibida(std::string_view carpeta);

// Where an existing entry really is, every link on the way resolved, in comparable form;
// the system's error when it cannot be opened.
Resultado<std::string> ruta_real(std::string_view ruta);

// Whether an existing entry really is at `esperada` (a real path): no link on its way.
bool en_su_sitio(std::string_view ruta, std::string_view esperada);

// Whether `ruta` is `carpeta` or lies below it, however either is spelled: by identity when
// `carpeta` exists (short names, links, subst and mapped drives lead to the same answer),
// by comparable form otherwise.
bool dentro_de_carpeta(std::string_view ruta, std::string_view carpeta);
// Whether `ruta` is `carpeta` itself, judged the same way.
bool misma_carpeta(std::string_view ruta, std::string_view carpeta);

}  // namespace tendora

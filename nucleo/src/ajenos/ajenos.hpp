// Somebody else's files: whether a folder an install would go into holds anything that is
// not Tendora's. The decision, portable; ajenos_win.cpp walks the folder.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fallo/fallo.hpp"
#include "zip/nombre.hpp"

namespace tendora {

// What a folder of Tendora's may hold: the payload's files and folders, matched without
// regard to case as Windows finds them, and the names an update of ours leaves when it is
// cut off (cambio/nombres.hpp).
class Propios {
public:
    // The names are judged first: a payload the installer would refuse admits nothing.
    explicit Propios(const std::vector<std::string>& nombres_del_paquete);
    // Names judged already.
    explicit Propios(std::span<const zip::RutaEntrada> rutas_del_paquete);

    // An entry found below the folder, by its path there ("\" between names). A link is
    // never Tendora's: the payload holds none.
    [[nodiscard]] bool admite(std::string_view relativa, bool carpeta, bool enlace) const;

private:
    std::set<std::string> archivos_;
    std::set<std::string> carpetas_;
};

// What was seen of the folder.
enum class Visto : std::uint8_t {
    NadaQueVer,     // no folder there (missing, or a file): refused later if it cannot be made
    ConEjecutable,  // it holds Tendora.exe, or an update's journal: Tendora's, whatever else it holds
    SoloPropio,     // its walk saw every entry and admitted each (or found the folder gone)
    ConAjeno,       // its walk met an entry that is not admitted
    Interrumpido,   // its walk failed midway: what it did not see proves nothing
    Ilegible,       // it is there and cannot be listed: nothing proves it is Tendora's
};

// Success, or why an install must not go into `carpeta`; `causa` is the system's error of
// an Interrumpido or Ilegible look.
Resultado<> juzgar_contenido(std::string_view carpeta, Visto visto, std::optional<Fallo> causa = std::nullopt);

// The folder walked and judged: the walk stops at the first entry that is not admitted.
Resultado<> juzgar_carpeta(const std::string& carpeta, const Propios& propios);

}  // namespace tendora

// The web view's data folder: the run's own, under the user's temporary folder, never the
// user's browser profile, and gone when the run ends.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "fallo/fallo.hpp"

namespace tendora::marco {

class CarpetaDatos {
public:
    // "<temp>\<identificador>.<16 random hex digits>", new and empty.
    static Resultado<CarpetaDatos> crear(std::string_view identificador);
    CarpetaDatos(CarpetaDatos&& otra) noexcept : ruta_(std::move(otra.ruta_)) { otra.ruta_.clear(); }
    CarpetaDatos& operator=(CarpetaDatos&&) = delete;
    CarpetaDatos(const CarpetaDatos&) = delete;
    // Removes the folder and everything in it; a link inside is removed, never followed.
    // What could not be removed is logged.
    ~CarpetaDatos();

    const std::string& ruta() const { return ruta_; }

private:
    explicit CarpetaDatos(std::string ruta) : ruta_(std::move(ruta)) {}
    std::string ruta_;
};

}  // namespace tendora::marco

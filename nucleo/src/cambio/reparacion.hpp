// What a later run does with a swap cut off in the folder, given its journal (read whole and
// checked) and what it finds of each file. Portable: the system calls that look and act are
// the caller's (cambio_win).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cambio/diario.hpp"

namespace tendora {

// What a later run finds of one entry of the journal. A new folder is whole when every file
// the journal names in it is.
struct Hallado {
    bool nuevo_aparte = false;    // the new one, whole, still under its temporary name
    bool nuevo_en_sitio = false;  // the new one, whole, in its place, and nothing under its temporary name
    bool viejo_aparte = false;    // something under its set-aside name
    bool en_sitio = false;        // something in its place, whatever it holds

    bool operator==(const Hallado&) const = default;
};

enum class Desenlace : std::uint8_t {
    Completa,   // every new file whole: they all go in, and the set-aside ones go
    Deshecha,   // every old file still there: they all come back, the new ones go
    Imposible,  // neither: nothing is touched
};

// One step, on paths below the install folder ("\" between folders). A new folder is ours
// whole (BorrarCarpeta: its files too); a set-aside folder held no file when it was set
// aside, and only its empty folders go (QuitarCarpeta): a file found in it stays.
struct Operacion {
    enum class Tipo : std::uint8_t { Mover, Borrar, BorrarCarpeta, QuitarCarpeta } tipo;
    std::string de;
    std::string a;  // for Mover

    bool operator==(const Operacion&) const = default;
};

struct Plan {
    Desenlace desenlace;
    std::vector<Operacion> mover;   // the renames and removals that make one whole version, in order
    std::vector<Operacion> borrar;  // then, once those are on disk, what that version no longer needs
    bool operator==(const Plan&) const = default;
};

// `hallados` goes with `movimientos`, one for one. The journal itself is the caller's to
// remove, last, once `borrar` is done. A set-aside file is removed only in a completion,
// where every new file is whole in its place by then: it is never the only whole copy. A
// removal counts as whole: a completion sets its file aside and removes it, an undo puts it
// back.
Plan planear_reparacion(const std::vector<Movimiento>& movimientos, const std::vector<Hallado>& hallados);

// A name in the folder of `relativa`.
std::string junto_a(const std::string& relativa, const std::string& nombre);

}  // namespace tendora

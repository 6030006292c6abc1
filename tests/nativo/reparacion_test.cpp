/*
 * Checks planear_reparacion, which takes a list of moves and what was found on disk for each and
 * answers with a Plan: an outcome, the operations that reach it, and the clean-up that follows.
 * Each test fixes one list of moves and varies only the Hallado rows, which match the moves by
 * position. The outcome covers the whole list: either all of it goes forward to the new version,
 * or all of it goes back to the old one, or neither is possible and the plan is empty. Plans are
 * compared whole, clean-up included.
 */
#include "cambio/reparacion.hpp"

#include <gtest/gtest.h>

namespace tendora {
namespace {

using T = Operacion::Tipo;

// One replaced file below a folder, one added at the top.
const std::vector<Movimiento> MOVIMIENTOS = {
    {"bin\\a.dll", ".tendora-7-0.nuevo", ".tendora-7-0.viejo", 3, 1},
    {"nuevo.txt", ".tendora-7-1.nuevo", std::nullopt, 4, 2},
};

// Source first, then destination. Both are paths from the common root, while a Movimiento holds
// only the bare temporary name; the planner has to put the entry's own folder in front, so
// ".tendora-7-0.nuevo" for "bin\\a.dll" becomes "bin\\.tendora-7-0.nuevo".
Operacion mover(const char* de, const char* a) { return {T::Mover, de, a}; }
Operacion borrar(const char* de) { return {T::Borrar, de, {}}; }

// Clean-up after a completion, the same in each completed row whatever was found, so it also names
// files that may not exist at that moment. The ".nuevo.viejo" names are where something in the way
// of a new file is put. The added file has no ".viejo" entry because it replaced nothing.
const std::vector<Operacion> QUITAR_APARTADOS = {
    borrar("bin\\.tendora-7-0.viejo"),
    borrar("bin\\.tendora-7-0.nuevo.viejo"),
    borrar(".tendora-7-1.nuevo.viejo"),
};
// Clean-up after an undo: the staged new files go. A file already moved into place is still listed
// under its staged name, as in the row where "nuevo.txt" was placed, so the name may be gone when
// the operation runs.
const std::vector<Operacion> QUITAR_NUEVOS = {borrar("bin\\.tendora-7-0.nuevo"), borrar(".tendora-7-1.nuevo")};

// Hallado: new aside, new in place, old aside, something in place.
constexpr Hallado NADA_MOVIDO_VIEJO{true, false, false, true};
// Differs from a replaced file only in the last flag: before the swap nothing stands at the path
// of an added file, so finding something there means it has to be moved out of the way first.
constexpr Hallado NADA_MOVIDO_AGREGADO{true, false, false, false};
// The moment between the two renames of one entry: the old file has left and the new one has not
// arrived, so the path itself is empty.
constexpr Hallado APARTADO{true, false, true, false};
// The last flag is true here too, because the new file is itself the something in place. The old
// one is still aside, which is what keeps an undo possible.
constexpr Hallado COLOCADO_VIEJO{false, true, true, true};
// Nothing is aside, since an added file had no predecessor; undoing it means deleting it, with
// nothing to bring back.
constexpr Hallado COLOCADO_AGREGADO{false, true, false, true};

// One row: the state found on disk and the plan it must lead to.
struct Caso {
    const char* nombre;
    // One entry per move, in the order of the move list; hallados[1] speaks of the second move.
    std::vector<Hallado> hallados;
    // Outcome, then the operations in the order they run, then the clean-up. Order is part of the
    // expected value: an old file must leave its path before the new one takes it.
    Plan plan;
};

// Each row is a moment of the swap (or of a repair of it) at which a run can be cut off,
// with or without a new file the disk lost.
TEST(Reparacion, CadaMomentoDelCambioLlevaAUnaVersionEntera) {
    // A move whose new file is neither staged nor in place turns the whole plan into an undo.
    // There the placed files of all moves are deleted first and the old ones return afterwards,
    // since a path must be free before its old file comes back. For {false, false, false, true} on
    // "bin\\a.dll" nothing was set aside, so what stands there is the old file and no operation
    // touches it. With {true, false, true, true} the ".viejo" name is already taken by the old
    // file, so the obstacle goes to ".nuevo.viejo" instead of over it.
    const Caso casos[] = {
        {"diario escrito",
         {NADA_MOVIDO_VIEJO, NADA_MOVIDO_AGREGADO},
         {Desenlace::Completa,
          {mover("bin\\a.dll", "bin\\.tendora-7-0.viejo"), mover("bin\\.tendora-7-0.nuevo", "bin\\a.dll"),
           mover(".tendora-7-1.nuevo", "nuevo.txt")},
          QUITAR_APARTADOS}},
        {"viejo apartado",
         {APARTADO, NADA_MOVIDO_AGREGADO},
         {Desenlace::Completa,
          {mover("bin\\.tendora-7-0.nuevo", "bin\\a.dll"), mover(".tendora-7-1.nuevo", "nuevo.txt")},
          QUITAR_APARTADOS}},
        {"uno colocado",
         {COLOCADO_VIEJO, NADA_MOVIDO_AGREGADO},
         {Desenlace::Completa, {mover(".tendora-7-1.nuevo", "nuevo.txt")}, QUITAR_APARTADOS}},
        {"todo colocado", {COLOCADO_VIEJO, COLOCADO_AGREGADO}, {Desenlace::Completa, {}, QUITAR_APARTADOS}},
        {"algo en el sitio de uno apartado",
         {{true, false, true, true}, NADA_MOVIDO_AGREGADO},
         {Desenlace::Completa,
          {mover("bin\\a.dll", "bin\\.tendora-7-0.nuevo.viejo"), mover("bin\\.tendora-7-0.nuevo", "bin\\a.dll"),
           mover(".tendora-7-1.nuevo", "nuevo.txt")},
          QUITAR_APARTADOS}},
        {"algo en el sitio de uno agregado",
         {COLOCADO_VIEJO, {true, false, false, true}},
         {Desenlace::Completa,
          {mover("nuevo.txt", ".tendora-7-1.nuevo.viejo"), mover(".tendora-7-1.nuevo", "nuevo.txt")},
          QUITAR_APARTADOS}},
        {"nuevo dañado, nada movido",
         {{false, false, false, true}, NADA_MOVIDO_AGREGADO},
         {Desenlace::Deshecha, {}, QUITAR_NUEVOS}},
        {"nuevo dañado, viejo apartado, otro colocado",
         {{false, false, true, false}, COLOCADO_AGREGADO},
         {Desenlace::Deshecha, {borrar("nuevo.txt"), mover("bin\\.tendora-7-0.viejo", "bin\\a.dll")}, QUITAR_NUEVOS}},
        {"colocado dañado",
         {{false, false, true, true}, COLOCADO_AGREGADO},
         {Desenlace::Deshecha,
          {borrar("bin\\a.dll"), borrar("nuevo.txt"), mover("bin\\.tendora-7-0.viejo", "bin\\a.dll")},
          QUITAR_NUEVOS}},
        {"agregado dañado en su sitio",
         {NADA_MOVIDO_VIEJO, {false, false, false, true}},
         {Desenlace::Deshecha, {borrar("nuevo.txt")}, QUITAR_NUEVOS}},
        {"ni el nuevo ni el viejo", {{false, false, false, false}, COLOCADO_AGREGADO}, {Desenlace::Imposible, {}, {}}},
    };
    for (const Caso& c : casos) EXPECT_EQ(planear_reparacion(MOVIMIENTOS, c.hallados), c.plan) << c.nombre;
    // No moves at all counts as complete, with nothing to run and nothing to clean.
    EXPECT_EQ(planear_reparacion({}, {}), (Plan{Desenlace::Completa, {}, {}}));
}

// A folder moves in where a file stood, and a file where an empty folder stood.
const std::vector<Movimiento> DE_OTRA_CLASE = [] {
    // The old entry's class is left at its default; the expected plans treat it as a file,
    // removing ".tendora-7-0.viejo" with a plain delete.
    Movimiento carpeta{"plugins", ".tendora-7-0.nuevo", ".tendora-7-0.viejo"};
    carpeta.nueva = Clase::Carpeta;
    // The folder's contents never show up in the expected operations: it is moved, and deleted, as
    // one entry.
    carpeta.dentro = {{"a.dll", 3, 1}};
    Movimiento sobre_carpeta{"datos", ".tendora-7-1.nuevo", ".tendora-7-1.viejo", 4, 2};
    // The mirror case: the old entry is a folder and the new one keeps the default class, a file.
    sobre_carpeta.vieja = Clase::Carpeta;
    // The class and contents are set after construction, so the list is built inside a lambda
    // called on the spot; that way the global can still be const.
    return std::vector{carpeta, sobre_carpeta};
}();

// The two folder removals are distinct kinds, so a plan that confuses them fails the comparison.
// This one appears only in undos, for the new folder, staged or in place; quitar_carpeta appears
// only in the clean-up after a completion.
Operacion borrar_carpeta(const char* de) { return {T::BorrarCarpeta, de, {}}; }
Operacion quitar_carpeta(const char* de) { return {T::QuitarCarpeta, de, {}}; }

// A folder of ours goes whole; a set-aside folder, or what stood in a new folder's way, only
// as far as it holds no file.
const std::vector<Operacion> QUITAR_APARTADOS_DE_OTRA_CLASE = {
    borrar(".tendora-7-0.viejo"),
    quitar_carpeta(".tendora-7-0.nuevo.viejo"),
    quitar_carpeta(".tendora-7-1.viejo"),
    borrar(".tendora-7-1.nuevo.viejo"),
};
// The kind of removal follows the class of the new entry, not of the one it replaces: the first is
// a folder, the second a file.
const std::vector<Operacion> QUITAR_NUEVOS_DE_OTRA_CLASE = {borrar_carpeta(".tendora-7-0.nuevo"),
                                                            borrar(".tendora-7-1.nuevo")};

TEST(Reparacion, UnaEntradaQueCambiaDeClaseSeCompletaOSeDeshaceEntera) {
    // In "archivo colocado dañado" the folder was placed whole, yet it is deleted as well, because
    // one damaged entry undoes the entire list. "plugins" and "datos" are both cleared before
    // either old entry is moved back.
    const Caso casos[] = {
        {"diario escrito",
         {NADA_MOVIDO_VIEJO, NADA_MOVIDO_VIEJO},
         {Desenlace::Completa,
          {mover("plugins", ".tendora-7-0.viejo"), mover(".tendora-7-0.nuevo", "plugins"),
           mover("datos", ".tendora-7-1.viejo"), mover(".tendora-7-1.nuevo", "datos")},
          QUITAR_APARTADOS_DE_OTRA_CLASE}},
        {"carpeta colocada",
         {COLOCADO_VIEJO, APARTADO},
         {Desenlace::Completa, {mover(".tendora-7-1.nuevo", "datos")}, QUITAR_APARTADOS_DE_OTRA_CLASE}},
        {"todo colocado", {COLOCADO_VIEJO, COLOCADO_VIEJO}, {Desenlace::Completa, {}, QUITAR_APARTADOS_DE_OTRA_CLASE}},
        {"carpeta nueva dañada, nada movido",
         {{false, false, false, true}, NADA_MOVIDO_VIEJO},
         {Desenlace::Deshecha, {}, QUITAR_NUEVOS_DE_OTRA_CLASE}},
        {"carpeta colocada dañada",
         {{false, false, true, true}, APARTADO},
         {Desenlace::Deshecha,
          {borrar_carpeta("plugins"), mover(".tendora-7-0.viejo", "plugins"), mover(".tendora-7-1.viejo", "datos")},
          QUITAR_NUEVOS_DE_OTRA_CLASE}},
        {"archivo colocado dañado",
         {COLOCADO_VIEJO, {false, false, true, true}},
         {Desenlace::Deshecha,
          {borrar_carpeta("plugins"), borrar("datos"), mover(".tendora-7-0.viejo", "plugins"),
           mover(".tendora-7-1.viejo", "datos")},
          QUITAR_NUEVOS_DE_OTRA_CLASE}},
        {"ni la carpeta nueva ni el archivo viejo",
         {{false, false, false, false}, COLOCADO_VIEJO},
         {Desenlace::Imposible, {}, {}}},
    };
    for (const Caso& c : casos) EXPECT_EQ(planear_reparacion(DE_OTRA_CLASE, c.hallados), c.plan) << c.nombre;
}

// A file replaced, and one the previous version had and this one drops: only set aside.
const std::vector<Movimiento> CON_QUITADO = {
    MOVIMIENTOS[0],
    {"plugins\\viejo.dll", "", ".tendora-7-1.viejo"},
};

// The dropped file has only its ".viejo" name to clean. Nothing new ever takes its place, so no
// ".nuevo.viejo" can arise for it.
const std::vector<Operacion> QUITAR_APARTADOS_CON_QUITADO = {
    borrar("bin\\.tendora-7-0.viejo"),
    borrar("bin\\.tendora-7-0.nuevo.viejo"),
    borrar("plugins\\.tendora-7-1.viejo"),
};

// A removal has nothing new to be whole: it goes with a completion, and comes back with an
// undo; what stands in its place is never taken for something new.
TEST(Reparacion, UnArchivoQuitadoSeVaConLaNuevaYVuelveConLaAnterior) {
    // For a replaced file these same flags mean a damaged new one and force an undo. Here the
    // empty new name in the move makes them the ordinary starting state.
    constexpr Hallado QUITADO_EN_SITIO{false, false, false, true};
    // The finished state of a removal: its path is empty and the old file is aside, so a
    // completion has no operation left for it.
    constexpr Hallado QUITADO_APARTADO{false, false, true, false};
    // A dropped file found nowhere does not stop a completion, since being gone is the goal, but
    // it makes an undo impossible because there is nothing to bring back. When something stands in
    // its place while the old file is aside, the undo plans no operation for that path: what is
    // there is neither deleted nor overwritten.
    const Caso casos[] = {
        {"diario escrito",
         {NADA_MOVIDO_VIEJO, QUITADO_EN_SITIO},
         {Desenlace::Completa,
          {mover("bin\\a.dll", "bin\\.tendora-7-0.viejo"), mover("bin\\.tendora-7-0.nuevo", "bin\\a.dll"),
           mover("plugins\\viejo.dll", "plugins\\.tendora-7-1.viejo")},
          QUITAR_APARTADOS_CON_QUITADO}},
        {"todo apartado",
         {APARTADO, QUITADO_APARTADO},
         {Desenlace::Completa, {mover("bin\\.tendora-7-0.nuevo", "bin\\a.dll")}, QUITAR_APARTADOS_CON_QUITADO}},
        {"todo colocado", {COLOCADO_VIEJO, QUITADO_APARTADO}, {Desenlace::Completa, {}, QUITAR_APARTADOS_CON_QUITADO}},
        {"el quitado ya no estaba",
         {APARTADO, {false, false, false, false}},
         {Desenlace::Completa, {mover("bin\\.tendora-7-0.nuevo", "bin\\a.dll")}, QUITAR_APARTADOS_CON_QUITADO}},
        {"nuevo dañado, nada movido",
         {{false, false, false, true}, QUITADO_EN_SITIO},
         {Desenlace::Deshecha, {}, {borrar("bin\\.tendora-7-0.nuevo")}}},
        {"nuevo dañado, todo apartado",
         {{false, false, true, false}, QUITADO_APARTADO},
         {Desenlace::Deshecha,
          {mover("bin\\.tendora-7-0.viejo", "bin\\a.dll"), mover("plugins\\.tendora-7-1.viejo", "plugins\\viejo.dll")},
          {borrar("bin\\.tendora-7-0.nuevo")}}},
        {"colocado dañado, algo en el sitio del quitado apartado",
         {{false, false, true, true}, {false, false, true, true}},
         {Desenlace::Deshecha,
          {borrar("bin\\a.dll"), mover("bin\\.tendora-7-0.viejo", "bin\\a.dll")},
          {borrar("bin\\.tendora-7-0.nuevo")}}},
        {"nuevo dañado y el quitado ni en su sitio ni apartado",
         {{false, false, true, false}, {false, false, false, false}},
         {Desenlace::Imposible, {}, {}}},
    };
    for (const Caso& c : casos) EXPECT_EQ(planear_reparacion(CON_QUITADO, c.hallados), c.plan) << c.nombre;
}

}  // namespace
}  // namespace tendora

#include "cambio/reparacion.hpp"

namespace tendora {
namespace {

Operacion mover(std::string de, std::string a) { return {Operacion::Tipo::Mover, std::move(de), std::move(a)}; }
Operacion borrar(std::string de, Clase clase = Clase::Archivo) {
    return {clase == Clase::Carpeta ? Operacion::Tipo::BorrarCarpeta : Operacion::Tipo::Borrar, std::move(de), {}};
}
Operacion quitar(std::string de, Clase clase) {
    return {clase == Clase::Carpeta ? Operacion::Tipo::QuitarCarpeta : Operacion::Tipo::Borrar, std::move(de), {}};
}

// Where a file in the way goes when the swap had not set it aside: beside its new file, under
// a name the journal gives through that file's.
std::string apartado_al_completar(const Movimiento& m) { return junto_a(m.relativa, m.nuevo + ".viejo"); }

Plan completar(const std::vector<Movimiento>& movimientos, const std::vector<Hallado>& hallados) {
    Plan plan{Desenlace::Completa, {}, {}};
    for (std::size_t i = 0; i < movimientos.size(); ++i) {
        const Movimiento& m = movimientos[i];
        const Hallado& h = hallados[i];
        if (m.es_quitado()) {
            // Not yet set aside: it is, to go with the others.
            if (h.en_sitio && !h.viejo_aparte) plan.mover.push_back(mover(m.relativa, junto_a(m.relativa, *m.viejo)));
            continue;
        }
        if (h.nuevo_en_sitio) continue;
        const std::string nuevo = junto_a(m.relativa, m.nuevo);
        if (h.en_sitio) {
            // The old file not yet set aside goes to its own name; anything else in the way, beside.
            const bool a_su_nombre = m.viejo && !h.viejo_aparte;
            plan.mover.push_back(
                mover(m.relativa, a_su_nombre ? junto_a(m.relativa, *m.viejo) : apartado_al_completar(m)));
        }
        plan.mover.push_back(mover(nuevo, m.relativa));
    }
    for (const Movimiento& m : movimientos) {
        if (m.viejo) plan.borrar.push_back(quitar(junto_a(m.relativa, *m.viejo), m.vieja));
        // What stood in a new folder's way is not known to be ours: its files stay.
        if (!m.es_quitado()) plan.borrar.push_back(quitar(apartado_al_completar(m), m.nueva));
    }
    return plan;
}

// New files go first, so that each old one finds its place free.
Plan deshacer(const std::vector<Movimiento>& movimientos, const std::vector<Hallado>& hallados) {
    Plan plan{Desenlace::Deshecha, {}, {}};
    for (std::size_t i = 0; i < movimientos.size(); ++i) {
        const Hallado& h = hallados[i];
        // In its place is the new file, or one the swap moved in that is not whole: its old
        // one is set aside, or it had none. A removal moved nothing in.
        if (movimientos[i].es_quitado()) continue;
        if (h.nuevo_en_sitio || (h.en_sitio && (h.viejo_aparte || !movimientos[i].viejo))) {
            plan.mover.push_back(borrar(movimientos[i].relativa, movimientos[i].nueva));
        }
    }
    for (std::size_t i = 0; i < movimientos.size(); ++i) {
        const Movimiento& m = movimientos[i];
        // A removal's file still in its place was never set aside.
        if (hallados[i].viejo_aparte && !(m.es_quitado() && hallados[i].en_sitio)) {
            plan.mover.push_back(mover(junto_a(m.relativa, *m.viejo), m.relativa));
        }
    }
    for (const Movimiento& m : movimientos) {
        if (!m.es_quitado()) plan.borrar.push_back(borrar(junto_a(m.relativa, m.nuevo), m.nueva));
    }
    return plan;
}

}  // namespace

std::string junto_a(const std::string& relativa, const std::string& nombre) {
    const std::size_t barra = relativa.find_last_of('\\');
    return barra == std::string::npos ? nombre : relativa.substr(0, barra + 1) + nombre;
}

Plan planear_reparacion(const std::vector<Movimiento>& movimientos, const std::vector<Hallado>& hallados) {
    bool nuevos_enteros = true;
    bool viejos_enteros = true;
    for (std::size_t i = 0; i < movimientos.size(); ++i) {
        const Hallado& h = hallados[i];
        nuevos_enteros = nuevos_enteros && (movimientos[i].es_quitado() || h.nuevo_aparte || h.nuevo_en_sitio);
        // An old file is either set aside or still in its place (the new one never came in).
        viejos_enteros =
            viejos_enteros && (!movimientos[i].viejo || h.viejo_aparte || (h.en_sitio && !h.nuevo_en_sitio));
    }
    if (nuevos_enteros) return completar(movimientos, hallados);
    if (viejos_enteros) return deshacer(movimientos, hallados);
    return {Desenlace::Imposible, {}, {}};
}

}  // namespace tendora

// The names an update of ours leaves in the folder: the repair removes them and the folder
// rules take them for ours, so a name of somebody else's must never match.
#include "cambio/nombres.hpp"

#include <gtest/gtest.h>

namespace tendora {
namespace {

TEST(NombreTemporal, SoloLosNombresQueDaElCambio) {
    struct Caso {
        const char* nombre;
        bool nuestro;
    };
    const Caso casos[] = {
        {".tendora-diario", true},
        {".tendora-412-0.nuevo", true},
        {".tendora-412-17.viejo", true},
        {".tendora-412-3.nuevo.viejo", true},  // a new file set aside by a repair
        {".tendora-7.nuevo", true},
        {".tendora-diario.nuevo", false},
        {".TENDORA-DIARIO", false},
        {".tendora-.nuevo", false},  // no process or index
        {".tendora-412-0", false},   // no suffix
        {".tendora-412-0.viejo.nuevo", false},
        {".tendora-412-0.txt", false},
        {".tendora-41a-0.nuevo", false},
        {".tendora-412 0.nuevo", false},
        {".tendora-412.0.nuevo", false},
        {"tendora-412-0.nuevo", false},  // no leading dot
        {"x.tendora-412-0.nuevo", false},
        {".tendora-412-0.NUEVO", false},
        {".tendora-412-0.nuevo ", false},
        {"", false},
        {".tendora-", false},
        {"datos.fdb", false},
    };
    for (const Caso& c : casos) EXPECT_EQ(es_nombre_temporal(c.nombre), c.nuestro) << '"' << c.nombre << '"';
}

// What a folder of Tendora's may hold besides the payload: the swap's names and the record,
// nothing else that starts like them.
TEST(NombreTemporal, ElRegistroDeLoInstaladoTambienEsNuestro) {
    for (const char* nombre : {".tendora-inventario", ".tendora-diario", ".tendora-412-0.nuevo"}) {
        EXPECT_TRUE(es_nombre_nuestro(nombre)) << nombre;
    }
    for (const char* nombre : {".tendora-inventario.nuevo", "tendora-inventario", ".tendora-inventari", "datos.fdb"}) {
        EXPECT_FALSE(es_nombre_nuestro(nombre)) << nombre;
    }
}

}  // namespace
}  // namespace tendora

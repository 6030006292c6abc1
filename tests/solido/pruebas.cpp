// The solid payload's reader: what it reads back, and every way a payload may lie to it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "constructor.hpp"
#include "solido/tar.hpp"

namespace tendora::solido {
namespace {

using namespace prueba;

// Empty files with long names: an index many times the size of the whole payload.
std::vector<Miembro> vacios(std::size_t cuantos) {
    // Counting from 100000 keeps the names distinct and, below 900000 files, equally long: 50
    // bytes each.
    std::vector<Miembro> m;
    for (std::size_t i = 0; i < cuantos; ++i) {
        m.push_back(Miembro{"zoneinfo/America/Argentina/Buenos_Aires/" + std::to_string(100000 + i) + ".txt", {}});
    }
    return m;
}

// One large, one tiny and one empty file. Cases elsewhere count on this order and these sizes:
// with headers and padding the members start at 0, 200704 and 201728, and the tar is 203264 bytes
// long.
std::vector<Miembro> tres() {
    return {Miembro{"Tendora.exe", contenido_de_prueba(200'000)}, Miembro{"intl/fbintl.conf", octetos("[x]\n")},
            Miembro{"vacio.txt", {}}};
}

// Looks for `motivo` anywhere in the short text, so a case can give just the part that tells its
// reason from others. The ASSERT stops a payload that was accepted from having its missing failure
// read, but it returns from this helper only, not from the calling test.
void esperar_fallo(const Resultado<std::vector<Octetos>>& r, const std::string& motivo) {
    ASSERT_FALSE(r.ok()) << "se esperaba: " << motivo;
    EXPECT_EQ(r.fallo().origen(), Origen::Zip);
    EXPECT_NE(r.fallo().texto_corto().find(motivo), std::string::npos) << r.fallo().texto_corto();
}

struct Ida {
    std::string caso;
    std::vector<Miembro> miembros;
    Compresion compresion;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of the type.
// Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const Ida& i, std::ostream* os) { *os << i.caso; }

class IdaYVuelta : public testing::TestWithParam<Ida> {};

TEST_P(IdaYVuelta, DevuelveCadaEntradaTalCual) {
    const auto& p = GetParam();
    const Octetos bytes = empaquetar(tar_de(p.miembros), p.compresion);
    ASSERT_TRUE(es_solido(bytes));
    const auto leido = leer_todo(bytes);
    ASSERT_TRUE(leido.ok()) << leido.fallo().texto_completo();
    // Fatal, because the loop below indexes the result by the members' count.
    ASSERT_EQ(leido.valor().size(), p.miembros.size());
    for (std::size_t i = 0; i < p.miembros.size(); ++i) {
        EXPECT_EQ(leido.valor()[i], p.miembros[i].contenido) << p.miembros[i].nombre;
    }
}

// The two long names sit on either side of the ustar limit: 96 + 4 is 100 bytes and stays in the
// header, 97 + 4 is 101 and needs pax. A window log of 23, 8 MiB, is still accepted; 24 is among
// the refused payloads. The cases' names become test names, so they must be unique and hold only
// ASCII letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Tabla, IdaYVuelta,
    testing::Values(Ida{"tres_archivos", tres(), {}}, Ida{"sin_entradas", {}, {}},
                    Ida{"nivel_19", tres(), {.nivel = 19, .ventana_log = 23}},
                    // Frames cut mid-header and mid-content are one stream all the same.
                    Ida{"marcos_de_1000_bytes", tres(), {.por_marco = 1000}},
                    Ida{"nombre_de_100", {Miembro{std::string(96, 'a') + ".dll", octetos("x")}}, {}},
                    Ida{"nombre_de_101_en_pax", {Miembro{std::string(97, 'a') + ".dll", octetos("x")}}, {}},
                    Ida{"nombre_utf8_en_pax", {Miembro{"traducción/ñandú.txt", octetos("sí")}}, {}},
                    Ida{"pax_con_nombre_corto", {Miembro{"a.txt", octetos("a"), '0', true}}, {}},
                    Ida{"tipo_nul_antiguo", {Miembro{"a.txt", octetos("a"), '\0'}}, {}}),
    [](const testing::TestParamInfo<Ida>& info) { return info.param.caso; });

// Thousands of empty files: the index decodes to more than the whole payload, and is read.
TEST(Indice, MayorQueElPaqueteSeLee) {
    const Solido s = tar_de(vacios(3000));
    const Octetos bytes = empaquetar(s, {.nivel = 19, .ventana_log = 23});
    // Guards the premise: each entry takes 22 bytes plus its 50-byte name, so 3000 of them and the
    // count make 216004 bytes. If the payload were not smaller, the test would pass without
    // proving anything.
    ASSERT_GT(indice_de(s.indice).size(), bytes.size());
    const auto leido = leer_todo(bytes);
    ASSERT_TRUE(leido.ok()) << leido.fallo().texto_completo();
    EXPECT_EQ(leido.valor().size(), 3000U);
}

// The magic alone tells the kinds apart: a ZIP, an empty block, a plain Zstandard frame.
TEST(EsSolido, SoloConSuIndice) {
    EXPECT_TRUE(es_solido(empaquetar(tar_de({}))));
    EXPECT_FALSE(es_solido(octetos("PK\x03\x04")));
    EXPECT_FALSE(es_solido({}));
    EXPECT_FALSE(es_solido(comprimir(tar_de({}).tar, {})));
    Octetos otra = empaquetar(tar_de({}));
    // Byte 8 is the label's first, after the frame's 4-byte magic and 4-byte length. The right
    // frame magic with another label is therefore not enough.
    otra[8] = 'X';
    EXPECT_FALSE(es_solido(otra));
}

// Packs after the change, so the index frame itself is well formed and only its entries disagree
// with the tar. `s` is a copy, which `cambio` may alter freely.
Octetos con_indice(Solido s, const std::function<void(std::vector<Entrada>&)>& cambio) {
    cambio(s.indice);
    return empaquetar(s);
}

// The shortest valid stream, a tar of just its two empty blocks, for cases that should fail in the
// index. With it in place, a missing or broken tar cannot be the reason for the failure.
const Octetos FLUJO = comprimir(tar_de({}).tar, {});

// `menos` must not exceed the size of `b`, or the unsigned subtraction wraps to a huge length.
Octetos cortado(Octetos b, std::size_t menos) {
    b.resize(b.size() - menos);
    return b;
}

Octetos con(Octetos b, const Octetos& cola) {
    b.insert(b.end(), cola.begin(), cola.end());
    return b;
}

// The index frame around `indice` as it decodes, lying or not, then `flujo`.
Octetos indice_crudo(const Octetos& indice, const Octetos& flujo) { return con(marco_de(cuerpo_de(indice)), flujo); }

// The index frame's body changed by `cambio` (the label's 8 bytes, then the compressed index).
Octetos cuerpo_cambiado(const std::function<void(Octetos&)>& cambio, const Octetos& indice = indice_de({})) {
    Octetos cuerpo = cuerpo_de(indice);
    // Changed before the frame is put around it, so the outer length matches the altered body and
    // the failure comes from what is inside.
    cambio(cuerpo);
    return con(marco_de(cuerpo), FLUJO);
}

// 9 MiB of index, whatever it says: more than the 8 MiB a small block admits.
Octetos indice_de_9_mib(const Compresion& c) { return con(marco_de(cuerpo_de(Octetos(9 << 20, 0), c)), FLUJO); }

// A tar with one member whose header was changed by `cambio`, its checksum left as it was
// unless `resumar`.
Octetos tar_cambiado(const std::function<void(Octetos&)>& cambio, bool resumar = true) {
    Solido s = tar_de({Miembro{"a.txt", octetos("hola")}});
    // The name is short and ASCII, so no pax header comes first and block 0 is the member's own
    // header.
    Octetos h(s.tar.begin(), s.tar.begin() + BLOQUE_TAR);
    cambio(h);
    // Summed again as `cabecera` does it, or the stale checksum could be the fault reported in
    // place of the changed field. Only the checksum case turns this off.
    if (resumar) {
        std::fill_n(h.begin() + 148, 8, ' ');
        unsigned suma = 0;
        for (std::uint8_t c : h) suma += c;
        std::snprintf(reinterpret_cast<char*>(h.data() + 148), 8, "%06o", suma);
        h[155] = ' ';
    }
    // Only the header is put back: content, index and CRC-32 still describe a plain a.txt, leaving
    // the header as the single lie.
    std::copy(h.begin(), h.end(), s.tar.begin());
    return empaquetar(s);
}

// A tar member of another kind, under the index entry of a plain file.
Octetos de_tipo(char tipo) {
    return tar_cambiado([tipo](Octetos& h) { h[156] = static_cast<std::uint8_t>(tipo); });
}

// A pax header of `registros` before a.txt.
Octetos con_pax(const std::string& registros, char tipo_siguiente = '0') {
    // Built by hand because `tar_de` writes only a correct path record. `registros` goes in
    // verbatim, so its lengths and keys may be wrong, while the pax header's own size and checksum
    // stay right.
    Solido s;
    // Offset 0 is the pax header, where the entry begins, and not the ustar header after it.
    s.indice = {Entrada{"a.txt", 4, zip::crc32(0, octetos("hola")), 0}};
    auto anadir = [&](const Octetos& d) {
        s.tar.insert(s.tar.end(), d.begin(), d.end());
        s.tar.resize(s.tar.size() + relleno_tar(d.size()), 0);
    };
    anadir(cabecera("././@PaxHeader", registros.size(), 'x'));
    anadir(octetos(registros));
    // With 'x' this becomes a second pax header in a row, its 4 bytes of content standing as its
    // records.
    anadir(cabecera("a.txt", 4, tipo_siguiente));
    anadir(octetos("hola"));
    s.tar.resize(s.tar.size() + 2 * BLOQUE_TAR, 0);
    return empaquetar(s);
}

Octetos tar_sin(std::size_t menos) {
    Solido s = tar_de(tres());
    // Cut before compressing, so the Zstandard frame is complete and only the tar inside ends
    // early. Without its last 1024 bytes it stops right after the last member; without 1624 it
    // keeps 201640, inside the padding of intl/fbintl.conf, which runs to 201728.
    s.tar.resize(s.tar.size() - menos);
    return empaquetar(s);
}

// `bloque` put `antes` bytes before the tar's end.
Octetos tar_con(const Octetos& bloque, std::size_t antes = 0) {
    Solido s = tar_de(tres());
    // With 0 the block lands after the two closing blocks; with 1024 it lands before them, where
    // another member would start.
    s.tar.insert(s.tar.end() - static_cast<std::ptrdiff_t>(antes), bloque.begin(), bloque.end());
    return empaquetar(s);
}

// `bytes` is a function so that each payload is built when its test runs, not while the tests are
// being registered; some hold 9 MiB. `motivo` is the part of the message that must appear.
struct Hostil {
    std::string caso;
    std::function<Octetos()> bytes;
    std::string motivo;
};

void PrintTo(const Hostil& h, std::ostream* os) { *os << h.caso; }

class PaqueteHostil : public testing::TestWithParam<Hostil> {};

// Each lie fails with its reason, whether the index, the frames or the tar tells it.
TEST_P(PaqueteHostil, SeRechazaDiciendoPorQue) { esperar_fallo(leer_todo(GetParam().bytes()), GetParam().motivo); }

// Lies told by the index or by the frames. Where the fault is in the index, the stream after it is
// mostly valid, so that the expected reason is the first one met. The size limit case declares 9
// << 20 = 9437184 bytes against 8 << 20 = 8388608, and both numbers are part of the expected
// message.
INSTANTIATE_TEST_SUITE_P(
    Indice, PaqueteHostil,
    testing::Values(
        Hostil{"un_zip", [] { return octetos("PK\x03\x04........"); }, "no es un paquete sólido"},
        Hostil{"indice_mas_largo_que_el_bloque", [] { return cortado(indice_crudo(indice_de({}), {}), 1); },
               "se sale del paquete"},
        Hostil{"mas_entradas_de_las_que_caben",
               [] {
                   Octetos i = indice_de({});
                   // The low byte of the count: it claims 255 entries with no bytes behind it.
                   i[0] = 0xFF;
                   return indice_crudo(i, FLUJO);
               },
               "que no caben"},
        Hostil{"entrada_cortada",
               [] {
                   Octetos i = indice_de({Entrada{"a.txt", 1, 0, 0}});
                   // Bytes 0 to 3 are the count, so this is the low byte of the length. With the
                   // 30 bytes added, 55 follow the length field, short of the 200 it claims, and
                   // the reader must stop there.
                   i[4] = 200;  // the name's length
                   return indice_crudo(con(i, Octetos(30, 'x')), FLUJO);
               },
               "se corta en la entrada número 1"},
        Hostil{"bytes_tras_el_indice", [] { return indice_crudo(con(indice_de({}), octetos("x")), FLUJO); },
               "bytes de más tras su última entrada"},
        Hostil{"indice_sin_cuenta", [] { return indice_crudo(octetos("\x01"), FLUJO); }, "no dice cuántas entradas"},
        Hostil{"primera_fuera_del_principio",
               [] { return con_indice(tar_de(tres()), [](auto& i) { i[0].desplazamiento = 512; }); },
               "donde no puede empezar"},
        Hostil{"entradas_solapadas",
               [] { return con_indice(tar_de(tres()), [](auto& i) { i[1].desplazamiento = 512; }); },
               "donde no puede empezar"},
        Hostil{"tamano_imposible",
               [] { return con_indice(tar_de(tres()), [](auto& i) { i[2].tamano = ~std::uint64_t{0}; }); },
               "tamaño imposible"},
        // The index of an uncompressed form, which a reader of this form does not take for its own.
        Hostil{"forma_sin_comprimir",
               [] {
                   Octetos cuerpo = octetos("TENDIDX1");
                   return con(marco_de(con(cuerpo, indice_de({}))), FLUJO);
               },
               "es de una forma que este instalador no lee"},
        Hostil{"solo_la_etiqueta", [] { return con(marco_de(octetos("TENDIDX2")), FLUJO); }, "está dañado o cortado"},
        Hostil{"indice_cortado",
               [] { return con(marco_de(cortado(cuerpo_de(indice_de(tar_de(tres()).indice)), 3)), FLUJO); },
               "está dañado o cortado"},
        Hostil{"indice_danado",
               [] {
                   // The last 4 bytes are the frame's content checksum, so the flipped bit falls
                   // in the compressed data just before it. Whether that data still decodes or
                   // not, the damage has to show.
                   return cuerpo_cambiado([](Octetos& c) { c[c.size() - 6] ^= 0x40; },
                                          indice_de(tar_de(tres()).indice));
               },
               "el índice del paquete sólido está dañado"},
        Hostil{"bytes_tras_el_marco_del_indice", [] { return cuerpo_cambiado([](Octetos& c) { c.push_back(0); }); },
               "tiene bytes de más tras su marco"},
        Hostil{"indice_en_marco_saltable",
               [] { return con(marco_de(con(octetos("TENDIDX2"), marco_de(indice_de({})))), FLUJO); },
               "no es un marco Zstandard"},
        Hostil{"indice_sin_tamano_declarado",
               [] { return con(marco_de(cuerpo_de(indice_de({}), {.declarar_tamano = false})), FLUJO); },
               "no declara su tamaño"},
        // The frame declares one byte more than it holds: it is not believed.
        Hostil{"tamano_declarado_falso",
               [] {
                   return cuerpo_cambiado([](Octetos& c) {
                       // The 4-byte index fits in one segment, so the frame has no window byte and
                       // its one-byte content size comes right after the descriptor: it goes from
                       // 4 to 5.
                       const std::size_t fcs = ETIQUETA_INDICE.size() + 5;  // magic, descriptor
                       c[fcs] += 1;
                   });
               },
               "el índice del paquete sólido está dañado"},
        Hostil{"indice_mayor_que_el_limite", [] { return indice_de_9_mib({}); },
               "declara 9437184 bytes, más de los 8388608 que admite"},
        Hostil{"indice_con_ventana_de_16_mib", [] { return indice_de_9_mib({.nivel = 1, .ventana_log = 24}); },
               "el índice del paquete sólido pide una ventana de"},
        Hostil{"sin_flujo", [] { return indice_crudo(indice_de({}), {}); }, "no trae el tar comprimido"},
        Hostil{"flujo_cortado", [] { return cortado(empaquetar(tar_de(tres())), 5); }, "cortado"},
        Hostil{"basura_tras_el_flujo", [] { return con(empaquetar(tar_de(tres())), octetos("basura")); }, "cortado"},
        Hostil{"ventana_de_16_mib",
               [] {
                   // The content has to pass 8 MiB: the encoder shrinks the window to fit a known
                   // smaller size, and a small member would never ask for a large one.
                   return empaquetar(tar_de({Miembro{"grande.bin", Octetos(9 << 20, 7)}}),
                                     {.nivel = 1, .ventana_log = 24});
               },
               "pide una ventana de"}),
    [](const testing::TestParamInfo<Hostil>& info) { return info.param.caso; });

// Lies told by the tar, or by an index that disagrees with it. The pax lengths are exact unless
// they are the lie: "12 size=400\n" is 12 bytes and "15 linkpath=/x\n" is 15, so the key is what
// fails. "99" runs past its 14 bytes, and "13 path=a.txtX" ends on the last t, not on a line
// break.
INSTANTIATE_TEST_SUITE_P(
    Tar, PaqueteHostil,
    testing::Values(
        Hostil{
            "otro_nombre_en_el_tar",
            [] {
                // The index gives the harmless name and the tar the one that climbs out of the
                // folder. The message must quote the tar's, which shows that both were compared.
                return con_indice(tar_de({Miembro{"../a.txt", octetos("x")}}), [](auto& i) { i[0].nombre = "a.txt"; });
            },
            "no es la que el tar tiene en su sitio (../a.txt)"},
        Hostil{"nombre_absoluto_en_el_tar",
               [] {
                   return con_indice(tar_de({Miembro{"/etc/a", octetos("x")}}), [](auto& i) { i[0].nombre = "etc/a"; });
               },
               "no es la que el tar tiene en su sitio (/etc/a)"},
        Hostil{"otro_orden",
               [] { return con_indice(tar_de(tres()), [](auto& i) { std::swap(i[1].nombre, i[2].nombre); }); },
               "no es la que el tar tiene en su sitio"},
        Hostil{"tamano_menor_en_el_indice", [] { return con_indice(tar_de(tres()), [](auto& i) { i[1].tamano = 3; }); },
               "ocupa 4 bytes en el tar, y el índice dice 3"},
        Hostil{"crc_del_indice", [] { return con_indice(tar_de(tres()), [](auto& i) { i[0].crc32 ^= 1; }); },
               "Tendora.exe no supera la comprobación CRC-32"},
        // An entry that was not asked for is checked all the same.
        Hostil{"crc_de_la_ultima", [] { return con_indice(tar_de(tres()), [](auto& i) { i[2].crc32 = 1; }); },
               "vacio.txt no supera"},
        Hostil{"desplazamiento_mas_alla",
               [] { return con_indice(tar_de(tres()), [](auto& i) { i[2].desplazamiento += 512; }); },
               "no empieza en el tar donde dice el índice"},
        Hostil{"falta_una_entrada",
               [] {
                   return con_indice(tar_de({Miembro{"a.txt", octetos("x")}}), [](auto& i) {
                       // 1024 is where a second member would start: 512 bytes of header and one
                       // content byte padded to 512. The entry's place is plausible, but the tar
                       // has its closing blocks there.
                       i.push_back(Entrada{"b.txt", 0, 0, 1024});
                   });
               },
               "la entrada b.txt falta en el tar"},
        Hostil{"enlace_duro", [] { return de_tipo('1'); }, "de tipo '1'"},
        Hostil{"enlace_simbolico", [] { return de_tipo('2'); }, "de tipo '2'"},
        Hostil{"dispositivo_de_caracteres", [] { return de_tipo('3'); }, "de tipo '3'"},
        Hostil{"dispositivo_de_bloques", [] { return de_tipo('4'); }, "de tipo '4'"},
        Hostil{"carpeta", [] { return de_tipo('5'); }, "de tipo '5'"},
        Hostil{"fifo", [] { return de_tipo('6'); }, "de tipo '6'"},
        Hostil{"nombre_largo_gnu", [] { return de_tipo('L'); }, "de tipo 'L'"},
        Hostil{"pax_global", [] { return de_tipo('g'); }, "de tipo 'g'"},
        Hostil{"suma_de_control", [] { return tar_cambiado([](Octetos& h) { h[0] = 'b'; }, false); },
               "suma de control"},
        Hostil{"magia_gnu", [] { return tar_cambiado([](Octetos& h) { std::copy_n("ustar  ", 8, h.begin() + 257); }); },
               "no es ustar"},
        Hostil{"tamano_en_base_256", [] { return tar_cambiado([](Octetos& h) { h[124] = 0x80; }); },
               "tamaño que no se puede leer"},
        Hostil{"pax_con_otra_clave", [] { return con_pax("12 size=400\n"); }, "registro pax size"},
        Hostil{"pax_con_enlace", [] { return con_pax("15 linkpath=/x\n"); }, "registro pax linkpath"},
        Hostil{"pax_de_largo_falso", [] { return con_pax("99 path=a.txt\n"); }, "registro pax dañado"},
        Hostil{"pax_sin_salto", [] { return con_pax("13 path=a.txtX"); }, "registro pax dañado"},
        Hostil{"pax_repetido", [] { return con_pax("14 path=a.txt\n14 path=a.txt\n"); }, "repite"},
        Hostil{"dos_pax", [] { return con_pax("14 path=a.txt\n", 'x'); }, "dos cabeceras pax"},
        Hostil{"tar_sin_final", [] { return tar_sin(2 * BLOQUE_TAR); }, "termina antes de tiempo"},
        Hostil{"tar_cortado_en_un_contenido", [] { return tar_sin(2 * BLOQUE_TAR + 600); }, "termina antes de tiempo"},
        Hostil{"miembro_fuera_del_indice", [] { return tar_con(cabecera("extra.txt", 0, '0'), 2 * BLOQUE_TAR); },
               "algo más tras su última entrada"},
        Hostil{"ceros_de_mas", [] { return tar_con(Octetos(BLOQUE_TAR, 0)); }, "datos tras su final"}),
    [](const testing::TestParamInfo<Hostil>& info) { return info.param.caso; });

// An entry decoded only to reach a later one never reaches the sink; one passed is not read again.
TEST(Lector, EnOrdenYSinVolverAtras) {
    const Octetos bytes = empaquetar(tar_de(tres()));
    const auto archivo = abrir(bytes);
    ASSERT_TRUE(archivo.ok());
    Lector lector(archivo.valor());
    Octetos recibido;
    const zip::Sumidero guardar = [&](std::span<const std::uint8_t> p) -> Resultado<> {
        recibido.insert(recibido.end(), p.begin(), p.end());
        return {};
    };
    // Asks for the second entry first, so the reader has to decode the 200000 bytes of the first
    // one on the way.
    ASSERT_TRUE(lector.extraer(1, guardar).ok());
    EXPECT_EQ(recibido, octetos("[x]\n"));
    const auto atras = lector.extraer(0, guardar);
    ASSERT_FALSE(atras.ok());
    EXPECT_NE(atras.fallo().texto_corto().find("ya quedó atrás"), std::string::npos);
    // Indices count from 0 and messages from 1: index 3 of three entries is reported as number 4.
    const auto fuera = lector.extraer(3, guardar);
    ASSERT_FALSE(fuera.ok());
    EXPECT_NE(fuera.fallo().texto_corto().find("no tiene la entrada número 4"), std::string::npos);
    // The two refused calls did not spoil the reader: it can still go through the entry nobody
    // asked for and check the end.
    EXPECT_TRUE(lector.terminar().ok());
    EXPECT_EQ(recibido, octetos("[x]\n"));
}

// A sink's failure comes back unchanged, and nothing more is decoded after it.
TEST(Lector, ElFalloDelSumideroVuelveYDetiene) {
    const Octetos bytes = empaquetar(tar_de(tres()));
    const auto archivo = abrir(bytes);
    ASSERT_TRUE(archivo.ok());
    Lector lector(archivo.valor());
    // Refuses the first piece it is given, with most of the 200000-byte entry still to come.
    const auto r = lector.extraer(0, [](std::span<const std::uint8_t>) -> Resultado<> { return Fallo("disco lleno"); });
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.fallo().texto_completo(), "disco lleno");
    // The reader keeps the failure: a later call returns the same one, and does not go on from the
    // middle of an entry.
    const auto despues = lector.terminar();
    ASSERT_FALSE(despues.ok());
    EXPECT_EQ(despues.fallo().texto_completo(), "disco lleno");
}

}  // namespace
}  // namespace tendora::solido

namespace tendora::solido {
namespace {

// Handed frames that `abrir` would refuse, the decoder still keeps to its window.
TEST(Lector, LaVentanaSeLimitaAunSinAbrir) {
    // 9 MiB for the same reason as in the refused payload: with less content the encoder would
    // lower the window and nothing would be tested.
    const Solido s = tar_de({Miembro{"grande.bin", Octetos(9 << 20, 7)}});
    const Octetos flujo = comprimir(s.tar, {.nivel = 1, .ventana_log = 24});
    // Filled in by hand, with no index frame and no call to `abrir`, so only the decoder's own
    // limit stands between it and the 16 MiB window.
    const Archivo archivo{flujo, s.indice, flujo};
    Lector lector(archivo);
    const auto r = lector.extraer(0, [](std::span<const std::uint8_t>) -> Resultado<> { return {}; });
    ASSERT_FALSE(r.ok());
    // Seen from the decoder, the oversized window is reported as damage, not with the window
    // message that `abrir` gives.
    EXPECT_NE(r.fallo().texto_corto().find("está dañado"), std::string::npos) << r.fallo().texto_corto();
}

}  // namespace
}  // namespace tendora::solido

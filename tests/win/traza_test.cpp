// Crash consistency: the real update's file operations, recorded in order through the seam
// of reintento/traza.hpp; for every crash point, the folder as a power cut leaves it when
// what was not flushed is lost; the repair's plan run on it; one whole version must result.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "cambio/cambio.hpp"
#include "cambio/cambio_win.hpp"
#include "cambio/diario.hpp"
#include "cambio/nombres.hpp"
#include "cambio/reparacion.hpp"
#include "constructor.hpp"
#include "desempaque/desempaque.hpp"
#include "reintento/traza.hpp"
#include "win/texto_win.hpp"
#include "zip/zip.hpp"

namespace prueba = tendora::zip::prueba;
using tendora::traza::Evento;
using tendora::traza::Tipo;

namespace {

std::vector<Evento> eventos;
bool grabando = false;

}  // namespace

void tendora::traza::registrar(Tipo tipo, std::wstring_view ruta, std::wstring_view a, std::uint64_t tamano,
                               std::uint32_t crc32, std::string_view texto) {
    if (grabando) eventos.push_back({tipo, std::wstring(ruta), std::wstring(a), tamano, crc32, std::string(texto)});
}

namespace {

// What a file holds, as the repair can tell it: size and CRC-32, and the text of a journal.
struct Contenido {
    std::uint64_t tamano = 0;
    std::uint32_t crc32 = 0;
    std::string texto;
    bool operator==(const Contenido&) const = default;
};

Contenido de_texto(const std::string& t) {
    return {t.size(), tendora::zip::crc32(0, std::span(reinterpret_cast<const std::uint8_t*>(t.data()), t.size())), t};
}

// A folder as the disk holds it after a power cut: names below it and what each holds; an
// empty folder as its name and "\\" (one that holds anything is known by what it holds).
using Carpeta = std::map<std::string, Contenido>;

bool es_carpeta(const Carpeta& c, const std::string& r) {
    const auto debajo = c.lower_bound(r + "\\");
    return debajo != c.end() && debajo->first.starts_with(r + "\\");
}

bool hay(const Carpeta& c, const std::string& r) { return c.contains(r) || es_carpeta(c, r); }

// A rename of a file, or of a folder with all below it; false when nothing is there.
bool mover(Carpeta& c, const std::string& de, const std::string& a) {
    if (auto nodo = c.extract(de)) {
        c[a] = nodo.mapped();
        return true;
    }
    const std::string prefijo = de + "\\";
    bool movido = false;
    for (auto i = c.lower_bound(prefijo); i != c.end() && i->first.starts_with(prefijo);) {
        c[a + "\\" + i->first.substr(prefijo.size())] = i->second;
        i = c.erase(i);
        movido = true;
    }
    return movido;
}

// Files too when `todo`; else only empty folders, a file keeping the folders on its way.
void borrar(Carpeta& c, const std::string& r, bool todo) {
    c.erase(r);
    const std::string prefijo = r + "\\";
    const auto primero = c.lower_bound(prefijo);
    auto fin = primero;
    bool con_archivos = false;
    while (fin != c.end() && fin->first.starts_with(prefijo)) con_archivos |= !(fin++)->first.ends_with("\\");
    if (todo || !con_archivos) c.erase(primero, fin);
}

std::string relativa(const std::wstring& base, const std::wstring& ruta) {
    return tendora::win::estrecho(ruta.substr(base.size() + 1));
}

// Where the recorded operations leave the disk if the power goes after the first `corte`
// of them and, of the metadata changes since the last full flush, only the first
// `sobreviven` reached the file system's log. Data reaches the disk with a flush of its
// file, or with a data-only flush followed by any full one; a file whose data did not
// holds zeros (what NTFS shows of a file whose size is logged but whose data never came).
Carpeta tras_el_corte(const Carpeta& inicial, const std::wstring& base, std::size_t corte, std::size_t sobreviven) {
    std::size_t ultimo_vaciado = 0;
    for (std::size_t i = 0; i < corte; ++i) {
        if (eventos[i].tipo == Tipo::Vaciado) ultimo_vaciado = i + 1;
    }
    std::set<std::wstring> datos_en_disco;
    std::set<std::wstring> datos_enviados;
    for (std::size_t i = 0; i < corte; ++i) {
        const Evento& e = eventos[i];
        if (e.tipo == Tipo::DatosVaciados) datos_enviados.insert(e.ruta);
        if (e.tipo == Tipo::Vaciado) {
            datos_en_disco.insert(e.ruta);
            datos_en_disco.insert(datos_enviados.begin(), datos_enviados.end());
        }
    }
    Carpeta carpeta = inicial;
    std::size_t cambios_tardios = 0;
    for (std::size_t i = 0; i < corte; ++i) {
        const Evento& e = eventos[i];
        const bool metadatos = e.tipo == Tipo::Escrito || e.tipo == Tipo::Movido || e.tipo == Tipo::Borrado;
        if (!metadatos) continue;
        if (i >= ultimo_vaciado && cambios_tardios++ >= sobreviven) break;
        const std::string r = relativa(base, e.ruta);
        switch (e.tipo) {
            case Tipo::Escrito: {
                Contenido c{e.tamano, e.crc32, e.texto};
                if (!e.texto.empty()) c = de_texto(e.texto);
                if (!datos_en_disco.contains(e.ruta)) c = de_texto(std::string(e.tamano, '\0'));
                carpeta[r] = c;
                break;
            }
            case Tipo::Movido: EXPECT_TRUE(mover(carpeta, r, relativa(base, e.a))) << r; break;
            // A folder goes once it is empty: what was below it went before.
            case Tipo::Borrado: borrar(carpeta, r, false); break;
            default: break;
        }
    }
    return carpeta;
}

// Below a new file or folder of ours.
bool es_nuevo_nuestro(const std::string& r) {
    std::size_t desde = 0;
    for (;;) {
        const std::size_t barra = r.find('\\', desde);
        const std::string nombre = r.substr(desde, barra - desde);
        if (tendora::es_nombre_temporal(nombre) && nombre.ends_with(".nuevo")) return true;
        if (barra == std::string::npos) return false;
        desde = barra + 1;
    }
}

// The repair (reparar_carpeta) on the model: the same decisions, through the same
// portable journal and plan; an unreadable journal cannot occur here.
std::string reparar(Carpeta& carpeta) {
    const auto diario = carpeta.find(".tendora-diario");
    if (diario != carpeta.end()) {
        const tendora::LecturaDiario lectura = tendora::leer_diario(diario->second.texto);
        if (lectura.estado == tendora::EstadoDiario::Danado) return "diario dañado";
        if (lectura.estado == tendora::EstadoDiario::Entero) {
            std::vector<tendora::Hallado> hallados;
            for (const tendora::Movimiento& m : lectura.movimientos) {
                const auto igual = [&](const std::string& r, std::uint64_t tamano, std::uint32_t crc32) {
                    const auto f = carpeta.find(r);
                    return f != carpeta.end() && f->second.tamano == tamano && f->second.crc32 == crc32;
                };
                const auto entero = [&](const std::string& r) {
                    if (m.nueva == tendora::Clase::Archivo) return igual(r, m.tamano, m.crc32);
                    return es_carpeta(carpeta, r) && std::all_of(m.dentro.begin(), m.dentro.end(), [&](const auto& d) {
                               return igual(r + "\\" + d.relativa, d.tamano, d.crc32);
                           });
                };
                const std::string nuevo = tendora::junto_a(m.relativa, m.nuevo);
                tendora::Hallado h;
                h.nuevo_aparte = entero(nuevo);
                h.en_sitio = hay(carpeta, m.relativa);
                h.nuevo_en_sitio = h.en_sitio && !hay(carpeta, nuevo) && entero(m.relativa);
                h.viejo_aparte = m.viejo && hay(carpeta, tendora::junto_a(m.relativa, *m.viejo));
                hallados.push_back(h);
            }
            const tendora::Plan plan = tendora::planear_reparacion(lectura.movimientos, hallados);
            if (plan.desenlace == tendora::Desenlace::Imposible) return "ni completa ni deshecha";
            for (const auto* lista : {&plan.mover, &plan.borrar}) {
                for (const tendora::Operacion& o : *lista) {
                    if (o.tipo != tendora::Operacion::Tipo::Mover) {
                        borrar(carpeta, o.de, o.tipo != tendora::Operacion::Tipo::QuitarCarpeta);
                    } else if (hay(carpeta, o.a)) {
                        return "ocupado " + o.a;
                    } else if (!mover(carpeta, o.de, o.a)) {
                        return "falta " + o.de;
                    }
                }
            }
        }
        carpeta.erase(".tendora-diario");
    }
    std::erase_if(carpeta, [](const auto& par) { return es_nuevo_nuestro(par.first); });
    return {};
}

Carpeta leer_carpeta(const std::wstring& base, const std::wstring& debajo = L"") {
    Carpeta carpeta;
    WIN32_FIND_DATAW d{};
    const std::wstring aqui = debajo.empty() ? base : base + L"\\" + debajo;
    tendora::win::Busqueda b(FindFirstFileW((aqui + L"\\*").c_str(), &d));
    if (!b) return carpeta;
    do {
        const std::wstring nombre = d.cFileName;
        if (nombre == L"." || nombre == L"..") continue;
        const std::wstring r = debajo.empty() ? nombre : debajo + L"\\" + nombre;
        if ((d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            Carpeta debajo_de = leer_carpeta(base, r);
            if (debajo_de.empty()) carpeta[tendora::win::estrecho(r) + "\\"] = {};
            carpeta.merge(debajo_de);
            continue;
        }
        tendora::win::ArchivoAbierto h(
            CreateFileW((base + L"\\" + r).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        std::string texto(d.nFileSizeLow, '\0');
        DWORD leidos = 0;
        EXPECT_TRUE(ReadFile(h.get(), texto.data(), d.nFileSizeLow, &leidos, nullptr));
        carpeta[tendora::win::estrecho(r)] = de_texto(texto);
    } while (FindNextFileW(b.get(), &d));
    return carpeta;
}

// Only what the repair can tell: size and CRC-32.
Carpeta sin_texto(Carpeta c) {
    for (auto& [r, contenido] : c) contenido.texto.clear();
    return c;
}

TEST(Consistencia, TrasUnCorteDeLuzEnCualquierPuntoQuedaUnaVersionEntera) {
    wchar_t temporal[MAX_PATH];
    GetTempPathW(MAX_PATH, temporal);
    const std::wstring carpeta_w =
        std::wstring(temporal) + L"tendora-consistencia-" + std::to_wstring(GetCurrentProcessId());
    const std::string carpeta = tendora::win::estrecho(carpeta_w);
    // Besides files replaced and added, a file that becomes a folder, an (empty) folder that
    // becomes a file, a new folder with folders below it, and files the new version drops.
    const auto vieja = prueba::construir({{"Tendora.exe", prueba::octetos("Tendora viejo")},
                                          {"uninstall.exe", prueba::octetos("desinstalador")},
                                          {"intl/fbintl.dll", prueba::octetos("biblioteca vieja")},
                                          {"intl/quita.conf", prueba::octetos("se queda")},
                                          {"intl/sobra.dll", prueba::octetos("solo en la vieja")},
                                          {"sobra.txt", prueba::octetos("tampoco sigue")},
                                          {"plugins", prueba::octetos("un archivo")},
                                          {"datos/vacia/", {}}});
    const auto nueva = prueba::construir({{"Tendora.exe", prueba::contenido_de_prueba(70000)},
                                          {"uninstall.exe", prueba::octetos("desinstalador")},
                                          {"intl/fbintl.dll", prueba::octetos("biblioteca nueva")},
                                          {"intl/quita.conf", prueba::octetos("se queda")},
                                          {"agregado.txt", prueba::octetos("nuevo del todo")},
                                          {"plugins/a.dll", prueba::octetos("complemento")},
                                          {"plugins/sub/b.dll", prueba::contenido_de_prueba(3000)},
                                          {"datos", prueba::octetos("ahora un archivo")},
                                          {"informes/anual/resumen.fr3", prueba::contenido_de_prueba(2000)},
                                          {"informes/mensual.fr3", prueba::octetos("mensual")}});
    auto r = tendora::extraer_bloque(vieja.bytes, carpeta);
    ASSERT_TRUE(r) << r.fallo().texto_completo();
    const auto canonica = tendora::base_de(carpeta);
    ASSERT_TRUE(canonica);
    const std::wstring base = canonica.valor().ruta;
    const Carpeta antes = sin_texto(leer_carpeta(base));
    grabando = true;
    r = tendora::extraer_bloque(nueva.bytes, carpeta);
    grabando = false;
    ASSERT_TRUE(r) << r.fallo().texto_completo();
    const Carpeta despues = sin_texto(leer_carpeta(base));
    ASSERT_NE(antes, despues);
    ASSERT_FALSE(despues.contains("sobra.txt") || despues.contains("intl\\sobra.dll")) << "lo que ya no trae sigue";
    ASSERT_FALSE(eventos.empty());
    for (const Evento& e : eventos) ASSERT_TRUE(e.ruta.starts_with(base)) << tendora::win::estrecho(e.ruta);
    // The new folder moves in by one rename, whatever it holds.
    const auto hacia = [&](const std::wstring& sufijo) {
        return std::count_if(eventos.begin(), eventos.end(), [&](const Evento& e) {
            return e.tipo == Tipo::Movido && e.a.starts_with(base + L"\\informes") && e.a.ends_with(sufijo);
        });
    };
    EXPECT_EQ(hacia(L""), 1) << "renames into informes";
    EXPECT_EQ(hacia(L"\\informes"), 1);

    std::size_t casos = 0;
    for (std::size_t corte = 0; corte <= eventos.size(); ++corte) {
        for (std::size_t sobreviven = 0; sobreviven <= eventos.size(); ++sobreviven) {
            Carpeta tras = tras_el_corte(antes, base, corte, sobreviven);
            const std::string donde =
                "corte tras " + std::to_string(corte) + " operaciones, " + std::to_string(sobreviven) + " sin asentar";
            const std::string fallo = reparar(tras);
            ++casos;
            EXPECT_EQ(fallo, "") << donde;
            const Carpeta reparada = sin_texto(tras);
            EXPECT_TRUE(reparada == antes || reparada == despues) << donde;
        }
    }
    EXPECT_GT(casos, eventos.size());
}

}  // namespace

#include "desempaque/desempaque.hpp"

#include "cambio/cambio_win.hpp"

#include <windows.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "avance/avance.hpp"
#include "bitacora/bitacora.hpp"
#include "inventario/inventario.hpp"
#include "producto/producto.hpp"
#include "reintento/traza.hpp"
#include "reparto/reparto.hpp"
#include "rutas/ruta.hpp"
#include "rutas/sistema.hpp"
#include "texto/texto.hpp"
#include "win/archivo.hpp"
#include "win/listado.hpp"
#include "win/recurso.hpp"
#include "win/texto_win.hpp"
#include "zip/nombre.hpp"

namespace tendora {
namespace {

// Files take whole clusters; the usual size is counted, and one more for the journal.
constexpr std::uint64_t GRUPO = 4096;
// Threads that decode: past a few, the system's own serialisation of file creation is all
// that is left, and each costs its memory (reparto).
constexpr unsigned HILOS = 4;

Fallo fallo_entrada(const carga::Entrada& e, const std::string& porque) {
    return Fallo("la entrada " + zip::nombre_visible(e.nombre) + " " + porque);
}

std::string relativa_de(const zip::RutaEntrada& ruta) {
    std::string texto;
    for (const std::string& c : ruta.componentes) texto += (texto.empty() ? "" : "\\") + c;
    return texto;
}

// A folder where this version has a file holds the application's files, or ours the
// previous version put there: without a record of that version the two look alike, and the
// application's are never ours to remove. Such a folder is set aside only when it holds no
// file at all; else the update is refused before anything installed is touched.
Fallo carpeta_con_archivos(const std::string& relativa, const std::string& archivo) {
    return Fallo(relativa + " es una carpeta en la versión instalada y un archivo en esta, y guarda " + archivo +
                 ": saca de ella lo que quieras conservar y bórrala, o desinstala la versión instalada y vuelve a "
                 "instalar");
}

// The first file below a folder, links included (nothing is followed); none when it holds
// only folders. A folder that cannot be listed whole is a failure, never taken for empty.
Resultado<std::optional<std::wstring>> primer_archivo(const std::wstring& carpeta) {
    std::optional<std::wstring> hallado;
    std::optional<Fallo> fallo;
    const win::FinListado fin = win::listar_carpeta(carpeta, [&](const WIN32_FIND_DATAW& dato) {
        const std::wstring ruta = carpeta + L'\\' + dato.cFileName;
        const bool es_carpeta = (dato.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                                (dato.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
        if (!es_carpeta) {
            hallado = ruta;
        } else if (auto debajo = primer_archivo(ruta); !debajo) {
            fallo = std::move(debajo).fallo();
        } else {
            hallado = debajo.valor();
        }
        return !hallado && !fallo;
    });
    if (fallo) return std::move(*fallo);
    if (fin == win::Listado::Interrumpido || fin == win::Listado::SinAbrir) {
        return Fallo("no se pudo ver qué guarda " + win::estrecho(carpeta), fin.causa());
    }
    return hallado;
}

// The decoding of what differs below one canonical folder, into the update's state: first
// every entry's place is judged and its folders made, one entry after another, then the
// files are decoded and written on a few threads.
class Desempaque {
public:
    Desempaque(Preparado::Estado& estado, DWORD volumen, carga::Lectura& lectura)
        : estado_(estado), base_utf8_(win::estrecho(estado.base)), volumen_(volumen), lectura_(lectura) {}

    // Where entry number `orden` of the payload, which is `e`, goes; nothing is written yet
    // but the folders of ours on its way. Entries are placed in their order.
    Resultado<> ubicar(std::size_t orden, const carga::Entrada& e, const zip::RutaEntrada& destino) {
        const auto& componentes = destino.componentes;
        const std::size_t carpetas = destino.carpeta ? componentes.size() : componentes.size() - 1;
        std::wstring ruta = estado_.base;
        // Where the entry is written: below a new folder of ours once its way meets a file
        // or nothing.
        std::optional<std::size_t> dentro_de;
        std::wstring escrita = ruta;
        std::string relativa;
        for (std::size_t i = 0; i < carpetas; ++i) {
            ruta += L'\\' + win::ancho(componentes[i]);
            escrita += L'\\' + win::ancho(componentes[i]);
            relativa += (relativa.empty() ? "" : "\\") + componentes[i];
            const std::string clave = mayusculas_ascii(relativa);
            if (dentro_de) {
                // Below a folder this run made: nothing but ours is there, so each is made once.
                if (vistas_.insert(clave).second && !CreateDirectoryW(escrita.c_str(), nullptr) &&
                    GetLastError() != ERROR_ALREADY_EXISTS) {
                    return ultimo_fallo_sistema();
                }
                continue;
            }
            if (const auto nueva = carpetas_nuevas_.find(clave); nueva != carpetas_nuevas_.end()) {
                dentro_de = nueva->second;
                escrita = estado_.pendientes[nueva->second].nuevo;
                continue;
            }
            // A folder judged for an earlier entry gets the same answer: only another program
            // could change it in between, as it could between the check and the write of one
            // entry, so judging it once per folder guards as much as once per file.
            if (vistas_.contains(clave)) continue;
            auto hallada = carpeta_en(ruta, e);
            if (!hallada) return std::move(hallada).fallo();
            if (hallada.valor() == win::Clase::Carpeta) {
                vistas_.insert(clave);
                continue;
            }
            auto nueva = carpeta_nueva(ruta, relativa, hallada.valor() == win::Clase::Archivo);
            if (!nueva) return std::move(nueva).fallo();
            dentro_de = nueva.valor();
            escrita = estado_.pendientes[nueva.valor()].nuevo;
        }
        if (destino.carpeta) return {};
        if (dentro_de) {
            Pendiente& p = estado_.pendientes[*dentro_de];
            const std::string debajo = relativa_de(destino).substr(p.movimiento.relativa.size() + 1);
            p.movimiento.dentro.push_back({debajo, e.tamano, e.crc32});
            por_escribir(orden, e, *dentro_de, escrita + L'\\' + win::ancho(componentes.back()));
            return {};
        }
        const std::wstring carpeta = ruta;
        ruta += L'\\' + win::ancho(componentes.back());
        if (auto dentro = existente_dentro(ruta, e); !dentro) return dentro;
        const auto clase = win::clase_de(ruta);
        if (!clase) return clase.fallo();
        const bool hay_viejo = clase.valor() != win::Clase::Nada;
        if (clase.valor() == win::Clase::Carpeta) {
            auto archivo_suyo = primer_archivo(ruta);
            if (!archivo_suyo) return std::move(archivo_suyo).fallo();
            if (archivo_suyo.valor()) {
                return carpeta_con_archivos(relativa_de(destino),
                                            win::estrecho(archivo_suyo.valor()->substr(estado_.base.size() + 1)));
            }
        }
        const std::size_t indice = estado_.pendientes.size();
        Pendiente p;
        p.movimiento = {relativa_de(destino), win::estrecho(nombre_nuevo(indice)), std::nullopt, e.tamano, e.crc32};
        if (hay_viejo) p.movimiento.viejo = win::estrecho(nombre_viejo(indice));
        if (clase.valor() == win::Clase::Carpeta) p.movimiento.vieja = Clase::Carpeta;
        p.destino = ruta;
        p.nuevo = carpeta + L'\\' + nombre_nuevo(indice);
        p.viejo = hay_viejo ? carpeta + L'\\' + nombre_viejo(indice) : std::wstring();
        estado_.pendientes.push_back(std::move(p));
        por_escribir(orden, e, indice, estado_.pendientes.back().nuevo);
        return {};
    }

    // Every file placed, decoded and written, on up to `hilos` threads (one for a solid
    // payload, whose stream is read forward only): the decoding is most of the work, and each
    // thread's system calls wait on their own. The first entry that fails, in the payload's
    // order, is the one reported. `obra` hears each file's bytes once it is written.
    Resultado<> escribir_todo(unsigned hilos, Obra& obra) {
        auto hecho = repartir(escrituras_.size(), hilos, [&](std::size_t i) -> Resultado<> {
            const Escritura& w = escrituras_[i];
            auto& [donde, salida] = estado_.pendientes[w.pendiente].escritos[w.escrito];
            if (auto escrito = escribir(w.orden, *w.entrada, donde, salida); !escrito) return escrito;
            obra.hecho(w.entrada->tamano);
            return {};
        });
        if (!hecho) return hecho;
        for (const Escritura& w : escrituras_) {
            traza::registrar(traza::Tipo::Escrito, estado_.pendientes[w.pendiente].escritos[w.escrito].first, {},
                             w.entrada->tamano, w.entrada->crc32);
        }
        return {};
    }

    // A file the previous version's record names and this version lacks: set aside by the
    // swap with the others, when it is still what was recorded and lies inside the folder.
    // One the application changed, or that cannot be read, stays; either is logged.
    Resultado<> quitar(const EntradaInventario& anterior) {
        const std::wstring ruta = estado_.base + L'\\' + win::ancho(anterior.relativa);
        const carga::Entrada entrada{anterior.relativa};  // for the messages
        if (auto dentro = existente_dentro(ruta, entrada); !dentro) {
            bitacora("Aviso: " + anterior.relativa +
                     " de la versión anterior se conserva: " + dentro.fallo().texto_completo());
            return {};
        }
        if (!win::es_archivo(ruta)) return {};
        if (!tiene_contenido(ruta, anterior.tamano, anterior.crc32)) {
            bitacora("Aviso: " + anterior.relativa + " no es como lo instaló la versión anterior; se conserva.");
            return {};
        }
        const std::size_t indice = estado_.pendientes.size();
        Pendiente p;
        p.movimiento = {anterior.relativa, {}, win::estrecho(nombre_viejo(indice))};
        p.destino = ruta;
        p.viejo = ruta.substr(0, ruta.find_last_of(L'\\')) + L'\\' + nombre_viejo(indice);
        estado_.pendientes.push_back(std::move(p));
        return {};
    }

    // The record of what this version installs, one more file of the swap: written beside
    // under a name of ours, the previous record set aside. Nothing when it is already there.
    Resultado<> registrar(const std::string& texto) {
        const std::wstring ruta = estado_.base + L'\\' + win::ancho(NOMBRE_INVENTARIO);
        const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size());
        const std::uint32_t crc = zip::crc32(0, bytes);
        if (tiene_contenido(ruta, texto.size(), crc)) return {};
        const auto clase = win::clase_de(ruta);
        if (!clase) return clase.fallo();
        const std::string nombre(NOMBRE_INVENTARIO);
        if (clase.valor() == win::Clase::Carpeta) return Fallo("hay una carpeta en el sitio de " + nombre);
        const std::size_t indice = estado_.pendientes.size();
        Pendiente p;
        p.movimiento = {nombre, win::estrecho(nombre_nuevo(indice)), std::nullopt, texto.size(), crc};
        if (clase.valor() == win::Clase::Archivo) {
            p.movimiento.viejo = win::estrecho(nombre_viejo(indice));
            p.viejo = estado_.base + L'\\' + nombre_viejo(indice);
        }
        p.destino = ruta;
        p.nuevo = estado_.base + L'\\' + nombre_nuevo(indice);
        estado_.pendientes.push_back(std::move(p));
        estado_.con_registro = true;
        Pendiente& escrito = estado_.pendientes.back();
        auto& [donde, salida] = escrito.escritos.emplace_back(escrito.nuevo, win::ArchivoAbierto());
        salida.reponer(
            CreateFileW(donde.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD escritos = 0;
        if (!salida || !WriteFile(salida.get(), texto.data(), static_cast<DWORD>(texto.size()), &escritos, nullptr)) {
            Fallo causa = ultimo_fallo_sistema();
            return Fallo("no se pudo escribir " + nombre, std::move(causa));
        }
        if (escritos != texto.size()) return Fallo("no se pudo escribir " + nombre, fallo_sistema(ERROR_DISK_FULL));
        traza::registrar(traza::Tipo::Escrito, donde, {}, texto.size(), crc);
        return {};
    }

private:
    // A file to write, in its entry of the swap; its handle is filled in by one thread alone.
    struct Escritura {
        const carga::Entrada* entrada;
        std::size_t orden;  // in the payload
        std::size_t pendiente;
        std::size_t escrito;
    };

    void por_escribir(std::size_t orden, const carga::Entrada& e, std::size_t pendiente, std::wstring ruta) {
        auto& escritos = estado_.pendientes[pendiente].escritos;
        escritos.emplace_back(std::move(ruta), win::ArchivoAbierto());
        escrituras_.push_back({&e, orden, pendiente, escritos.size() - 1});
    }

    // An existing entry on the way may be a link: it must lead back inside the folder.
    Resultado<> comprobar_destino(HANDLE h, const carga::Entrada& e) const {
        auto destino = ruta_final_sin_limite(h, std::wstring_view(estado_.base).substr(0, 6), volumen_);
        if (!destino) return std::move(destino).fallo();
        if (!ruta_empieza_con(win::estrecho(destino.valor()), base_utf8_)) {
            return fallo_entrada(e,
                                 "pasa por un enlace que sale de la carpeta (" + win::estrecho(destino.valor()) + ")");
        }
        return {};
    }

    // Whatever the listing shows at `ruta` must lead inside; a link that leads nowhere
    // would be followed by a later write to wherever it comes to point.
    Resultado<> existente_dentro(const std::wstring& ruta, const carga::Entrada& e) const {
        WIN32_FIND_DATAW dato{};
        win::Busqueda listado(
            FindFirstFileExW(ruta.c_str(), FindExInfoBasic, &dato, FindExSearchNameMatch, nullptr, 0));
        if (!listado) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
            // Wine's answer for a name held by a link that leads nowhere; Windows lists the
            // link itself, and the open below fails instead.
            if (error == ERROR_NO_MORE_FILES)
                return fallo_entrada(e, "pasa por un enlace cuyo destino no se puede resolver");
            return fallo_sistema(error);
        }
        auto h = win::abrir_para_consultar(ruta);
        if (!h) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
                return fallo_entrada(e, "pasa por un enlace cuyo destino no se puede resolver");
            }
            return fallo_sistema(error);
        }
        return comprobar_destino(h.get(), e);
    }

    // What stands where this version has a folder: a folder that leads inside, a file, or nothing.
    Resultado<win::Clase> carpeta_en(const std::wstring& ruta, const carga::Entrada& e) const {
        if (auto dentro = existente_dentro(ruta, e); !dentro) return std::move(dentro).fallo();
        return win::clase_de(ruta);
    }

    // Nothing, or a file, stands where this version has a folder: the new folder is decoded
    // whole under a name of ours beside it (the file may be held by the running
    // application), and the swap moves it in by one rename, however many files it holds.
    Resultado<std::size_t> carpeta_nueva(const std::wstring& ruta, const std::string& relativa, bool sobre_archivo) {
        const std::size_t indice = estado_.pendientes.size();
        const std::wstring padre = ruta.substr(0, ruta.find_last_of(L'\\'));
        Pendiente p;
        p.movimiento = {relativa, win::estrecho(nombre_nuevo(indice))};
        if (sobre_archivo) p.movimiento.viejo = win::estrecho(nombre_viejo(indice));
        p.movimiento.nueva = Clase::Carpeta;
        p.destino = ruta;
        p.nuevo = padre + L'\\' + nombre_nuevo(indice);
        p.viejo = sobre_archivo ? padre + L'\\' + nombre_viejo(indice) : std::wstring();
        // Made anew: the temporary name is never something that was there.
        if (!CreateDirectoryW(p.nuevo.c_str(), nullptr)) return ultimo_fallo_sistema();
        carpetas_nuevas_.emplace(mayusculas_ascii(relativa), indice);
        estado_.pendientes.push_back(std::move(p));
        return indice;
    }

    // The file stays open in `salida` until its data is on disk (Estado::asentar_nuevos).
    Resultado<> escribir(std::size_t orden, const carga::Entrada& e, const std::wstring& temporal,
                         win::ArchivoAbierto& salida) {
        const std::string nombre = zip::nombre_visible(e.nombre);
        // CREATE_NEW: the temporary name, or a name in a folder of ours, is never something
        // that was there, a link included.
        salida.reponer(
            CreateFileW(temporal.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!salida) {
            Fallo causa = ultimo_fallo_sistema();
            return Fallo("no se pudo escribir " + nombre, std::move(causa));
        }
        return lectura_.extraer(orden, [&](std::span<const std::uint8_t> bloque) -> Resultado<> {
            DWORD escritos = 0;
            if (!WriteFile(salida.get(), bloque.data(), static_cast<DWORD>(bloque.size()), &escritos, nullptr)) {
                Fallo causa = ultimo_fallo_sistema();
                return Fallo("no se pudo escribir " + nombre, std::move(causa));
            }
            // A short write without an error: the disk had no room for the rest.
            if (escritos != bloque.size())
                return Fallo("no se pudo escribir " + nombre, fallo_sistema(ERROR_DISK_FULL));
            return {};
        });
    }

    Preparado::Estado& estado_;
    std::string base_utf8_;
    DWORD volumen_;
    carga::Lectura& lectura_;
    // Keys without regard to ASCII case, as the archive's names are judged.
    std::map<std::string, std::size_t> carpetas_nuevas_;  // where a new folder goes, and its entry of the swap
    std::set<std::string> vistas_;                        // folders judged to lead inside, or made by this run
    std::vector<Escritura> escrituras_;
};

std::uint64_t en_disco(std::uint64_t tamano) { return (tamano + GRUPO - 1) / GRUPO * GRUPO; }

std::string con_miles(std::uint64_t n) {
    std::string texto = std::to_string(n);
    for (std::size_t i = texto.size(); i > 3; i -= 3) texto.insert(i - 3, ".");
    return texto;
}

// The free space is asked of the nearest folder that exists: the install folder may not yet.
Resultado<> comprobar_espacio(std::string_view carpeta, std::uint64_t necesarios) {
    std::wstring donde = win::ruta_extendida(win::ancho(carpeta));
    for (;;) {
        if (win::es_carpeta(donde)) break;
        const std::size_t corte = sin_separador_final(donde).find_last_of(L'\\');
        // A root, which keeps its separator, has no folder above it.
        if (corte == std::wstring::npos || corte < 4 || corte + 1 == donde.size()) break;
        donde.resize(corte + 1);
    }
    ULARGE_INTEGER libres{};
    if (!GetDiskFreeSpaceExW(donde.c_str(), &libres, nullptr, nullptr)) {
        Fallo causa = ultimo_fallo_sistema();
        return Fallo("no se pudo saber cuánto espacio libre queda para " + std::string(carpeta), std::move(causa));
    }
    if (libres.QuadPart >= necesarios) return {};
    return Fallo("no hay espacio suficiente en el disco para instalar en " + std::string(carpeta) + ": hacen falta " +
                 con_miles(necesarios) + " bytes y quedan " + con_miles(libres.QuadPart) + " libres");
}

}  // namespace

Resultado<Preparado> preparar_bloque(std::span<const std::uint8_t> bloque, std::string_view carpeta,
                                     std::optional<std::span<const std::uint8_t>> huella) {
    auto paquete = abrir_bloque(bloque);
    if (!paquete) return std::move(paquete).fallo();
    return preparar_paquete(paquete.valor(), carpeta, inventario_en(carpeta), huella);
}

Resultado<Preparado> preparar_paquete(const Paquete& paquete, std::string_view carpeta,
                                      const InventarioHallado& anterior,
                                      std::optional<std::span<const std::uint8_t>> huella, const Cuenta& cuenta) {
    const std::string texto(carpeta);
    const auto& entradas = paquete.carga.entradas();
    if (entradas.empty()) {
        if (auto creada = win::crear_carpetas(carpeta); !creada) {
            return Fallo("no se pudo crear " + texto, std::move(creada).fallo());
        }
        return Fallo(
            "el paquete interno está vacío. Falta llenar payload/ — construye el instalador con "
            "scripts/empaquetar [CARPETA], que empaqueta la carpeta; cmake --build por sí solo no la llena");
    }
    const auto& rutas = paquete.rutas;
    if (!rutas) return Fallo(no_copiados(carpeta), rutas.fallo());

    // The bar moves by bytes through the whole preparation: the installed files read, the
    // payload hashed, the entries decoded. Every entry may have to be decoded until its
    // installed file is found as it is; a solid stream is decoded whole, or not at all.
    const auto previa = base_de(carpeta);
    std::uint64_t bytes = 0;
    for (const carga::Entrada& e : entradas) bytes += e.tamano;
    const std::uint64_t por_leer = previa ? bytes : 0;
    const std::uint64_t por_huella = huella ? paquete.carga.bloque().size() : 0;
    Obra obra(cuenta, por_leer + por_huella + bytes);
    const bool solida = paquete.carga.es_solida();

    // A file that already holds the entry's bytes stays as it is: it is neither decoded nor
    // replaced. Only reading it can tell; dates say nothing.
    // Read on as many threads as the reading is worth (reparto), one entry each, nothing written.
    std::vector<char> cambia(entradas.size(), 1);
    if (previa) {
        const unsigned hilos = hilos_de_trabajo(por_leer, entradas.size(), HILOS);
        (void)repartir(entradas.size(), hilos, [&](std::size_t i) -> Resultado<> {
            const carga::Entrada& e = entradas[i];
            const std::wstring actual = previa.valor().ruta + L"\\" + win::ancho(relativa_de(rutas.valor()[i]));
            cambia[i] =
                rutas.valor()[i].carpeta ? !win::es_carpeta(actual) : !tiene_contenido(actual, e.tamano, e.crc32);
            obra.hecho(e.tamano);
            if (!cambia[i] && !solida) obra.sobra(e.tamano);
            return {};
        });
    }
    const bool alguna_cambia = std::find(cambia.begin(), cambia.end(), 1) != cambia.end();
    if (solida && !alguna_cambia) obra.sobra(bytes);
    std::uint64_t necesarios = GRUPO;
    std::uint64_t por_decodificar = 0;
    std::size_t archivos_por_decodificar = 0;
    for (std::size_t i = 0; i < entradas.size(); ++i) {
        if (!cambia[i] || rutas.valor()[i].carpeta) continue;
        necesarios += en_disco(entradas[i].tamano);
        por_decodificar += entradas[i].tamano;
        ++archivos_por_decodificar;
    }
    // Before anything is closed or written, also when nothing differs: an installer whose own
    // archive is not what was built says so rather than report an install.
    if (huella) {
        if (auto comprobada =
                comprobar_huella(paquete.carga.bloque(), *huella, [&](std::uint64_t n) { obra.hecho(n); });
            !comprobada)
            return std::move(comprobada).fallo();
    }
    if (auto espacio = comprobar_espacio(carpeta, necesarios); !espacio) return std::move(espacio).fallo();

    if (auto creada = win::crear_carpetas(carpeta); !creada) {
        return Fallo("no se pudo crear " + texto, std::move(creada).fallo());
    }
    auto base = base_de(carpeta);
    if (!base) return Fallo(no_copiados(carpeta), std::move(base).fallo());
    auto estado = std::make_unique<Preparado::Estado>();
    estado->carpeta = texto;
    estado->base = base.valor().ruta;
    estado->entradas = entradas.size();
    carga::Lectura lectura(paquete.carga, [&](std::uint64_t tamano) { obra.hecho(tamano); });
    Desempaque desempaque(*estado, base.valor().volumen, lectura);
    std::vector<EntradaArchivo> registradas;
    for (std::size_t i = 0; i < entradas.size(); ++i) {
        registradas.push_back({&rutas.valor()[i], entradas[i].tamano, entradas[i].crc32});
        if (!cambia[i]) continue;
        if (auto ubicada = desempaque.ubicar(i, entradas[i], rutas.valor()[i]); !ubicada) {
            return Fallo(no_copiados(carpeta), std::move(ubicada).fallo());
        }
    }
    const unsigned hilos = solida ? 1 : hilos_de_trabajo(por_decodificar, archivos_por_decodificar, HILOS);
    if (auto escritas = desempaque.escribir_todo(hilos, obra); !escritas) {
        return Fallo(no_copiados(carpeta), std::move(escritas).fallo());
    }
    // A solid payload's stream is checked to its end before anything is swapped: an entry
    // that is not what the index says fails the update, written or not. With nothing to
    // write nothing is decoded; the SHA-256 above still vouches for the payload.
    if (alguna_cambia) {
        if (auto fin = lectura.terminar(); !fin) return Fallo(no_copiados(carpeta), std::move(fin).fallo());
    }
    // Only a whole record proves a file ours to remove.
    if (anterior.hallazgo == Hallazgo::Entero) {
        for (const EntradaInventario& e : sobrantes(anterior.inventario, rutas.valor())) {
            if (auto quitado = desempaque.quitar(e); !quitado)
                return Fallo(no_copiados(carpeta), std::move(quitado).fallo());
        }
        for (const std::string& c : carpetas_sobrantes(anterior.inventario, rutas.valor())) {
            estado->sobrantes.push_back(estado->base + L'\\' + win::ancho(c));
        }
    }
    if (auto registrado = desempaque.registrar(escribir_inventario(inventario_de(VERSION_PRODUCTO, registradas)));
        !registrado) {
        return Fallo(no_copiados(carpeta), std::move(registrado).fallo());
    }
    if (auto asentado = estado->asentar_nuevos(); !asentado)
        return Fallo(no_copiados(carpeta), std::move(asentado).fallo());
    return Preparado(std::move(estado));
}

Resultado<std::uint64_t> extraer_bloque(std::span<const std::uint8_t> bloque, std::string_view carpeta) {
    auto preparado = preparar_bloque(bloque, carpeta);
    if (!preparado) return std::move(preparado).fallo();
    if (auto cambio = preparado.valor().cambiar(); !cambio) return std::move(cambio).fallo();
    preparado.valor().confirmar();
    return preparado.valor().entradas();
}

}  // namespace tendora

#include "cambio/cambio_win.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "bitacora/bitacora.hpp"
#include "cambio/nombres.hpp"
#include "cambio/reparacion.hpp"
#include "ganchos/pausa.hpp"
#include "reintento/reintento_win.hpp"
#include "reintento/traza.hpp"
#include "rutas/ruta.hpp"
#include "rutas/sistema.hpp"
#include "win/arbol.hpp"
#include "win/archivo.hpp"
#include "win/enlace.hpp"
#include "win/listado.hpp"
#include "win/recurso.hpp"
#include "win/texto_win.hpp"
#include "zip/zip.hpp"

namespace tendora {
namespace {

std::wstring nombre_propio(std::size_t indice, std::string_view sufijo) {
    return win::ancho(std::string(PREFIJO) + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(indice) +
                      std::string(sufijo));
}

Fallo fallo_movimiento(const char* que, const Pendiente& p, Fallo causa) {
    return Fallo(std::string(que) + " " + p.movimiento.relativa, std::move(causa));
}

bool no_esta(const Fallo& f) { return f.codigo() == ERROR_FILE_NOT_FOUND || f.codigo() == ERROR_PATH_NOT_FOUND; }

// An open file from where it stands to its end, block by block; false when a read fails.
template <class Cada>
bool leer_por_bloques(HANDLE h, Cada&& cada) {
    std::array<std::uint8_t, 65536> bloque;
    for (;;) {
        DWORD leidos = 0;
        if (!ReadFile(h, bloque.data(), static_cast<DWORD>(bloque.size()), &leidos, nullptr)) return false;
        if (leidos == 0) return true;
        cada(std::span<const std::uint8_t>(bloque.data(), leidos));
    }
}

// Whether a file holds this size and CRC-32, read whole: false when it is not there or
// differs, a failure when it cannot be read (held past the retries, a read error).
Resultado<bool> contenido_igual(const std::wstring& ruta, std::uint64_t tamano, std::uint32_t crc32, bool reintentar) {
    constexpr DWORD TODO = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    auto h = reintentar
                 ? abrir_reintentando(ruta, GENERIC_READ, TODO, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN)
                 : Resultado<win::ArchivoAbierto>(win::ArchivoAbierto(CreateFileW(
                       ruta.c_str(), GENERIC_READ, TODO, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr)));
    if (h && !h.valor()) h = ultimo_fallo_sistema();
    if (!h) {
        if (no_esta(h.fallo())) return false;
        return std::move(h).fallo();
    }
    LARGE_INTEGER actual{};
    if (!GetFileSizeEx(h.valor().get(), &actual)) return ultimo_fallo_sistema();
    if (static_cast<std::uint64_t>(actual.QuadPart) != tamano) return false;
    std::uint32_t crc = 0;
    std::uint64_t leidos = 0;
    if (!leer_por_bloques(h.valor().get(), [&](std::span<const std::uint8_t> b) {
            crc = zip::crc32(crc, b);
            leidos += b.size();
        })) {
        return ultimo_fallo_sistema();
    }
    return leidos == tamano && crc == crc32;
}

// Written whole and flushed before anything moves: its flush is also the one full flush
// that puts the new files' data, written out before (asentar_nuevos), on the disk.
Resultado<> escribir_diario(const std::wstring& ruta, std::vector<Pendiente>& pendientes) {
    // Lent to the text and given back, not copied: a new folder's entry names every file in it.
    std::vector<Movimiento> movimientos;
    movimientos.reserve(pendientes.size());
    for (Pendiente& p : pendientes) movimientos.push_back(std::move(p.movimiento));
    const std::string texto = escribir_diario(movimientos);
    for (std::size_t i = 0; i < pendientes.size(); ++i) pendientes[i].movimiento = std::move(movimientos[i]);
    auto h = abrir_reintentando(ruta, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    if (!h) return Fallo("no se pudo escribir el diario de la actualización", std::move(h).fallo());
    DWORD escritos = 0;
    std::optional<Fallo> causa;
    if (!WriteFile(h.valor().get(), texto.data(), static_cast<DWORD>(texto.size()), &escritos, nullptr)) {
        causa = ultimo_fallo_sistema();
    } else if (escritos != texto.size()) {
        causa = fallo_sistema(ERROR_DISK_FULL);  // a short write without an error: no room for the rest
    } else if (!FlushFileBuffers(h.valor().get())) {
        causa = ultimo_fallo_sistema();
    }
    if (!causa) {
        traza::registrar(traza::Tipo::Escrito, ruta, {}, texto.size(), 0, texto);
        traza::registrar(traza::Tipo::Vaciado, ruta);
        return {};
    }
    h.valor().reponer();
    if (auto borrado = borrar_reintentando(ruta); !borrado) {
        bitacora("Aviso: no se pudo borrar el diario a medio escribir " + win::estrecho(ruta) + ": " +
                 borrado.fallo().texto_completo());
    }
    return Fallo("no se pudo escribir el diario de la actualización", std::move(*causa));
}

// The renames (and removals) made so far, on the disk: NTFS keeps them in its log, which a
// flush of the folder writes out. A folder the system will not flush (FAT, a share, no right
// to write it) gets the flush of a file of ours beside them on the same volume instead.
Resultado<> asentar_carpeta(const std::wstring& base, const std::wstring& diario) {
    win::ArchivoAbierto carpeta(CreateFileW(base.c_str(), GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (carpeta && FlushFileBuffers(carpeta.get())) {
        traza::registrar(traza::Tipo::Vaciado, base);
        return {};
    }
    auto h = abrir_reintentando(diario, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (!h) return std::move(h).fallo();
    if (!FlushFileBuffers(h.valor().get())) return ultimo_fallo_sistema();
    traza::registrar(traza::Tipo::Vaciado, diario);
    return {};
}

// The journal's whole text; nothing when there is none.
Resultado<std::optional<std::string>> leer_archivo_entero(const std::wstring& ruta) {
    auto h = abrir_reintentando(ruta, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (!h) {
        if (no_esta(h.fallo())) return std::optional<std::string>();
        return std::move(h).fallo();
    }
    std::string texto;
    if (!leer_por_bloques(h.valor().get(),
                          [&](std::span<const std::uint8_t> b) { texto.append(b.begin(), b.end()); })) {
        return ultimo_fallo_sistema();
    }
    return std::optional<std::string>(std::move(texto));
}

bool hay(const std::wstring& ruta) { return GetFileAttributesW(ruta.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Whether the new file, or every file the journal names in the new folder, is whole there.
// A removal has nothing new.
Resultado<bool> nuevo_entero(const std::wstring& ruta, const Movimiento& m) {
    if (m.nueva == Clase::Archivo) return contenido_igual(ruta, m.tamano, m.crc32, true);
    if (!win::es_carpeta(ruta)) return false;
    for (const ArchivoDentro& d : m.dentro) {
        auto igual = contenido_igual(ruta + L"\\" + win::ancho(d.relativa), d.tamano, d.crc32, true);
        if (!igual || !igual.valor()) return igual;
    }
    return true;
}

// What a later run finds of one entry of a cut-off swap.
Resultado<Hallado> examinar(const std::wstring& base, const Movimiento& m) {
    const std::wstring destino = base + L"\\" + win::ancho(m.relativa);
    Hallado h;
    if (m.es_quitado()) {
        h.en_sitio = hay(destino);
        h.viejo_aparte = hay(base + L"\\" + win::ancho(junto_a(m.relativa, *m.viejo)));
        return h;
    }
    const std::wstring nuevo = base + L"\\" + win::ancho(junto_a(m.relativa, m.nuevo));
    auto aparte = nuevo_entero(nuevo, m);
    if (!aparte) return Fallo("no se pudo leer " + win::estrecho(nuevo), std::move(aparte).fallo());
    h.nuevo_aparte = aparte.valor();
    h.en_sitio = hay(destino);
    if (h.en_sitio && !hay(nuevo)) {
        auto en_sitio = nuevo_entero(destino, m);
        if (!en_sitio) return Fallo("no se pudo leer " + win::estrecho(destino), std::move(en_sitio).fallo());
        h.nuevo_en_sitio = en_sitio.valor();
    }
    h.viejo_aparte = m.viejo && hay(base + L"\\" + win::ancho(junto_a(m.relativa, *m.viejo)));
    return h;
}

// The empty folders of a set-aside folder; a file found in it stays, and the folders on its
// way too (ERROR_DIR_NOT_EMPTY): it held no file when it was set aside, so that one is not
// ours. A link is removed, never followed.
Resultado<> quitar_carpeta_vacia(const std::wstring& ruta) {
    const DWORD atributos = GetFileAttributesW(ruta.c_str());
    if (atributos == INVALID_FILE_ATTRIBUTES) return {};
    if ((atributos & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        std::optional<Fallo> fallo;
        (void)win::listar_carpeta(ruta, [&](const WIN32_FIND_DATAW& dato) {
            if ((dato.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return true;
            if (auto quitada = quitar_carpeta_vacia(ruta + L"\\" + dato.cFileName); !quitada && !fallo) {
                fallo = std::move(quitada).fallo();
            }
            return true;
        });
        if (fallo) return std::move(*fallo);
    }
    return quitar_carpeta_reintentando(ruta);
}

// The new file, or the new folder with what was decoded into it.
Resultado<> quitar_nuevo(const Pendiente& p, const std::wstring& ruta) {
    return p.movimiento.nueva == Clase::Carpeta ? borrar_carpeta_entera(ruta) : borrar_reintentando(ruta);
}

Resultado<> ejecutar(const std::wstring& base, const std::vector<Operacion>& operaciones) {
    for (const Operacion& o : operaciones) {
        const std::wstring de = base + L"\\" + win::ancho(o.de);
        if (o.tipo == Operacion::Tipo::QuitarCarpeta) {
            if (auto hecho = quitar_carpeta_vacia(de); !hecho) {
                if (hecho.fallo().codigo() != ERROR_DIR_NOT_EMPTY) {
                    return Fallo("no se pudo borrar " + o.de, std::move(hecho).fallo());
                }
                bitacora("Aviso: se conserva la carpeta apartada " + win::estrecho(de) +
                         ": guarda archivos que no son de Tendora");
            }
        } else if (o.tipo != Operacion::Tipo::Mover) {
            auto hecho = o.tipo == Operacion::Tipo::Borrar ? borrar_reintentando(de) : borrar_carpeta_entera(de);
            if (!hecho) return Fallo("no se pudo borrar " + o.de, std::move(hecho).fallo());
        } else if (auto hecho = mover_reintentando(de, base + L"\\" + win::ancho(o.a)); !hecho) {
            return Fallo("no se pudo mover " + o.de + " a " + o.a, std::move(hecho).fallo());
        }
    }
    return {};
}

// Completes the swap when every new file is whole, else puts every old one back; the
// set-aside files go only once the whole version is on disk.
Resultado<> rehacer(const std::wstring& base, std::string_view carpeta, const std::vector<Movimiento>& movimientos,
                    const std::wstring& diario) {
    const std::string donde(carpeta);
    std::vector<Hallado> hallados;
    for (const Movimiento& m : movimientos) {
        auto h = examinar(base, m);
        if (!h) return Fallo("no se pudo reparar la actualización interrumpida en " + donde, std::move(h).fallo());
        hallados.push_back(h.valor());
    }
    const Plan plan = planear_reparacion(movimientos, hallados);
    if (plan.desenlace == Desenlace::Imposible) {
        return Fallo("la actualización interrumpida en " + donde +
                     " no se pudo completar ni deshacer: faltan archivos suyos; su diario y sus archivos apartados "
                     "se conservan");
    }
    const std::string que = plan.desenlace == Desenlace::Completa ? "no se pudo completar" : "no se pudo deshacer";
    if (auto hecho = ejecutar(base, plan.mover); !hecho) {
        return Fallo(que + " la actualización interrumpida en " + donde, std::move(hecho).fallo());
    }
    if (!plan.mover.empty()) {
        if (auto asentado = asentar_carpeta(base, diario); !asentado) {
            return Fallo(que + " la actualización interrumpida en " + donde + ": no se pudo asegurar en el disco",
                         std::move(asentado).fallo());
        }
    }
    if (auto hecho = ejecutar(base, plan.borrar); !hecho) {
        return Fallo(que + " la actualización interrumpida en " + donde, std::move(hecho).fallo());
    }
    if (plan.desenlace == Desenlace::Deshecha) {
        bitacora("Se deshizo la actualización interrumpida en " + donde + ": queda la versión anterior.");
    } else if (plan.mover.empty()) {
        // Every new file was in: the run had finished the swap, and was cut off (or held)
        // while it removed what it set aside.
        bitacora("Se quitaron los archivos apartados que dejó la actualización anterior en " + donde + ".");
    } else {
        bitacora("Se completó la actualización interrumpida en " + donde + ".");
    }
    return {};
}

bool es_nuevo_suelto(std::string_view nombre) { return es_nombre_temporal(nombre) && nombre.ends_with(SUFIJO_NUEVO); }

std::wstring ruta_del_diario(const std::wstring& base) { return base + L"\\" + win::ancho(NOMBRE_DIARIO); }

// The new files (and folders) of ours that no journal names any more: what a run cut off
// before its journal decoded (the sweep runs once the journal is dealt with and gone). Never
// a set-aside file: one named by no journal read whole is kept. A folder below that holds a
// journal of its own is another install's, left to its runs.
void borrar_nuevos_sueltos(const std::wstring& carpeta, std::uint64_t& borrados) {
    (void)win::listar_carpeta(carpeta, [&](const WIN32_FIND_DATAW& dato) {
        const std::wstring ruta = carpeta + L"\\" + dato.cFileName;
        const bool es_carpeta = (dato.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool enlace = es_carpeta && win::es_enlace(dato.dwFileAttributes, dato.dwReserved0);
        if (es_carpeta && !enlace && !es_nuevo_suelto(win::estrecho(dato.cFileName))) {
            if (!win::es_archivo(ruta_del_diario(ruta))) borrar_nuevos_sueltos(ruta, borrados);
        } else if (!enlace && es_nuevo_suelto(win::estrecho(dato.cFileName))) {
            // A new folder of ours (where a file stood) goes whole: all of it was decoded.
            if (auto borrado = es_carpeta ? borrar_carpeta_entera(ruta) : borrar_reintentando(ruta); borrado) {
                ++borrados;
            } else {
                bitacora("Aviso: no se pudo borrar " + win::estrecho(ruta) + ": " + borrado.fallo().texto_completo());
            }
        }
        return true;
    });
}

std::optional<DWORD> volumen_de(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return std::nullopt;
    return info.dwVolumeSerialNumber;
}

}  // namespace

// Where a handle leads, as the \\?\ path the system gives. Wine's GetFinalPathNameByHandleW
// fails past MAX_PATH characters whatever the buffer (ERROR_MORE_DATA): there the path
// within the volume is put under `unidad` (\\?\C:) when the handle lies on `volumen`, and
// under no drive otherwise, which no folder of ours starts with. On Windows the first way
// always answers.
Resultado<std::wstring> ruta_final_sin_limite(HANDLE h, std::wstring_view unidad, DWORD volumen) {
    auto ruta = win::ruta_final(h);
    if (ruta || ruta.fallo().codigo() != ERROR_MORE_DATA) return ruta;
    std::vector<std::uint8_t> bufer(sizeof(FILE_NAME_INFO) + sizeof(wchar_t) * MAXSHORT);
    auto* info = reinterpret_cast<FILE_NAME_INFO*>(bufer.data());
    if (!GetFileInformationByHandleEx(h, FileNameInfo, info, static_cast<DWORD>(bufer.size()))) {
        return ultimo_fallo_sistema();
    }
    const std::wstring_view en_volumen(info->FileName, info->FileNameLength / sizeof(wchar_t));
    return (volumen_de(h) == volumen ? std::wstring(unidad) : std::wstring(L"\\\\?\\")) + std::wstring(en_volumen);
}

Resultado<Base> base_de(std::string_view carpeta) {
    const std::wstring extendida = win::ruta_extendida(win::ancho(carpeta));
    auto h = win::abrir_para_consultar(extendida);
    if (!h) return ultimo_fallo_sistema();
    const auto volumen = volumen_de(h.get());
    if (!volumen) return ultimo_fallo_sistema();
    auto final = ruta_final_sin_limite(h.get(), std::wstring_view(extendida).substr(0, 6), *volumen);
    if (!final) return std::move(final).fallo();
    return Base{std::wstring(sin_separador_final(final.valor())), *volumen};
}

Resultado<> borrar_carpeta_entera(const std::wstring& ruta) {
    std::optional<Fallo> fallo;
    (void)win::listar_carpeta(ruta, [&](const WIN32_FIND_DATAW& dato) {
        const std::wstring debajo = ruta + L"\\" + dato.cFileName;
        const bool carpeta = (dato.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // A link goes itself, never what it leads to.
        auto hecho = !carpeta                                                      ? borrar_reintentando(debajo)
                     : (dato.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? quitar_carpeta_reintentando(debajo)
                                                                                   : borrar_carpeta_entera(debajo);
        if (!hecho) fallo = std::move(hecho).fallo();
        return !fallo;
    });
    if (fallo) return std::move(*fallo);
    return quitar_carpeta_reintentando(ruta);
}

std::wstring nombre_nuevo(std::size_t indice) { return nombre_propio(indice, SUFIJO_NUEVO); }
std::wstring nombre_viejo(std::size_t indice) { return nombre_propio(indice, SUFIJO_VIEJO); }

// A file held or unreadable is one to replace: the swap waits for it if need be.
bool tiene_contenido(const std::wstring& ruta, std::uint64_t tamano, std::uint32_t crc32) {
    auto igual = contenido_igual(ruta, tamano, crc32, false);
    return igual && igual.valor();
}

Preparado::Estado::~Estado() {
    if (fase_ == Fase::Cambiado) (void)deshacer();
    if (fase_ == Fase::Preparado) quitar_nuevos();
}

std::wstring Pendiente::escrito_en(std::size_t i) const {
    if (movimiento.nueva == Clase::Archivo) return nuevo;
    return nuevo + L'\\' + win::ancho(movimiento.dentro[i].relativa);
}

std::wstring Preparado::Estado::diario() const { return ruta_del_diario(base); }

// A swap's new files, written out while the point of sale still runs (the system's cache
// holding them): their data goes to the disk here, file after file without waiting on the
// disk's own cache, whose one full flush comes with the journal's, as version-control tools
// batch it on Windows. Where the system lacks the data-only flush (before Windows 8, Wine)
// each file gets a full one.
Resultado<> Preparado::Estado::asentar_nuevos() {
    using Vaciado = LONG(NTAPI*)(HANDLE, ULONG, PVOID, ULONG, PIO_STATUS_BLOCK);
    constexpr ULONG SOLO_DATOS = 1;  // FLUSH_FLAGS_FILE_DATA_ONLY
    static const auto vaciar_datos = reinterpret_cast<Vaciado>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtFlushBuffersFileEx")));
    for (Pendiente& p : pendientes) {
        for (std::size_t i = 0; i < p.escritos.size(); ++i) {
            win::ArchivoAbierto& escrito = p.escritos[i];
            if (vaciar_datos != nullptr) {
                IO_STATUS_BLOCK estado{};
                if (const LONG s = vaciar_datos(escrito.get(), SOLO_DATOS, nullptr, 0, &estado); s < 0) {
                    return Fallo("no se pudo escribir " + p.movimiento.relativa,
                                 fallo_com(static_cast<std::uint32_t>(s)));
                }
                traza::registrar(traza::Tipo::DatosVaciados, p.escrito_en(i));
            } else if (!FlushFileBuffers(escrito.get())) {
                Fallo causa = ultimo_fallo_sistema();
                return Fallo("no se pudo escribir " + p.movimiento.relativa, std::move(causa));
            } else {
                traza::registrar(traza::Tipo::Vaciado, p.escrito_en(i));
            }
            escrito.reponer();
        }
    }
    return {};
}

// What was decoded and never swapped in (new folders with all below them): gone, or named in
// the log for the next run's sweep.
void Preparado::Estado::quitar_nuevos() {
    for (Pendiente& p : pendientes) {
        p.escritos.clear();
        if (p.movimiento.es_quitado()) continue;
        if (auto borrado = quitar_nuevo(p, p.nuevo); !borrado) {
            bitacora("Aviso: no se pudo borrar " + win::estrecho(p.nuevo) + ": " + borrado.fallo().texto_completo() +
                     "; la próxima instalación lo borrará");
        }
    }
    fase_ = Fase::Cerrado;
}

Resultado<> Preparado::Estado::cambiar(const Cuenta& cuenta) {
    if (pendientes.empty()) return {};  // nothing differs: no journal, nothing moves
    if (auto escrito = escribir_diario(diario(), pendientes); !escrito) return escrito;
    fase_ = Fase::Cambiado;
    pausa_de_prueba("diario");
    const auto apartar =
        std::count_if(pendientes.begin(), pendientes.end(), [](const Pendiente& p) { return !p.viejo.empty(); });
    // A removal is only set aside.
    const auto quitados = std::count_if(pendientes.begin(), pendientes.end(),
                                        [](const Pendiente& p) { return p.movimiento.es_quitado(); });
    const std::uint64_t movimientos =
        pendientes.size() - static_cast<std::uint64_t>(quitados) + static_cast<std::uint64_t>(apartar);
    std::uint64_t movidos = 0;
    for (Pendiente& p : pendientes) {
        if (p.viejo.empty()) continue;
        // A copy of the application closed just before may still hold its files a moment:
        // the system releases a terminated image's files shortly after the process is gone.
        if (auto movido = mover_reintentando(p.destino, p.viejo); !movido) {
            return volver_tras(fallo_movimiento("no se pudo reemplazar", p, std::move(movido).fallo()));
        }
        p.apartado = true;
        cuenta(++movidos, movimientos);
        pausa_de_prueba("apartado");
    }
    pausa_de_prueba("apartados");
    for (Pendiente& p : pendientes) {
        if (p.movimiento.es_quitado()) continue;
        if (auto movido = mover_reintentando(p.nuevo, p.destino); !movido) {
            return volver_tras(fallo_movimiento("no se pudo reemplazar", p, std::move(movido).fallo()));
        }
        p.colocado = true;
        cuenta(++movidos, movimientos);
        pausa_de_prueba("colocado");
    }
    pausa_de_prueba("colocados");
    return {};
}

// What failed, and, when not every old file could be put back, that too: the journal then
// stays for the next run.
Fallo Preparado::Estado::volver_tras(Fallo fallo) {
    auto deshecho = deshacer();
    if (deshecho) return fallo;
    return Fallo(fallo.texto_corto() + "; la versión anterior no se pudo devolver entera (" +
                     deshecho.fallo().texto_completo() + ")",
                 *fallo.causa());
}

// New files go first, so that each old one finds its place free. What cannot be put back
// stays named in the journal for the next run to finish.
Resultado<> Preparado::Estado::deshacer() {
    pausa_de_prueba("deshacer");
    for (Pendiente& p : pendientes) {
        if (!p.colocado) continue;
        if (auto quitado = quitar_nuevo(p, p.destino); !quitado) {
            fase_ = Fase::AMedias;
            return fallo_movimiento("no se pudo quitar el nuevo", p, std::move(quitado).fallo());
        }
        p.colocado = false;
    }
    for (Pendiente& p : pendientes) {
        if (!p.apartado) continue;
        if (auto devuelto = mover_reintentando(p.viejo, p.destino); !devuelto) {
            fase_ = Fase::AMedias;
            return fallo_movimiento("no se pudo devolver a su sitio", p, std::move(devuelto).fallo());
        }
        p.apartado = false;
    }
    // The old version whole again: its journal may go once that is on disk.
    const std::string visible = unir(carpeta, NOMBRE_DIARIO);
    if (auto asentado = asentar_carpeta(base, diario()); !asentado) {
        bitacora("Aviso: no se pudo asegurar en el disco la versión anterior en " + carpeta + ": " +
                 asentado.fallo().texto_completo() + "; su diario " + visible +
                 " se conserva para la próxima instalación");
    } else if (auto borrado = borrar_reintentando(diario()); !borrado) {
        bitacora("Aviso: no se pudo borrar el diario " + visible + ": " + borrado.fallo().texto_completo() +
                 "; la próxima instalación o desinstalación lo quitará");
    }
    quitar_nuevos();
    return {};
}

// The update stands once its files are in and its key is written. Set-aside files go only
// once the swap is on disk, and the journal, which names them, goes last: what cannot go
// is said, and stays named for the next run.
void Preparado::Estado::confirmar() {
    pausa_de_prueba("confirmar");
    fase_ = Fase::Cerrado;
    if (pendientes.empty()) return;
    const std::string visible = unir(carpeta, NOMBRE_DIARIO);
    const std::string despues = "; la próxima instalación o desinstalación los quitará";
    if (auto asentado = asentar_carpeta(base, diario()); !asentado) {
        bitacora("Aviso: no se pudo asegurar en el disco la actualización en " + carpeta + ": " +
                 asentado.fallo().texto_completo() + "; se conservan el diario " + visible +
                 " y los archivos apartados" + despues);
        return;
    }
    bool quedan = false;
    for (const Pendiente& p : pendientes) {
        if (!p.apartado) continue;
        auto borrado =
            p.movimiento.vieja == Clase::Carpeta ? quitar_carpeta_vacia(p.viejo) : borrar_reintentando(p.viejo);
        if (!borrado) {
            bitacora("Aviso: no se pudo borrar " + win::estrecho(p.viejo) + " (el anterior de " +
                     p.movimiento.relativa + "): " + borrado.fallo().texto_completo());
            quedan = true;
        }
        pausa_de_prueba("borrado");
    }
    if (quedan) {
        bitacora("Aviso: se conservan el diario " + visible + " y los archivos apartados que quedan" + despues);
        return;
    }
    if (auto borrado = borrar_reintentando(diario()); !borrado) {
        bitacora("Aviso: no se pudo borrar el diario " + visible + ": " + borrado.fallo().texto_completo() +
                 "; la próxima instalación o desinstalación lo quitará");
    }
    quitar_sobrantes();
}

// Once the previous version's files are gone: its folders that this version lacks, as far
// as they are empty. One that holds anything (what the application wrote), or a link, stays.
void Preparado::Estado::quitar_sobrantes() const {
    for (const std::wstring& ruta : sobrantes) {
        if (!win::es_carpeta(ruta) || win::es_enlace_listado(ruta)) continue;
        if (auto quitada = quitar_carpeta_reintentando(ruta);
            !quitada && quitada.fallo().codigo() != ERROR_DIR_NOT_EMPTY) {
            bitacora("Aviso: no se pudo quitar la carpeta vacía " + win::estrecho(ruta) + ": " +
                     quitada.fallo().texto_completo());
        }
    }
}

// Nothing is decided on a journal that could not be read: a scanner or a read error says
// nothing of the swap, and the set-aside files may be the only copies of the old version.
Resultado<> reparar_carpeta(std::string_view carpeta) {
    if (!existe(carpeta)) return {};
    auto canonica = base_de(carpeta);
    if (!canonica) return Fallo("no se pudo abrir " + std::string(carpeta), std::move(canonica).fallo());
    const std::wstring& base = canonica.valor().ruta;
    const std::wstring diario = ruta_del_diario(base);
    const std::string visible = unir(carpeta, NOMBRE_DIARIO);
    const std::string intacta = "; la carpeta queda como está";
    auto texto = leer_archivo_entero(diario);
    if (!texto) {
        return Fallo("no se pudo leer el diario " + visible + " de una actualización interrumpida" + intacta,
                     std::move(texto).fallo());
    }
    if (texto.valor()) {
        const LecturaDiario lectura = leer_diario(*texto.valor());
        if (lectura.estado == EstadoDiario::Danado) {
            return Fallo("el diario " + visible + " de una actualización interrumpida está dañado" + intacta);
        }
        if (lectura.estado == EstadoDiario::Entero) {
            if (auto hecho = rehacer(base, carpeta, lectura.movimientos, diario); !hecho) return hecho;
        } else {
            bitacora("Se descartó el diario cortado " + visible +
                     ": la actualización interrumpida no había movido ningún archivo.");
        }
        if (auto borrado = borrar_reintentando(diario); !borrado) {
            return Fallo("no se pudo borrar el diario " + visible, std::move(borrado).fallo());
        }
    }
    std::uint64_t borrados = 0;
    borrar_nuevos_sueltos(base, borrados);
    if (borrados > 0) {
        bitacora("Se borraron " + std::to_string(borrados) + " archivo(s) temporales de una instalación interrumpida.");
    }
    return {};
}

bool tiene_diario(std::string_view carpeta) { return existe(unir(carpeta, NOMBRE_DIARIO)); }

Preparado::Preparado(std::unique_ptr<Estado> estado) noexcept : estado_(std::move(estado)) {}
Preparado::Preparado(Preparado&&) noexcept = default;
Preparado& Preparado::operator=(Preparado&&) noexcept = default;
Preparado::~Preparado() = default;

std::uint64_t Preparado::entradas() const noexcept { return estado_->entradas; }
std::size_t Preparado::por_cambiar() const noexcept {
    return estado_->pendientes.size() - (estado_->con_registro ? 1 : 0);
}

std::vector<std::string> Preparado::quitados() const {
    std::vector<std::string> nombres;
    for (const Pendiente& p : estado_->pendientes) {
        if (p.movimiento.es_quitado()) nombres.push_back(p.movimiento.relativa);
    }
    return nombres;
}

Resultado<> Preparado::cambiar(const Cuenta& cuenta) {
    if (auto hecho = estado_->cambiar(cuenta); !hecho)
        return Fallo(no_copiados(estado_->carpeta), std::move(hecho).fallo());
    return {};
}

Resultado<> Preparado::deshacer() {
    if (auto hecho = estado_->deshacer(); !hecho) {
        return Fallo("no se pudo volver a la versión anterior en " + estado_->carpeta, std::move(hecho).fallo());
    }
    return {};
}

void Preparado::confirmar() { estado_->confirmar(); }
bool Preparado::a_medias() const noexcept { return estado_->a_medias(); }

}  // namespace tendora

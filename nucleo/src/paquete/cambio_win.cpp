#include "paquete/cambio_win.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "bitacora/bitacora.hpp"
#include "reintento/reintento_win.hpp"
#include "win/arbol.hpp"
#include "rutas/ruta.hpp"
#include "rutas/sistema.hpp"
#include "win/archivo.hpp"
#include "win/listado.hpp"
#include "win/recurso.hpp"
#include "win/texto_win.hpp"
#include "zip/zip.hpp"

namespace tendora {
namespace {

constexpr std::string_view PREFIJO = ".tendora-";
constexpr std::string_view SUFIJO_NUEVO = ".nuevo";
constexpr std::string_view SUFIJO_VIEJO = ".viejo";
constexpr std::string_view NOMBRE_DIARIO = ".tendora-diario";

std::wstring nombre_propio(std::size_t indice, std::string_view sufijo) {
    return win::ancho(std::string(PREFIJO) + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(indice) +
                      std::string(sufijo));
}

// A read-only file cannot be deleted: the attribute goes first.
bool borrar(const std::wstring& ruta) {
    SetFileAttributesW(ruta.c_str(), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileW(ruta.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

std::wstring en_su_carpeta(const std::wstring& destino, std::string_view nombre) {
    return destino.substr(0, destino.find_last_of(L'\\') + 1) + win::ancho(nombre);
}

Fallo fallo_movimiento(const char* que, const Pendiente& p, Fallo causa) {
    return Fallo(std::string(que) + " " + p.movimiento.relativa, std::move(causa));
}

// Written whole and flushed before anything moves: a journal that reads back names a swap
// that may have begun.
Resultado<> escribir_diario(const std::wstring& ruta, const std::vector<Pendiente>& pendientes) {
    std::vector<Movimiento> movimientos;
    for (const Pendiente& p : pendientes) movimientos.push_back(p.movimiento);
    const std::string texto = escribir_diario(movimientos);
    win::ArchivoAbierto h(
        CreateFileW(ruta.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) {
        Fallo causa = ultimo_fallo_sistema();
        return Fallo("no se pudo escribir el diario de la actualización", std::move(causa));
    }
    DWORD escritos = 0;
    std::optional<Fallo> causa;
    if (!WriteFile(h.get(), texto.data(), static_cast<DWORD>(texto.size()), &escritos, nullptr)) {
        causa = ultimo_fallo_sistema();
    } else if (escritos != texto.size()) {
        causa = fallo_sistema(ERROR_DISK_FULL);  // a short write without an error: no room for the rest
    } else if (!FlushFileBuffers(h.get())) {
        causa = ultimo_fallo_sistema();
    }
    if (!causa) return {};
    h = {};
    DeleteFileW(ruta.c_str());
    return Fallo("no se pudo escribir el diario de la actualización", std::move(*causa));
}

// An open file from where it stands to its end or to a read that fails, block by block.
template <class Cada>
void leer_por_bloques(HANDLE h, Cada&& cada) {
    std::array<std::uint8_t, 65536> bloque;
    DWORD leidos = 0;
    while (ReadFile(h, bloque.data(), static_cast<DWORD>(bloque.size()), &leidos, nullptr) && leidos > 0) {
        cada(std::span<const std::uint8_t>(bloque.data(), leidos));
    }
}

std::optional<std::string> leer_texto(const std::wstring& ruta) {
    win::ArchivoAbierto h(CreateFileW(ruta.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return std::nullopt;
    std::string texto;
    leer_por_bloques(h.get(), [&](std::span<const std::uint8_t> b) { texto.append(b.begin(), b.end()); });
    return texto;
}

// Where one file of a cut-off swap stands.
struct Situacion {
    std::wstring destino, nuevo, viejo;
    bool nuevo_aparte;    // the new file, whole, still under its temporary name
    bool nuevo_en_sitio;  // the new file, whole, in its place
    bool viejo_aparte;    // the old file under its set-aside name
};

Situacion examinar(const std::wstring& base, const Movimiento& m) {
    Situacion e;
    e.destino = base + L"\\" + win::ancho(m.relativa);
    e.nuevo = en_su_carpeta(e.destino, m.nuevo);
    e.viejo = m.viejo ? en_su_carpeta(e.destino, *m.viejo) : std::wstring();
    e.nuevo_aparte = tiene_contenido(e.nuevo, m.tamano, m.crc32);
    e.nuevo_en_sitio = !win::es_archivo(e.nuevo) && tiene_contenido(e.destino, m.tamano, m.crc32);
    e.viejo_aparte = m.viejo && win::es_archivo(e.viejo);
    return e;
}

Resultado<> completar(const std::vector<Situacion>& estados) {
    for (const Situacion& e : estados) {
        if (e.nuevo_en_sitio) continue;
        // An old file not yet set aside goes aside now; the leftovers' sweep removes it.
        const std::wstring aparte = e.viejo.empty() || e.viejo_aparte ? e.nuevo + L".viejo" : e.viejo;
        if (win::es_archivo(e.destino) && !MoveFileExW(e.destino.c_str(), aparte.c_str(), 0)) {
            return ultimo_fallo_sistema();
        }
        if (!MoveFileExW(e.nuevo.c_str(), e.destino.c_str(), 0)) return ultimo_fallo_sistema();
    }
    return {};
}

Resultado<> volver_atras(const std::vector<Situacion>& estados) {
    for (const Situacion& e : estados) {
        if (e.nuevo_en_sitio || (e.viejo_aparte && win::es_archivo(e.destino))) {
            if (!borrar(e.destino)) return ultimo_fallo_sistema();
        }
        if (e.viejo_aparte && !MoveFileExW(e.viejo.c_str(), e.destino.c_str(), 0)) return ultimo_fallo_sistema();
    }
    return {};
}

// Completes the swap when every new file is whole, else puts every old one back.
Resultado<> rehacer(const std::wstring& base, std::string_view carpeta, const std::vector<Movimiento>& movimientos) {
    std::vector<Situacion> estados;
    for (const Movimiento& m : movimientos) estados.push_back(examinar(base, m));
    const bool nuevos_enteros = std::all_of(estados.begin(), estados.end(),
                                            [](const Situacion& e) { return e.nuevo_aparte || e.nuevo_en_sitio; });
    bool viejos_enteros = true;
    for (std::size_t i = 0; i < movimientos.size(); ++i) {
        const Situacion& e = estados[i];
        viejos_enteros = viejos_enteros &&
                         (!movimientos[i].viejo || e.viejo_aparte || (win::es_archivo(e.destino) && !e.nuevo_en_sitio));
    }
    const std::string donde(carpeta);
    if (nuevos_enteros) {
        if (auto hecho = completar(estados); !hecho) {
            return Fallo("no se pudo completar la actualización interrumpida en " + donde, std::move(hecho).fallo());
        }
        bitacora("Se completó la actualización interrumpida en " + donde + ".");
    } else if (viejos_enteros) {
        if (auto hecho = volver_atras(estados); !hecho) {
            return Fallo("no se pudo deshacer la actualización interrumpida en " + donde, std::move(hecho).fallo());
        }
        bitacora("Se deshizo la actualización interrumpida en " + donde + ": queda la versión anterior.");
    } else {
        bitacora("Aviso: la actualización interrumpida en " + donde +
                 " no se pudo completar ni deshacer: faltan archivos suyos");
    }
    return {};
}

// Every name of ours below the folder, links not followed.
void borrar_restos(const std::wstring& carpeta, std::uint64_t& borrados) {
    (void)win::recorrer_arbol(carpeta, win::Orden::Previo, [&](const win::EntradaArbol& e) {
        const std::wstring_view nombre = std::wstring_view(e.relativa).substr(e.relativa.find_last_of(L'\\') + 1);
        if ((e.atributos & FILE_ATTRIBUTE_DIRECTORY) == 0 && es_nombre_temporal(win::estrecho(nombre)) &&
            borrar(e.ruta)) {
            ++borrados;
        }
        return true;
    });
}

std::wstring ruta_del_diario(const std::wstring& base) { return base + L"\\" + win::ancho(NOMBRE_DIARIO); }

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
Resultado<std::wstring> ruta_final(HANDLE h, std::wstring_view unidad, DWORD volumen) {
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

std::wstring_view sin_separador_final(std::wstring_view ruta) {
    while (ruta.size() > 1 && (ruta.back() == L'\\' || ruta.back() == L'/')) ruta.remove_suffix(1);
    return ruta;
}

Resultado<Base> base_de(std::string_view carpeta) {
    const std::wstring extendida = win::ruta_extendida(win::ancho(carpeta));
    auto h = win::abrir_para_consultar(extendida);
    if (!h) return ultimo_fallo_sistema();
    const auto volumen = volumen_de(h.get());
    if (!volumen) return ultimo_fallo_sistema();
    auto final = ruta_final(h.get(), std::wstring_view(extendida).substr(0, 6), *volumen);
    if (!final) return std::move(final).fallo();
    return Base{std::wstring(sin_separador_final(final.valor())), *volumen};
}

std::wstring nombre_nuevo(std::size_t indice) { return nombre_propio(indice, SUFIJO_NUEVO); }
std::wstring nombre_viejo(std::size_t indice) { return nombre_propio(indice, SUFIJO_VIEJO); }

bool tiene_contenido(const std::wstring& ruta, std::uint64_t tamano, std::uint32_t crc32) {
    win::ArchivoAbierto h(CreateFileW(ruta.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    LARGE_INTEGER actual{};
    if (!h || !GetFileSizeEx(h.get(), &actual) || static_cast<std::uint64_t>(actual.QuadPart) != tamano) return false;
    std::uint32_t crc = 0;
    std::uint64_t leidos = 0;
    leer_por_bloques(h.get(), [&](std::span<const std::uint8_t> b) {
        crc = zip::crc32(crc, b);
        leidos += b.size();
    });
    return leidos == tamano && crc == crc32;
}

Preparado::Estado::~Estado() {
    if (fase_ == Fase::Cambiado) (void)deshacer();
    if (fase_ != Fase::Preparado) return;
    for (const Pendiente& p : pendientes) DeleteFileW(p.nuevo.c_str());
    for (auto c = creadas.rbegin(); c != creadas.rend(); ++c) RemoveDirectoryW(c->c_str());
}

std::wstring Preparado::Estado::diario() const { return ruta_del_diario(base); }

Resultado<> Preparado::Estado::cambiar() {
    if (pendientes.empty()) return {};  // nothing differs: no journal, nothing moves
    if (auto escrito = escribir_diario(diario(), pendientes); !escrito) return escrito;
    fase_ = Fase::Cambiado;
    pausa_de_prueba("diario");
    for (Pendiente& p : pendientes) {
        if (p.viejo.empty()) continue;
        // A copy of the application closed just before may still hold its files a moment:
        // the system releases a terminated image's files shortly after the process is gone.
        if (auto movido = mover_reintentando(p.destino, p.viejo); !movido) {
            return volver_tras(fallo_movimiento("no se pudo reemplazar", p, std::move(movido).fallo()));
        }
        p.apartado = true;
        pausa_de_prueba("apartado");
    }
    pausa_de_prueba("apartados");
    for (Pendiente& p : pendientes) {
        if (auto movido = mover_reintentando(p.nuevo, p.destino); !movido) {
            return volver_tras(fallo_movimiento("no se pudo reemplazar", p, std::move(movido).fallo()));
        }
        p.colocado = true;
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
    for (Pendiente& p : pendientes) {
        if (!p.colocado) continue;
        if (auto quitado = borrar_reintentando(p.destino); !quitado) {
            return fallo_movimiento("no se pudo quitar el nuevo", p, std::move(quitado).fallo());
        }
        p.colocado = false;
    }
    for (Pendiente& p : pendientes) {
        if (!p.apartado) continue;
        if (auto devuelto = mover_reintentando(p.viejo, p.destino); !devuelto) {
            return fallo_movimiento("no se pudo devolver a su sitio", p, std::move(devuelto).fallo());
        }
        p.apartado = false;
    }
    DeleteFileW(diario().c_str());
    fase_ = Fase::Preparado;  // the temporary files and the folders made go with the rest
    return {};
}

void Preparado::Estado::confirmar() {
    pausa_de_prueba("confirmar");
    for (const Pendiente& p : pendientes) {
        if (!p.apartado) continue;
        // One that will not go is a leftover of ours: the next run removes it.
        borrar(p.viejo);
        pausa_de_prueba("borrado");
    }
    DeleteFileW(diario().c_str());
    fase_ = Fase::Cerrado;
}

Resultado<> reparar_carpeta(std::string_view carpeta) {
    if (!existe(carpeta)) return {};
    auto canonica = base_de(carpeta);
    if (!canonica) return Fallo("no se pudo abrir " + std::string(carpeta), std::move(canonica).fallo());
    const std::wstring& base = canonica.valor().ruta;
    const std::wstring diario = ruta_del_diario(base);
    if (auto texto = leer_texto(diario)) {
        // One that does not read whole was cut off while it was written, before anything moved.
        if (auto movimientos = leer_diario(*texto)) {
            if (auto hecho = rehacer(base, carpeta, *movimientos); !hecho) return hecho;
        }
        DeleteFileW(diario.c_str());
    }
    std::uint64_t borrados = 0;
    borrar_restos(base, borrados);
    if (borrados > 0) {
        bitacora("Se borraron " + std::to_string(borrados) + " archivo(s) temporales de una instalación interrumpida.");
    }
    return {};
}

bool tiene_diario(std::string_view carpeta) { return existe(unir(carpeta, NOMBRE_DIARIO)); }

bool es_nombre_temporal(std::string_view nombre) {
    if (nombre == NOMBRE_DIARIO) return true;
    if (!nombre.starts_with(PREFIJO)) return false;
    nombre.remove_prefix(PREFIJO.size());
    const std::size_t largo = nombre.size();
    // Completing a cut-off swap sets an old file aside under a temporary name and ".viejo".
    if (nombre.ends_with(SUFIJO_VIEJO)) nombre.remove_suffix(SUFIJO_VIEJO.size());
    if (nombre.ends_with(SUFIJO_NUEVO)) nombre.remove_suffix(SUFIJO_NUEVO.size());
    return nombre.size() < largo && !nombre.empty() &&
           std::all_of(nombre.begin(), nombre.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
}

void pausa_de_prueba(std::string_view paso) {
    static const std::optional<std::string> pedida = leer_variable("TENDORA_PAUSA_PRUEBA");
    if (!pedida) return;
    const std::size_t barra = pedida->find('|');
    if (barra == std::string::npos || std::string_view(*pedida).substr(0, barra) != paso) return;
    win::ArchivoAbierto(CreateFileW(win::ancho(pedida->substr(barra + 1)).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    Sleep(INFINITE);
}

}  // namespace tendora

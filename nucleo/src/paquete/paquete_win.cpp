#include "paquete/paquete.hpp"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "rutas/ruta.hpp"
#include "rutas/sistema.hpp"
#include "win/archivo.hpp"
#include "win/recurso.hpp"
#include "win/recursos.hpp"
#include "win/texto_win.hpp"
#include "zip/nombre.hpp"
#include "zip/zip.hpp"

namespace tendora {
namespace {

constexpr DWORD ATRIBUTOS_QUE_IMPIDEN = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
constexpr std::string_view PREFIJO_TEMPORAL = ".tendora-";
constexpr std::string_view SUFIJO_TEMPORAL = ".nuevo";

std::optional<DWORD> volumen_de(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return std::nullopt;
    return info.dwVolumeSerialNumber;
}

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

bool es_carpeta(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::wstring_view sin_separador_final(std::wstring_view ruta) {
    while (ruta.size() > 1 && (ruta.back() == L'\\' || ruta.back() == L'/')) ruta.remove_suffix(1);
    return ruta;
}

// Unique to this run, short whatever the entry's name, so it never makes a path longer
// than the entry's own.
std::wstring nombre_temporal(std::size_t indice) {
    return win::ancho(std::string(PREFIJO_TEMPORAL) + std::to_string(GetCurrentProcessId()) + "-" +
                      std::to_string(indice) + std::string(SUFIJO_TEMPORAL));
}

Fallo fallo_entrada(const zip::Entrada& e, const std::string& porque) {
    return Fallo("la entrada " + zip::nombre_visible(e.nombre) + " " + porque);
}

// An entry decoded whole under its temporary name, waiting to be moved to its place.
struct Decodificada {
    std::wstring temporal;
    std::wstring destino;
    const zip::Entrada* entrada;
};

// The unpacking of one archive below one canonical folder, in two passes: every entry is
// decoded beside its place, then all are moved over the old files. What was not moved
// when the unpacking ends is deleted, and after a failure so are the folders it made.
class Desempaque {
public:
    Desempaque(std::wstring base, DWORD volumen)
        : base_(std::move(base)), base_utf8_(win::estrecho(base_)), volumen_(volumen) {}
    Desempaque(const Desempaque&) = delete;
    Desempaque& operator=(const Desempaque&) = delete;
    ~Desempaque() {
        for (std::size_t i = colocadas_; i < decodificadas_.size(); ++i)
            DeleteFileW(decodificadas_[i].temporal.c_str());
        if (terminado_) return;
        for (auto c = creadas_.rbegin(); c != creadas_.rend(); ++c) RemoveDirectoryW(c->c_str());
    }

    Resultado<> decodificar(const zip::Archivo& archivo, const zip::Entrada& e, const zip::RutaEntrada& destino) {
        const auto& componentes = destino.componentes;
        const std::size_t carpetas = destino.carpeta ? componentes.size() : componentes.size() - 1;
        std::wstring ruta = base_;
        for (std::size_t i = 0; i < carpetas; ++i) {
            ruta += L'\\' + win::ancho(componentes[i]);
            if (auto hecha = carpeta_dentro(ruta, e); !hecha) return hecha;
        }
        if (destino.carpeta) return {};
        const std::wstring carpeta = ruta;
        ruta += L'\\' + win::ancho(componentes.back());
        if (auto dentro = existente_dentro(ruta, e); !dentro) return dentro;
        decodificadas_.push_back({carpeta + L'\\' + nombre_temporal(decodificadas_.size()), ruta, &e});
        return escribir(archivo, decodificadas_.back());
    }

    Resultado<> colocar_todas() {
        for (; colocadas_ < decodificadas_.size(); ++colocadas_) {
            if (auto puesta = colocar(decodificadas_[colocadas_]); !puesta) return puesta;
        }
        terminado_ = true;
        return {};
    }

private:
    // An existing entry on the way may be a link: it must lead back inside the folder.
    Resultado<> comprobar_destino(HANDLE h, const zip::Entrada& e) const {
        auto destino = ruta_final(h, std::wstring_view(base_).substr(0, 6), volumen_);
        if (!destino) return std::move(destino).fallo();
        if (!ruta_empieza_con(win::estrecho(destino.valor()), base_utf8_)) {
            return fallo_entrada(e,
                                 "pasa por un enlace que sale de la carpeta (" + win::estrecho(destino.valor()) + ")");
        }
        return {};
    }

    // Whatever the listing shows at `ruta` must lead inside; a link that leads nowhere
    // would be followed by a later write to wherever it comes to point.
    Resultado<> existente_dentro(const std::wstring& ruta, const zip::Entrada& e) const {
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

    Resultado<> carpeta_dentro(const std::wstring& ruta, const zip::Entrada& e) {
        if (auto dentro = existente_dentro(ruta, e); !dentro) return dentro;
        if (auto h = win::abrir_para_consultar(ruta)) {
            if (!es_carpeta(h.get())) return fallo_sistema(ERROR_DIRECTORY);
            return {};
        }
        if (!CreateDirectoryW(ruta.c_str(), nullptr)) return ultimo_fallo_sistema();
        creadas_.push_back(ruta);
        return {};
    }

    static Resultado<> escribir(const zip::Archivo& archivo, const Decodificada& d) {
        const std::string nombre = zip::nombre_visible(d.entrada->nombre);
        // CREATE_NEW: the temporary name is never something that was there, a link included.
        win::ArchivoAbierto salida(
            CreateFileW(d.temporal.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!salida) {
            Fallo causa = ultimo_fallo_sistema();
            return Fallo("no se pudo escribir " + nombre, std::move(causa));
        }
        return zip::extraer(archivo, *d.entrada, [&](std::span<const std::uint8_t> bloque) -> Resultado<> {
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

    // Read-only, hidden and system files are replaced too; the new file has none of
    // those attributes. If the move fails, the old file gets its attributes back.
    static Resultado<> colocar(const Decodificada& d) {
        const std::string nombre = zip::nombre_visible(d.entrada->nombre);
        const DWORD atributos = GetFileAttributesW(d.destino.c_str());
        const bool impiden = atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                             (atributos & ATRIBUTOS_QUE_IMPIDEN) != 0;
        if (impiden && !SetFileAttributesW(d.destino.c_str(), atributos & ~ATRIBUTOS_QUE_IMPIDEN)) {
            Fallo causa = ultimo_fallo_sistema();
            return Fallo("no se pudo escribir " + nombre, std::move(causa));
        }
        if (!MoveFileExW(d.temporal.c_str(), d.destino.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            const DWORD error = GetLastError();
            if (impiden) SetFileAttributesW(d.destino.c_str(), atributos);
            return Fallo("no se pudo escribir " + nombre, fallo_sistema(error));
        }
        return {};
    }

    std::wstring base_;
    std::string base_utf8_;
    DWORD volumen_;
    std::vector<std::wstring> creadas_;  // folders made, in order
    std::vector<Decodificada> decodificadas_;
    std::size_t colocadas_ = 0;
    bool terminado_ = false;
};

// The folder again (it may have gone meanwhile), in its canonical \\?\ form, and its volume.
struct Base {
    std::wstring ruta;
    DWORD volumen;
};

Resultado<Base> base_canonica(std::string_view carpeta) {
    if (auto creada = crear_carpetas(carpeta); !creada) return std::move(creada).fallo();
    const std::wstring extendida = win::ruta_extendida(win::ancho(carpeta));
    auto h = win::abrir_para_consultar(extendida);
    if (!h) return ultimo_fallo_sistema();
    const auto volumen = volumen_de(h.get());
    if (!volumen) return ultimo_fallo_sistema();
    auto final = ruta_final(h.get(), std::wstring_view(extendida).substr(0, 6), *volumen);
    if (!final) return std::move(final).fallo();
    return Base{std::wstring(sin_separador_final(final.valor())), *volumen};
}

Fallo corrupto(Fallo causa) { return Fallo("el paquete interno del instalador está corrupto", std::move(causa)); }

std::string no_copiados(std::string_view carpeta) {
    return "no se pudieron copiar los archivos a " + std::string(carpeta);
}

std::vector<std::string> nombres_de(const zip::Archivo& archivo) {
    std::vector<std::string> nombres;
    nombres.reserve(archivo.entradas.size());
    for (const zip::Entrada& e : archivo.entradas) nombres.push_back(e.nombre);
    return nombres;
}

}  // namespace

std::span<const std::uint8_t> paquete_interno() noexcept { return win::recurso_propio(L"PAQUETE"); }

std::span<const std::uint8_t> huella_interna() noexcept { return win::recurso_propio(L"PAQUETE_SHA256"); }

Resultado<Sha256> calcular_sha256(std::span<const std::uint8_t> datos) {
    const auto fallo_cng = [](NTSTATUS estado) {
        return Fallo("el sistema no pudo calcular la huella SHA-256", fallo_com(estado));
    };
    win::Algoritmo algoritmo;
    if (NTSTATUS s = BCryptOpenAlgorithmProvider(algoritmo.receptor(), BCRYPT_SHA256_ALGORITHM, nullptr, 0); s != 0) {
        return fallo_cng(s);
    }
    win::Resumen resumen;
    if (NTSTATUS s = BCryptCreateHash(algoritmo.get(), resumen.receptor(), nullptr, 0, nullptr, 0, 0); s != 0) {
        return fallo_cng(s);
    }
    // BCryptHashData takes 32-bit lengths.
    constexpr std::size_t TROZO = std::size_t{1} << 30;
    for (std::size_t hecho = 0; hecho < datos.size(); hecho += TROZO) {
        const auto trozo = datos.subspan(hecho, std::min(TROZO, datos.size() - hecho));
        if (NTSTATUS s =
                BCryptHashData(resumen.get(), const_cast<PUCHAR>(trozo.data()), static_cast<ULONG>(trozo.size()), 0);
            s != 0) {
            return fallo_cng(s);
        }
    }
    Sha256 huella{};
    if (NTSTATUS s = BCryptFinishHash(resumen.get(), huella.data(), static_cast<ULONG>(huella.size()), 0); s != 0) {
        return fallo_cng(s);
    }
    return huella;
}

Resultado<> comprobar_paquete(std::string_view carpeta) {
    return comprobar_bloque(paquete_interno(), huella_interna(), carpeta);
}

Resultado<> comprobar_bloque(std::span<const std::uint8_t> bloque, std::span<const std::uint8_t> huella,
                             std::string_view carpeta) {
    auto calculada = calcular_sha256(bloque);
    if (!calculada) return corrupto(std::move(calculada).fallo());
    if (huella.size() != calculada.valor().size() ||
        !std::equal(huella.begin(), huella.end(), calculada.valor().begin())) {
        return corrupto(Fallo("su huella SHA-256 no es la que se registró al construir el instalador", Origen::Zip));
    }
    auto archivo = zip::abrir(bloque);
    if (!archivo) return corrupto(std::move(archivo).fallo());
    if (auto juicio = zip::juzgar_nombres(nombres_de(archivo.valor())); !juicio) {
        return Fallo(no_copiados(carpeta), std::move(juicio).fallo());
    }
    return {};
}

Resultado<std::uint64_t> extraer_paquete(std::string_view carpeta) {
    return extraer_bloque(paquete_interno(), carpeta);
}

Resultado<std::uint64_t> extraer_bloque(std::span<const std::uint8_t> bloque, std::string_view carpeta) {
    const std::string texto(carpeta);
    if (auto creada = crear_carpetas(carpeta); !creada) {
        return Fallo("no se pudo crear " + texto, std::move(creada).fallo());
    }
    auto archivo = zip::abrir(bloque);
    if (!archivo) return corrupto(std::move(archivo).fallo());
    const auto& entradas = archivo.valor().entradas;
    if (entradas.empty()) {
        return Fallo(
            "el paquete interno está vacío. Falta llenar payload/ — construye el instalador con "
            "scripts/empaquetar [CARPETA], que empaqueta la carpeta; cmake --build por sí solo no la llena");
    }
    auto rutas = zip::juzgar_nombres(nombres_de(archivo.valor()));
    if (!rutas) return Fallo(no_copiados(carpeta), std::move(rutas).fallo());
    auto base = base_canonica(carpeta);
    if (!base) return Fallo(no_copiados(carpeta), std::move(base).fallo());
    Desempaque desempaque(std::move(base.valor().ruta), base.valor().volumen);
    for (std::size_t i = 0; i < entradas.size(); ++i) {
        if (auto hecha = desempaque.decodificar(archivo.valor(), entradas[i], rutas.valor()[i]); !hecha) {
            return Fallo(no_copiados(carpeta), std::move(hecha).fallo());
        }
    }
    if (auto puestas = desempaque.colocar_todas(); !puestas)
        return Fallo(no_copiados(carpeta), std::move(puestas).fallo());
    return static_cast<std::uint64_t>(entradas.size());
}

bool es_nombre_temporal(std::string_view nombre) {
    if (!nombre.starts_with(PREFIJO_TEMPORAL) || !nombre.ends_with(SUFIJO_TEMPORAL)) return false;
    const auto medio =
        nombre.substr(PREFIJO_TEMPORAL.size(), nombre.size() - PREFIJO_TEMPORAL.size() - SUFIJO_TEMPORAL.size());
    return !medio.empty() &&
           std::all_of(medio.begin(), medio.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
}

}  // namespace tendora

#include "paquete/paquete.hpp"

#include <windows.h>

#include <optional>
#include <string>

#include "rutas/ruta.hpp"
#include "rutas/rutas.hpp"
#include "win/archivo.hpp"
#include "win/recurso.hpp"
#include "win/texto_win.hpp"
#include "zip/nombre.hpp"
#include "zip/zip.hpp"

namespace tendora {
namespace {

std::optional<std::wstring> ruta_final(HANDLE h) {
    std::wstring ruta(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, ruta.data(), static_cast<DWORD>(ruta.size()), FILE_NAME_NORMALIZED);
    if (n >= ruta.size()) {
        ruta.resize(n);
        n = GetFinalPathNameByHandleW(h, ruta.data(), static_cast<DWORD>(ruta.size()), FILE_NAME_NORMALIZED);
    }
    if (n == 0 || n >= ruta.size()) return std::nullopt;
    ruta.resize(n);
    return ruta;
}

bool es_carpeta(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::wstring_view sin_separador_final(std::wstring_view ruta) {
    while (ruta.size() > 1 && (ruta.back() == L'\\' || ruta.back() == L'/')) ruta.remove_suffix(1);
    return ruta;
}

// The unpacking of one archive below one canonical folder.
class Desempaque {
public:
    explicit Desempaque(std::wstring base) : base_(std::move(base)), base_utf8_(win::estrecho(base_)) {}

    Resultado<> entrada(const zip::Archivo& archivo, const zip::Entrada& e) const {
        auto juicio = zip::juzgar_nombre(e.nombre);
        if (!juicio) return std::move(juicio).fallo();
        const auto& componentes = juicio.valor().componentes;
        const std::size_t carpetas = juicio.valor().carpeta ? componentes.size() : componentes.size() - 1;
        std::wstring ruta = base_;
        for (std::size_t i = 0; i < carpetas; ++i) {
            ruta += L'\\' + win::ancho(componentes[i]);
            if (auto hecha = carpeta_dentro(ruta, e); !hecha) return hecha;
        }
        if (juicio.valor().carpeta) return {};
        ruta += L'\\' + win::ancho(componentes.back());
        return archivo_dentro(archivo, e, ruta);
    }

private:
    // An existing entry on the way may be a link: it must lead back inside the folder.
    Resultado<> comprobar_destino(HANDLE h, const zip::Entrada& e) const {
        auto destino = ruta_final(h);
        if (!destino) return fallo_sistema(GetLastError());
        if (!ruta_empieza_con(win::estrecho(*destino), base_utf8_)) {
            return Fallo("la entrada " + zip::nombre_visible(e.nombre) + " pasa por un enlace que sale de la carpeta (" +
                         win::estrecho(*destino) + ")");
        }
        return {};
    }

    Resultado<> carpeta_dentro(const std::wstring& ruta, const zip::Entrada& e) const {
        if (auto h = win::abrir_para_consultar(ruta)) {
            if (auto dentro = comprobar_destino(h.get(), e); !dentro) return dentro;
            if (!es_carpeta(h.get())) return fallo_sistema(ERROR_DIRECTORY);
            return {};
        }
        if (CreateDirectoryW(ruta.c_str(), nullptr)) return {};
        return fallo_sistema(GetLastError());
    }

    Resultado<> archivo_dentro(const zip::Archivo& archivo, const zip::Entrada& e, const std::wstring& ruta) const {
        if (auto h = win::abrir_para_consultar(ruta)) {
            if (auto dentro = comprobar_destino(h.get(), e); !dentro) return dentro;
        }
        win::ManejadorArchivo salida(CreateFileW(ruta.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!salida) return Fallo("no se pudo escribir " + zip::nombre_visible(e.nombre), fallo_sistema(GetLastError()));
        return zip::extraer(archivo, e, [&](std::span<const std::uint8_t> bloque) -> Resultado<> {
            DWORD escritos = 0;
            if (!WriteFile(salida.get(), bloque.data(), static_cast<DWORD>(bloque.size()), &escritos, nullptr) ||
                escritos != bloque.size()) {
                return Fallo("no se pudo escribir " + zip::nombre_visible(e.nombre), fallo_sistema(GetLastError()));
            }
            return {};
        });
    }

    std::wstring base_;
    std::string base_utf8_;
};

// The folder again (it may have gone meanwhile), in its absolute, canonical form.
Resultado<std::wstring> base_canonica(std::string_view carpeta) {
    if (auto creada = crear_carpetas(carpeta); !creada) return std::move(creada).fallo();
    auto h = win::abrir_para_consultar(win::ancho(carpeta));
    if (!h) return fallo_sistema(GetLastError());
    auto final = ruta_final(h.get());
    if (!final) return fallo_sistema(GetLastError());
    return std::wstring(sin_separador_final(*final));
}

}  // namespace

std::span<const std::uint8_t> paquete_interno() noexcept {
    HRSRC recurso = FindResourceW(nullptr, L"PAQUETE", MAKEINTRESOURCEW(10));  // RT_RCDATA
    if (recurso == nullptr) return {};
    HGLOBAL cargado = LoadResource(nullptr, recurso);
    const void* datos = cargado != nullptr ? LockResource(cargado) : nullptr;
    if (datos == nullptr) return {};
    return {static_cast<const std::uint8_t*>(datos), SizeofResource(nullptr, recurso)};
}

Resultado<std::uint64_t> extraer_paquete(std::string_view carpeta) { return extraer_bloque(paquete_interno(), carpeta); }

Resultado<std::uint64_t> extraer_bloque(std::span<const std::uint8_t> bloque, std::string_view carpeta) {
    const std::string texto(carpeta);
    if (auto creada = crear_carpetas(carpeta); !creada) {
        return Fallo("no se pudo crear " + texto, std::move(creada).fallo());
    }
    auto archivo = zip::abrir(bloque);
    if (!archivo) return Fallo("el paquete interno del instalador está corrupto", std::move(archivo).fallo());
    if (archivo.valor().entradas.empty()) {
        return Fallo(
            "el paquete interno está vacío. Falta llenar payload/ — construye el instalador con "
            "scripts/empaquetar [CARPETA], que empaqueta la carpeta; cmake --build por sí solo no la llena");
    }
    const std::string no_copiados = "no se pudieron copiar los archivos a " + texto;
    auto base = base_canonica(carpeta);
    if (!base) return Fallo(no_copiados, std::move(base).fallo());
    const Desempaque desempaque(std::move(base).valor());
    for (const zip::Entrada& e : archivo.valor().entradas) {
        if (auto hecha = desempaque.entrada(archivo.valor(), e); !hecha) return Fallo(no_copiados, std::move(hecha).fallo());
    }
    return static_cast<std::uint64_t>(archivo.valor().entradas.size());
}

}  // namespace tendora

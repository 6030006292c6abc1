#include "paquete/paquete.hpp"

#include "paquete/cambio_win.hpp"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "reintento/traza.hpp"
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

// Files take whole clusters; the usual size is counted, and one more for the journal.
constexpr std::uint64_t GRUPO = 4096;

Fallo fallo_entrada(const zip::Entrada& e, const std::string& porque) {
    return Fallo("la entrada " + zip::nombre_visible(e.nombre) + " " + porque);
}

std::string relativa_de(const zip::RutaEntrada& ruta) {
    std::string texto;
    for (const std::string& c : ruta.componentes) texto += (texto.empty() ? "" : "\\") + c;
    return texto;
}

// An entry that is a file in one version and a folder in the other cannot be swapped: the
// folder may hold the application's own files, and the new files are decoded beside their
// place. Refused before anything of the installed version is touched.
Fallo cambia_de_clase(const std::string& relativa, const char* instalada, const char* nueva) {
    return Fallo(relativa + " es " + instalada + " en la versión instalada y " + nueva +
                 " en esta: desinstala la versión instalada y vuelve a instalar");
}

// The decoding of what differs below one canonical folder, into the update's state.
class Desempaque {
public:
    Desempaque(Preparado::Estado& estado, DWORD volumen)
        : estado_(estado), base_utf8_(win::estrecho(estado.base)), volumen_(volumen) {}

    Resultado<> decodificar(const zip::Archivo& archivo, const zip::Entrada& e, const zip::RutaEntrada& destino) {
        const auto& componentes = destino.componentes;
        const std::size_t carpetas = destino.carpeta ? componentes.size() : componentes.size() - 1;
        std::wstring ruta = estado_.base;
        for (std::size_t i = 0; i < carpetas; ++i) {
            ruta += L'\\' + win::ancho(componentes[i]);
            if (auto hecha = carpeta_dentro(ruta, e); !hecha) return hecha;
        }
        if (destino.carpeta) return {};
        const std::wstring carpeta = ruta;
        ruta += L'\\' + win::ancho(componentes.back());
        if (auto dentro = existente_dentro(ruta, e); !dentro) return dentro;
        const auto clase = win::clase_de(ruta);
        if (!clase) return clase.fallo();
        if (clase.valor() == win::Clase::Carpeta)
            return cambia_de_clase(relativa_de(destino), "una carpeta", "un archivo");
        const bool hay_viejo = clase.valor() == win::Clase::Archivo;
        const std::size_t indice = estado_.pendientes.size();
        Pendiente p;
        p.movimiento = {relativa_de(destino), win::estrecho(nombre_nuevo(indice)), std::nullopt, e.tamano, e.crc32};
        if (hay_viejo) p.movimiento.viejo = win::estrecho(nombre_viejo(indice));
        p.destino = ruta;
        p.nuevo = carpeta + L'\\' + nombre_nuevo(indice);
        p.viejo = hay_viejo ? carpeta + L'\\' + nombre_viejo(indice) : std::wstring();
        estado_.pendientes.push_back(std::move(p));
        Pendiente& escrito = estado_.pendientes.back();
        if (auto hecho = escribir(archivo, e, escrito.nuevo, escrito.escrito); !hecho) return hecho;
        traza::registrar(traza::Tipo::Escrito, escrito.nuevo, {}, e.tamano, e.crc32);
        return {};
    }

private:
    // An existing entry on the way may be a link: it must lead back inside the folder.
    Resultado<> comprobar_destino(HANDLE h, const zip::Entrada& e) const {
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
        const auto clase = win::clase_de(ruta);
        if (!clase) return clase.fallo();
        if (clase.valor() == win::Clase::Carpeta) return {};
        if (clase.valor() == win::Clase::Archivo) {
            return cambia_de_clase(win::estrecho(ruta.substr(estado_.base.size() + 1)), "un archivo", "una carpeta");
        }
        if (!CreateDirectoryW(ruta.c_str(), nullptr)) return ultimo_fallo_sistema();
        estado_.creadas.push_back(ruta);
        return {};
    }

    // The file stays open in `salida` until its data is on disk (Estado::asentar_nuevos).
    static Resultado<> escribir(const zip::Archivo& archivo, const zip::Entrada& e, const std::wstring& temporal,
                                win::ArchivoAbierto& salida) {
        const std::string nombre = zip::nombre_visible(e.nombre);
        // CREATE_NEW: the temporary name is never something that was there, a link included.
        salida.reponer(
            CreateFileW(temporal.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!salida) {
            Fallo causa = ultimo_fallo_sistema();
            return Fallo("no se pudo escribir " + nombre, std::move(causa));
        }
        return zip::extraer(archivo, e, [&](std::span<const std::uint8_t> bloque) -> Resultado<> {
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
    if (auto rapida = sha256_por_instrucciones(datos)) return *rapida;
    return sha256_del_sistema(datos);
}

Resultado<Sha256> sha256_del_sistema(std::span<const std::uint8_t> datos) {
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

Resultado<> comprobar_paquete(std::string_view carpeta) { return comprobar_bloque(paquete_interno(), carpeta); }

Resultado<> comprobar_bloque(std::span<const std::uint8_t> bloque, std::string_view carpeta) {
    auto archivo = zip::abrir(bloque);
    if (!archivo) return corrupto(std::move(archivo).fallo());
    if (auto juicio = zip::juzgar_nombres(nombres_de(archivo.valor())); !juicio) {
        return Fallo(no_copiados(carpeta), std::move(juicio).fallo());
    }
    return {};
}

Resultado<> comprobar_huella(std::span<const std::uint8_t> bloque, std::span<const std::uint8_t> huella) {
    auto calculada = calcular_sha256(bloque);
    if (!calculada) return corrupto(std::move(calculada).fallo());
    if (huella.size() != calculada.valor().size() ||
        !std::equal(huella.begin(), huella.end(), calculada.valor().begin())) {
        return corrupto(Fallo("su huella SHA-256 no es la que se registró al construir el instalador", Origen::Zip));
    }
    return {};
}

Preparado::Preparado(std::unique_ptr<Estado> estado) noexcept : estado_(std::move(estado)) {}
Preparado::Preparado(Preparado&&) noexcept = default;
Preparado& Preparado::operator=(Preparado&&) noexcept = default;
Preparado::~Preparado() = default;

std::uint64_t Preparado::entradas() const noexcept { return estado_->entradas; }
std::size_t Preparado::por_cambiar() const noexcept { return estado_->pendientes.size(); }

Resultado<> Preparado::cambiar() {
    if (auto hecho = estado_->cambiar(); !hecho) return Fallo(no_copiados(estado_->carpeta), std::move(hecho).fallo());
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

Resultado<Preparado> preparar_paquete(std::string_view carpeta) {
    return preparar_bloque(paquete_interno(), carpeta, huella_interna());
}

Resultado<Preparado> preparar_bloque(std::span<const std::uint8_t> bloque, std::string_view carpeta,
                                     std::optional<std::span<const std::uint8_t>> huella) {
    const std::string texto(carpeta);
    auto archivo = zip::abrir(bloque);
    if (!archivo) return corrupto(std::move(archivo).fallo());
    const auto& entradas = archivo.valor().entradas;
    if (entradas.empty()) {
        if (auto creada = crear_carpetas(carpeta); !creada) {
            return Fallo("no se pudo crear " + texto, std::move(creada).fallo());
        }
        return Fallo(
            "el paquete interno está vacío. Falta llenar payload/ — construye el instalador con "
            "scripts/empaquetar [CARPETA], que empaqueta la carpeta; cmake --build por sí solo no la llena");
    }
    auto rutas = zip::juzgar_nombres(nombres_de(archivo.valor()));
    if (!rutas) return Fallo(no_copiados(carpeta), std::move(rutas).fallo());

    // A file that already holds the entry's bytes stays as it is: it is neither decoded nor
    // replaced. Only reading it can tell; dates say nothing.
    const auto previa = base_de(carpeta);
    std::vector<bool> cambia(entradas.size(), false);
    std::uint64_t necesarios = GRUPO;
    for (std::size_t i = 0; i < entradas.size(); ++i) {
        const zip::Entrada& e = entradas[i];
        const std::wstring actual =
            previa ? previa.valor().ruta + L"\\" + win::ancho(relativa_de(rutas.valor()[i])) : std::wstring();
        if (rutas.valor()[i].carpeta) {
            cambia[i] = !previa || !win::es_carpeta(actual);
            continue;
        }
        cambia[i] = !previa || !tiene_contenido(actual, e.tamano, e.crc32);
        if (cambia[i]) necesarios += en_disco(e.tamano);
    }
    // Before anything is closed or written, also when nothing differs: an installer whose own
    // archive is not what was built says so rather than report an install.
    if (huella) {
        if (auto comprobada = comprobar_huella(bloque, *huella); !comprobada) return std::move(comprobada).fallo();
    }
    if (auto espacio = comprobar_espacio(carpeta, necesarios); !espacio) return std::move(espacio).fallo();

    if (auto creada = crear_carpetas(carpeta); !creada) {
        return Fallo("no se pudo crear " + texto, std::move(creada).fallo());
    }
    auto base = base_de(carpeta);
    if (!base) return Fallo(no_copiados(carpeta), std::move(base).fallo());
    auto estado = std::make_unique<Preparado::Estado>();
    estado->carpeta = texto;
    estado->base = base.valor().ruta;
    estado->entradas = entradas.size();
    Desempaque desempaque(*estado, base.valor().volumen);
    for (std::size_t i = 0; i < entradas.size(); ++i) {
        if (!cambia[i]) continue;
        if (auto hecha = desempaque.decodificar(archivo.valor(), entradas[i], rutas.valor()[i]); !hecha) {
            return Fallo(no_copiados(carpeta), std::move(hecha).fallo());
        }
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

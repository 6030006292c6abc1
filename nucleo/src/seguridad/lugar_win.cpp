#include "seguridad/lugar.hpp"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "rutas/ruta.hpp"
#include "rutas/sistema.hpp"
#include "win/archivo.hpp"
#include "win/bufer.hpp"
#include "win/texto_win.hpp"

namespace tendora {
namespace {

std::wstring sin_prefijo_largo(std::wstring ruta) {
    if (ruta.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + ruta.substr(8);
    if (ruta.starts_with(L"\\\\?\\")) return ruta.substr(4);
    return ruta;
}

// The longest part of the path that exists, in its long form, then the rest as written. Only
// a name with a '~' can be a generated short name (the others are their own short name, up to
// case), and the lookup lists each folder on the way: without one the path is its long form.
std::wstring con_nombres_largos(const std::wstring& ruta) {
    if (ruta.find(L'~') == std::wstring::npos) return ruta;
    for (std::size_t corte = ruta.size(); corte != std::wstring::npos && corte > 0;
         corte = ruta.find_last_of(L'\\', corte - 1)) {
        const std::wstring parte = ruta.substr(0, corte);
        auto largo = win::texto_del_sistema(
            [&](wchar_t* datos, DWORD capacidad) { return GetLongPathNameW(parte.c_str(), datos, capacidad); },
            ruta.size() + MAX_PATH);
        if (largo) return largo.valor() + ruta.substr(corte);
    }
    return ruta;
}

std::optional<Identidad> identidad_abierta(HANDLE h) {
    Identidad id;
    FILE_ID_INFO info{};
    if (GetFileInformationByHandleEx(h, FileIdInfo, &info, sizeof info)) {
        id.volumen = info.VolumeSerialNumber;
        std::memcpy(id.archivo.data(), info.FileId.Identifier, id.archivo.size());
    } else {
        // Systems and file systems without 128-bit IDs.
        BY_HANDLE_FILE_INFORMATION basica{};
        if (!GetFileInformationByHandle(h, &basica)) return std::nullopt;
        id.volumen = basica.dwVolumeSerialNumber;
        const std::uint64_t indice = (static_cast<std::uint64_t>(basica.nFileIndexHigh) << 32) | basica.nFileIndexLow;
        std::memcpy(id.archivo.data(), &indice, sizeof indice);
    }
    // Some network file systems give every file ID 0: such an ID tells nothing apart.
    if (id.archivo == decltype(id.archivo){}) return std::nullopt;
    return id;
}

std::optional<std::string> ruta_de(const Fuente& fuente) {
    switch (fuente.tipo) {
        case Fuente::Tipo::Variable: return leer_variable(fuente.nombre);
        case Fuente::Tipo::CarpetaShell: return carpeta_shell(fuente.nombre);
        case Fuente::Tipo::DatosDelNegocio: {
            auto datos = carpeta_datos_negocio();
            return datos ? std::optional(datos.valor()) : std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string forma_comparable(std::string_view ruta) {
    std::wstring w = win::ruta_extendida(win::ancho(ruta));
    // Short names are looked up in the plain form: Wine does not find them behind \\?\.
    return win::estrecho(con_nombres_largos(sin_prefijo_largo(std::move(w))));
}

std::optional<Identidad> identidad_de(std::string_view ruta) {
    const auto h = win::abrir_para_consultar(win::ancho(ruta));
    if (!h) return std::nullopt;
    return identidad_abierta(h.get());
}

Resultado<std::string> ruta_real(std::string_view ruta) {
    const auto h = win::abrir_para_consultar(win::ancho(ruta));
    if (!h) return ultimo_fallo_sistema();
    auto real = win::ruta_final(h.get());
    if (!real) return std::move(real).fallo();
    return win::estrecho(sin_prefijo_largo(std::move(real).valor()));
}

bool en_su_sitio(std::string_view ruta, std::string_view esperada) {
    auto real = ruta_real(ruta);
    return real && ruta_igual_a(real.valor(), esperada);
}

namespace {

// Where a folder really lies, with the real path of each folder in its `ascendencia`.
struct Camino {
    Situacion lugar;
    std::vector<std::string> reales;
};

// Asking a folder's identity costs the system far more than its real path, and two folders
// are one only when their real paths are: an identity is taken only where a real path on the
// way is the other's, or where the other's is unknown.
class Cotejo {
public:
    explicit Cotejo(Camino& camino) : camino_(camino), pedir_(camino.reales.size(), false) {}

    std::optional<Identidad> de(std::string_view ruta) {
        const auto h = win::abrir_para_consultar(win::ancho(ruta));
        if (!h) return std::nullopt;
        std::optional<std::string> real;
        if (auto final = win::ruta_final(h.get())) real = win::estrecho(sin_prefijo_largo(std::move(final).valor()));
        bool hace_falta = false;
        for (std::size_t i = 0; i < pedir_.size(); ++i) {
            if (!real || ruta_igual_a(camino_.reales[i], *real)) pedir_[i] = hace_falta = true;
        }
        return hace_falta ? identidad_abierta(h.get()) : std::nullopt;
    }

    // The identities on the way that some folder asked for.
    const Situacion& lugar() {
        for (std::size_t i = 0; i < pedir_.size(); ++i) {
            if (pedir_[i] && !camino_.lugar.ascendencia[i])
                camino_.lugar.ascendencia[i] = identidad_de(camino_.reales[i]);
        }
        return camino_.lugar;
    }

private:
    Camino& camino_;
    std::vector<bool> pedir_;
};

Camino camino_de(std::string_view carpeta) {
    Camino camino{{forma_comparable(carpeta), {}, 0, false}, {}};
    Situacion& lugar = camino.lugar;
    // The nearest existing folder on the way, then, from its real path, each one above it.
    std::string existente = lugar.forma;
    win::ArchivoAbierto h;
    while (!existente.empty()) {
        h = win::abrir_para_consultar(win::ancho(existente));
        if (h || !ruta_tiene_padre(existente)) break;
        existente = std::string(carpeta_de(existente));
        ++lugar.distancia;
    }
    if (!h) return camino;
    auto real = win::ruta_final(h.get());
    if (!real) return camino;
    h.reponer();
    std::string arriba = win::estrecho(sin_prefijo_largo(std::move(real).valor()));
    lugar.raiz_real = lugar.distancia == 0 && !ruta_tiene_padre(arriba);
    for (;;) {
        camino.reales.push_back(arriba);
        lugar.ascendencia.push_back(std::nullopt);
        if (!ruta_tiene_padre(arriba)) break;
        arriba = std::string(carpeta_de(arriba));
    }
    return camino;
}

}  // namespace

std::optional<Rechazo> carpeta_prohibida(std::string_view carpeta) {
    Camino camino = camino_de(carpeta);
    Cotejo cotejo(camino);
    std::vector<Protegida> protegidas;
    std::vector<std::string> vistas;
    for (const Fuente& fuente : fuentes_protegidas()) {
        auto ruta = ruta_de(fuente);
        if (!ruta || ruta->empty()) continue;
        // Several sources name one folder (ProgramFiles and ProgramW6432, TEMP and TMP…): the
        // first one judges it.
        const auto igual = [&](const std::string& vista) { return ruta_igual_a(vista, *ruta); };
        if (std::any_of(vistas.begin(), vistas.end(), igual)) continue;
        vistas.push_back(*ruta);
        protegidas.push_back({forma_comparable(*ruta), cotejo.de(*ruta), fuente.motivo});
    }
    return juzgar_lugar(cotejo.lugar(), protegidas);
}

namespace {

bool cae_en_carpeta(std::string_view ruta, std::string_view carpeta, bool con_lo_de_dentro) {
    const std::string forma = forma_comparable(carpeta);
    Camino camino = camino_de(ruta);
    Cotejo cotejo(camino);
    const auto identidad = cotejo.de(forma);
    return cae_en(cotejo.lugar(), forma, identidad, con_lo_de_dentro);
}

}  // namespace

bool dentro_de_carpeta(std::string_view ruta, std::string_view carpeta) { return cae_en_carpeta(ruta, carpeta, true); }

bool misma_carpeta(std::string_view ruta, std::string_view carpeta) { return cae_en_carpeta(ruta, carpeta, false); }

}  // namespace tendora

/*
 * Writes, checks and deletes the per-user uninstall key. Registration builds its whole value list
 * first, takes a snapshot of the key, then writes value by value through the given SistemaRegistro
 * and puts the snapshot back at the first failed write. Removal and the version lookup both
 * compare the folder in InstallLocation with the caller's before they go on, so that value decides
 * whose key it is. The folder walk that feeds EstimatedSize lives here too.
 */
#include "registro/clave.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "bitacora/bitacora.hpp"
#include "cambio/nombres.hpp"
#include "producto/producto.hpp"
#include "registro/tamano_fecha.hpp"
#include "rutas/ruta.hpp"
#include "seguridad/lugar.hpp"
#include "texto/texto.hpp"
#include "win/arbol.hpp"
#include "win/recurso.hpp"
#include "win/registro.hpp"
#include "win/texto_win.hpp"

namespace tendora {
namespace {

// One registry value as raw bytes, so that values built here and values of whatever type copied
// from an existing key can share the same lists.
struct Valor {
    std::wstring nombre;
    DWORD tipo;
    std::vector<BYTE> datos;
};

// REG_SZ data is measured in bytes with its terminator: "ab" becomes three wide characters, 6
// bytes.
Valor texto(const wchar_t* nombre, std::string_view valor) {
    const std::wstring w = win::ancho(valor);
    const auto* inicio = reinterpret_cast<const BYTE*>(w.c_str());
    return {nombre, REG_SZ, std::vector<BYTE>(inicio, inicio + (w.size() + 1) * sizeof(wchar_t))};  // NUL counted
}

// A DWORD is stored low byte first: 1 becomes 01 00 00 00.
Valor numero(const wchar_t* nombre, std::uint32_t valor) {
    return {nombre,
            REG_DWORD,
            {static_cast<BYTE>(valor), static_cast<BYTE>(valor >> 8), static_cast<BYTE>(valor >> 16),
             static_cast<BYTE>(valor >> 24)}};
}

// The quotes keep a path with spaces in one piece when the command is run; code that reads
// InstallLocation back must strip them.
std::string entre_comillas(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Values 1 to 10, in the order they are written.
std::vector<Valor> valores(std::string_view carpeta) {
    // Both uninstall commands start from this quoted path; the quiet one adds its switch after the
    // closing quote, outside the path.
    const std::string desinstalar = entre_comillas(unir(carpeta, DESINSTALADOR));
    return {
        texto(L"DisplayName", NOMBRE_PRODUCTO),
        texto(L"DisplayVersion", VERSION_PRODUCTO),
        texto(L"Publisher", EDITOR),
        texto(L"InstallLocation", entre_comillas(carpeta)),
        texto(L"DisplayIcon", entre_comillas(unir(carpeta, EJECUTABLE_APP))),
        texto(L"UninstallString", desinstalar),
        texto(L"QuietUninstallString", desinstalar + " /S"),
        numero(L"EstimatedSize", tamano_estimado(tamano_carpeta(carpeta))),
        numero(L"NoModify", 1),
        numero(L"NoRepair", 1),
    };
}

Resultado<> escribir(const SistemaRegistro& sistema, HKEY clave, const Valor& v) {
    // Goes through the injected writer, so a simulated failure takes the same path as a real one.
    const LSTATUS r =
        sistema.escribir_valor(clave, v.nombre.c_str(), v.tipo, v.datos.data(), static_cast<DWORD>(v.datos.size()));
    if (r != ERROR_SUCCESS) {
        return Fallo("no se pudo escribir el valor " + win::estrecho(v.nombre) + " en el registro",
                     fallo_sistema(static_cast<std::uint32_t>(r)));
    }
    return {};
}

// The key as it was before this run, to be put back when a write fails halfway.
struct Anterior {
    // Tells a missing key from one that is there without values: restaurar deletes the first whole
    // and keeps the second.
    bool existia = false;
    std::vector<Valor> valores;
};

// Copies the key's values in two calls each: the enumeration gives name, type and data size, and a
// query by name then fetches the data.
Anterior leer_anterior(const std::wstring& subclave) {
    Anterior anterior;
    auto clave = win::abrir_clave(HKEY_CURRENT_USER, subclave);
    if (!clave) return anterior;
    anterior.existia = true;
    for (DWORD i = 0;; ++i) {
        // A value name has at most 16383 characters, so with the terminator this buffer holds the
        // longest one.
        std::wstring nombre(16384, L'\0');
        DWORD largo = static_cast<DWORD>(nombre.size());
        DWORD tipo = 0;
        DWORD tamano = 0;
        if (RegEnumValueW(clave.valor().get(), i, nombre.data(), &largo, nullptr, &tipo, nullptr, &tamano) !=
            ERROR_SUCCESS) {
            break;
        }
        // The call took largo as the buffer's capacity and gave it back as the name's length
        // without the terminator.
        nombre.resize(largo);
        std::vector<BYTE> datos(tamano);
        if (RegQueryValueExW(clave.valor().get(), nombre.c_str(), nullptr, &tipo, datos.data(), &tamano) ==
            ERROR_SUCCESS) {
            // The query sets tamano to the bytes it really delivered, so the copy keeps no padding
            // if the value shrank between the two calls.
            datos.resize(tamano);
            anterior.valores.push_back({nombre, tipo, std::move(datos)});
        }
    }
    return anterior;
}

// What this run wrote goes, what was there comes back; a key that was not there goes whole.
void restaurar(HKEY clave, const std::wstring& subclave, const Anterior& anterior, const std::vector<Valor>& escritos) {
    if (!anterior.existia) {
        RegDeleteKeyW(HKEY_CURRENT_USER, subclave.c_str());
        return;
    }
    // The caller passes its full list, including values it never got to write. Deleting one that
    // is absent just fails, and the result is ignored; old values of the same names go too and
    // come back in the next loop.
    for (const Valor& v : escritos) RegDeleteValueW(clave, v.nombre.c_str());
    // Calls the system directly, not the injected writer, so that a writer made to fail cannot
    // stop the restoration as well.
    for (const Valor& v : anterior.valores) {
        RegSetValueExW(clave, v.nombre.c_str(), 0, v.tipo, v.datos.data(), static_cast<DWORD>(v.datos.size()));
    }
}

}  // namespace

SistemaRegistro sistema_registro_real() {
    return {
        [](HKEY clave, const wchar_t* nombre, DWORD tipo, const BYTE* datos, DWORD tamano) {
            return RegSetValueExW(clave, nombre, 0, tipo, datos, tamano);
        },
        [] {
            // The system clock counts from 1970-01-01 UTC, the origin fecha_instalacion expects.
            return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        },
    };
}

Resultado<> registrar_desinstalacion(std::string_view carpeta, const SistemaRegistro& sistema) {
    std::vector<Valor> lista = valores(carpeta);  // the size is taken before the key is touched
    // With a clock set before 1970 there is no date, and the key is written without InstallDate.
    if (auto fecha = fecha_instalacion(sistema.segundos_unix())) lista.push_back(texto(L"InstallDate", *fecha));
    const std::wstring subclave = win::ancho(SUBCLAVE_DESINSTALACION);
    // Must come before RegCreateKeyExW: once that call has created the key, the snapshot would say
    // it was already there, and a failed run would leave it behind.
    const Anterior anterior = leer_anterior(subclave);
    win::ClaveRegistro clave;
    // Opens the key if it is there and creates it otherwise; values of an existing key that the
    // list does not name stay as they are.
    const LSTATUS r = RegCreateKeyExW(HKEY_CURRENT_USER, subclave.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      KEY_ALL_ACCESS, nullptr, clave.receptor(), nullptr);
    if (r != ERROR_SUCCESS) {
        return Fallo("no se pudo crear la clave de desinstalación en el registro",
                     fallo_sistema(static_cast<std::uint32_t>(r)));
    }
    for (const Valor& v : lista) {
        if (auto escrito = escribir(sistema, clave.get(), v); !escrito) {
            restaurar(clave.get(), subclave, anterior, lista);
            return escrito;
        }
    }
    return {};
}

Resultado<> quitar_desinstalacion(std::string_view carpeta) {
    const std::wstring subclave = win::ancho(SUBCLAVE_DESINSTALACION);
    std::optional<std::string> registrada;
    {
        // The handle lives only in this block, since a key deleted while a handle is open merely
        // gets marked and disappears when the last one closes.
        auto clave = win::abrir_clave(HKEY_CURRENT_USER, subclave);
        // Only a missing key counts as already done; any other failure to open it is reported,
        // because the owner is then unknown.
        if (!clave && clave.fallo().codigo() == ERROR_FILE_NOT_FOUND) return {};
        if (!clave) return Fallo("no se pudo leer la clave de desinstalación del registro", std::move(clave).fallo());
        registrada = win::leer_texto(clave.valor().get(), "InstallLocation");
    }
    // Undoes the quoting done at registration. A missing InstallLocation becomes an empty string,
    // which the check below treats as another folder's key, so the key is kept.
    const std::string lugar = registrada ? std::string(quitar_comillas(recortar_blancos(*registrada))) : std::string();
    // Judged by what the folders are: the key may spell it by another name (a short name, a link).
    if (lugar.empty() || !misma_carpeta(lugar, carpeta)) {
        bitacora("Aviso: la clave de desinstalación es de otra carpeta (" + lugar + "); se conserva");
        return {};
    }
    if (const LSTATUS r = RegDeleteKeyW(HKEY_CURRENT_USER, subclave.c_str()); r != ERROR_SUCCESS) {
        return Fallo("no se pudo quitar la clave de desinstalación del registro",
                     fallo_sistema(static_cast<std::uint32_t>(r)));
    }
    bitacora("Quitado de Agregar o quitar programas.");
    return {};
}

std::optional<std::string> version_registrada(std::string_view carpeta) {
    auto clave = win::abrir_clave(HKEY_CURRENT_USER, win::ancho(SUBCLAVE_DESINSTALACION));
    // Here any failure to open the key simply means no known version, while quitar_desinstalacion
    // reports it.
    if (!clave) return std::nullopt;
    const auto lugar = win::leer_texto(clave.valor().get(), "InstallLocation");
    if (!lugar || !misma_carpeta(quitar_comillas(recortar_blancos(*lugar)), carpeta)) return std::nullopt;
    return win::leer_texto(clave.valor().get(), "DisplayVersion");
}

// Taken between the swap and its commit, when the set-aside files and the journal are about to go.
std::uint64_t tamano_carpeta(std::string_view carpeta) {
    std::uint64_t total = 0;
    win::recorrer_arbol(win::ancho(carpeta), win::Orden::Previo, [&](const win::EntradaArbol& e) {
        // Keeps the last part of the relative path: "a\b.txt" gives "b.txt". Without a backslash,
        // npos + 1 wraps to 0 and the whole name stays.
        const std::string nombre =
            win::estrecho(std::wstring_view(e.relativa).substr(e.relativa.find_last_of(L'\\') + 1));
        // Only the file's own name is tested, not those of the folders above it.
        if (!e.carpeta() && !es_nombre_temporal(nombre)) total += e.tamano;
        return true;
    });
    return total;
}

}  // namespace tendora

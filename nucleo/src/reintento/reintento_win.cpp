/*
 * Runs Windows file calls under the portable retry loop, feeding it GetLastError codes and Sleep,
 * and logs a line when a retry was needed. Moves, deletions and opens each wrap one system call in
 * reintentar_en and turn its final error into a Resultado; completed moves and deletions are also
 * recorded in traza. The tree removal is built on those deletions, with an optional search for
 * links that must finish before anything is deleted.
 */
#include "reintento/reintento_win.hpp"

#include "bitacora/bitacora.hpp"
#include "reintento/reintento.hpp"
#include "reintento/traza.hpp"
#include "rutas/ruta.hpp"
#include "seguridad/lugar.hpp"
#include "win/arbol.hpp"
#include "win/texto_win.hpp"

namespace tendora {
namespace {

// The path as a person writes it: without the \\?\ prefix the file functions are given.
std::string visible(const std::wstring& ruta) {
    std::wstring_view r(ruta);
    // Tested before the shorter prefix, which it also starts with: "\\?\UNC\srv\x" becomes
    // "\\srv\x".
    if (r.starts_with(L"\\\\?\\UNC\\")) return "\\\\" + win::estrecho(r.substr(8));
    if (r.starts_with(L"\\\\?\\")) r.remove_prefix(4);
    return win::estrecho(r);
}

// One removal, retried; a name already gone counts as removed.
template <class Quitar>
Resultado<> quitar_reintentando(const std::wstring& ruta, const Quitar& quitar) {
    const DWORD error = reintentar_en("borrar", ruta, [&] {
        if (quitar()) {
            // Recorded only when this call removed the entry, not when the name was already gone.
            traza::registrar(traza::Tipo::Borrado, ruta);
            return true;
        }
        const DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND) return true;
        // Puts the code back as the last error, because reintentar_en reads it from there after
        // this lambda returns false.
        SetLastError(e);
        return false;
    });
    if (error != ERROR_SUCCESS) return fallo_sistema(error);
    return {};
}

// The relative path of the first link below `base`, if any.
Resultado<std::optional<std::wstring>> primer_enlace(const std::string& base) {
    // The base may itself be reached through a link, so entries are compared with its real path.
    // If C:\a really is D:\b, entry x is in its place at D:\b\x.
    auto real = ruta_real(base);
    if (!real) return Fallo("no se pudo abrir " + base, std::move(real).fallo());
    // Wine lists a link to a file as a plain file: where it really is tells it apart.
    std::optional<std::wstring> enlace;
    const win::FinListado visto =
        win::recorrer_arbol(win::ancho(base), win::Orden::Previo, [&](const win::EntradaArbol& e) {
            const std::string relativa = win::estrecho(e.relativa);
            if (e.enlace || !en_su_sitio(unir(base, relativa), unir(real.valor(), relativa))) enlace = e.relativa;
            // Goes on only while no link has been found; the first one is enough to refuse the
            // tree.
            return !enlace;
        });
    // A link already found is an answer in itself; without one, an interrupted walk cannot show
    // that there is none.
    if (!enlace && visto.como == win::Listado::Interrumpido) {
        return Fallo("no se pudo recorrer " + base + "; no se borró nada", visto.causa());
    }
    return enlace;
}

// A link that lists as a folder goes as one, never walked into; a read-only folder would
// refuse its removal.
Resultado<> quitar_entrada(const win::EntradaArbol& e) {
    // The directory attribute decides the call: entries without it, links to files included, go
    // through DeleteFileW, which clears read-only on its own path.
    if ((e.atributos & FILE_ATTRIBUTE_DIRECTORY) == 0) return borrar_reintentando(e.ruta);
    if (e.atributos & FILE_ATTRIBUTE_READONLY) {
        SetFileAttributesW(e.ruta.c_str(), e.atributos & ~FILE_ATTRIBUTE_READONLY);
    }
    return quitar_carpeta_reintentando(e.ruta);
}

}  // namespace

DWORD reintentar_en(std::string_view verbo, const std::wstring& ruta, const std::function<bool()>& operacion) {
    // Keeps the error that started the wait, as later attempts may fail with another; the log line
    // can then show both.
    DWORD primero = ERROR_SUCCESS;
    // With the default budget the waits are 10, 20, 40 and so on up to 640 ms, then eight of 1000
    // and a last one of 730: 16 retries in 10 s.
    const auto r = reintento::reintentar(
        [&]() -> std::uint32_t {
            if (operacion()) return ERROR_SUCCESS;
            const DWORD error = GetLastError();
            if (primero == ERROR_SUCCESS) primero = error;
            return error;
        },
        [](std::uint32_t ms) { Sleep(ms); });
    if (r.reintentos > 0) {
        const std::string espera = std::to_string(r.esperado_ms) + " ms";
        bitacora("Aviso: " + visible(ruta) + " estaba en uso por otro programa (error " + std::to_string(primero) +
                 "); " +
                 (r.error == ERROR_SUCCESS ? "se pudo " + std::string(verbo) + " tras esperar " + espera
                                           : "no se pudo " + std::string(verbo) + " tras esperar " + espera +
                                                 " (error " + std::to_string(r.error) + ")"));
    }
    return r.error;
}

Resultado<> mover_reintentando(const std::wstring& de, const std::wstring& a) {
    // With no flags, an existing target makes the call fail with an error that is not transient,
    // so it is reported without waiting; a file is not copied to another volume either.
    const DWORD error = reintentar_en("mover", de, [&] { return MoveFileExW(de.c_str(), a.c_str(), 0) != 0; });
    if (error != ERROR_SUCCESS) return fallo_sistema(error);
    traza::registrar(traza::Tipo::Movido, de, a);
    return {};
}

Resultado<> borrar_reintentando(const std::wstring& ruta) {
    return quitar_reintentando(ruta, [&] {
        // Repeated at each attempt. A read-only file fails with ERROR_ACCESS_DENIED, which the
        // retry rule takes for a passing hold and would wait on for the whole budget.
        SetFileAttributesW(ruta.c_str(), FILE_ATTRIBUTE_NORMAL);
        return DeleteFileW(ruta.c_str()) != 0;
    });
}

Resultado<> quitar_carpeta_reintentando(const std::wstring& ruta) {
    return quitar_reintentando(ruta, [&] { return RemoveDirectoryW(ruta.c_str()) != 0; });
}

Resultado<win::ArchivoAbierto> abrir_reintentando(const std::wstring& ruta, DWORD acceso, DWORD compartir,
                                                  DWORD disposicion, DWORD banderas) {
    win::ArchivoAbierto h;
    const DWORD error = reintentar_en("abrir", ruta, [&] {
        // Each attempt leaves its handle in h, whose truth value says whether the open worked; the
        // one that succeeds is handed to the caller.
        h.reponer(CreateFileW(ruta.c_str(), acceso, compartir, nullptr, disposicion, banderas, nullptr));
        return static_cast<bool>(h);
    });
    if (error != ERROR_SUCCESS) return fallo_sistema(error);
    return h;
}

Resultado<> borrar_arbol(const std::string& carpeta, Enlaces enlaces) {
    if (enlaces == Enlaces::Rechazar) {
        // The folder itself needs its own check, because primer_enlace looks only at what lies
        // below it.
        if (win::es_enlace_listado(win::ancho(carpeta))) return Fallo(carpeta + " es un enlace; no se borró nada");
        auto enlace = primer_enlace(carpeta);
        if (!enlace) return std::move(enlace).fallo();
        if (enlace.valor())
            return Fallo(unir(carpeta, win::estrecho(*enlace.valor())) + " es un enlace; no se borró nada");
    }
    // The extended form lets the calls reach paths longer than MAX_PATH; messages use the caller's
    // spelling instead.
    const std::wstring raiz = win::ruta_extendida(win::ancho(carpeta));
    std::optional<Fallo> fallo;
    // Posterior order gives a folder after its content, so it is empty when RemoveDirectoryW gets
    // to it.
    win::recorrer_arbol(raiz, win::Orden::Posterior, [&](const win::EntradaArbol& e) {
        if (auto quitada = quitar_entrada(e); !quitada) {
            fallo = Fallo("no se pudo borrar " + unir(carpeta, win::estrecho(e.relativa)), std::move(quitada).fallo());
        }
        // Ends the walk at the first failure; entries deleted before it are not brought back.
        return !fallo;
    });
    if (fallo) return std::move(*fallo);
    // The walk covers only what is below the root, so the root goes last, once it is empty.
    if (auto quitada = quitar_carpeta_reintentando(raiz); !quitada) {
        return Fallo("no se pudo borrar " + carpeta, std::move(quitada).fallo());
    }
    return {};
}

}  // namespace tendora

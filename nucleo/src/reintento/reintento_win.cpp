#include "reintento/reintento_win.hpp"

#include "bitacora/bitacora.hpp"
#include "reintento/reintento.hpp"
#include "reintento/traza.hpp"
#include "win/texto_win.hpp"

namespace tendora {
namespace {

// The path as a person writes it: without the \\?\ prefix the file functions are given.
std::string visible(const std::wstring& ruta) {
    std::wstring_view r(ruta);
    if (r.starts_with(L"\\\\?\\UNC\\")) return "\\\\" + win::estrecho(r.substr(8));
    if (r.starts_with(L"\\\\?\\")) r.remove_prefix(4);
    return win::estrecho(r);
}

// One removal, retried; a name already gone counts as removed.
template <class Quitar>
Resultado<> quitar_reintentando(const std::wstring& ruta, const Quitar& quitar) {
    const DWORD error = reintentar_en("borrar", ruta, [&] {
        if (quitar()) {
            traza::registrar(traza::Tipo::Borrado, ruta);
            return true;
        }
        const DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND) return true;
        SetLastError(e);
        return false;
    });
    if (error != ERROR_SUCCESS) return fallo_sistema(error);
    return {};
}

}  // namespace

DWORD reintentar_en(std::string_view verbo, const std::wstring& ruta, const std::function<bool()>& operacion) {
    DWORD primero = ERROR_SUCCESS;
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
    const DWORD error = reintentar_en("mover", de, [&] { return MoveFileExW(de.c_str(), a.c_str(), 0) != 0; });
    if (error != ERROR_SUCCESS) return fallo_sistema(error);
    traza::registrar(traza::Tipo::Movido, de, a);
    return {};
}

Resultado<> borrar_reintentando(const std::wstring& ruta) {
    return quitar_reintentando(ruta, [&] {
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
        h.reponer(CreateFileW(ruta.c_str(), acceso, compartir, nullptr, disposicion, banderas, nullptr));
        return static_cast<bool>(h);
    });
    if (error != ERROR_SUCCESS) return fallo_sistema(error);
    return h;
}

}  // namespace tendora

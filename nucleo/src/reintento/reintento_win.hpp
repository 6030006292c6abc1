// File operations that retry what another program's handle makes fail for a moment
// (reintento.hpp), and log one line when they had to. Windows only.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "fallo/fallo.hpp"
#include "win/recurso.hpp"

namespace tendora {

// Runs `operacion` (true when done, the reason in GetLastError otherwise) under the retry
// rule; `verbo` says what it does to `ruta` in the log line ("mover", "borrar"…). Returns the
// last attempt's error, ERROR_SUCCESS when done.
DWORD reintentar_en(std::string_view verbo, const std::wstring& ruta, const std::function<bool()>& operacion);

// Renames a file; never replaces one that is there.
Resultado<> mover_reintentando(const std::wstring& de, const std::wstring& a);
// Deletes a file, clearing a read-only attribute first; one that is not there counts as gone.
Resultado<> borrar_reintentando(const std::wstring& ruta);
// Removes an empty folder; one that is not there counts as gone, one that holds anything
// fails (ERROR_DIR_NOT_EMPTY) at once.
Resultado<> quitar_carpeta_reintentando(const std::wstring& ruta);
// What a tree removal does with a link inside the tree.
enum class Enlaces {
    ComoEntrada,  // removed as an entry; what it leads to is left alone
    Rechazar,     // removing a link can reach what it leads to: the tree stays whole, untouched
};
// Removes `carpeta` and all below it, deepest first, read-only entries cleared and every
// delete under the retry rule. Stops at the first entry that will not go, naming it.
Resultado<> borrar_arbol(const std::string& carpeta, Enlaces enlaces);
// CreateFileW with the retry rule.
Resultado<win::ArchivoAbierto> abrir_reintentando(const std::wstring& ruta, DWORD acceso, DWORD compartir,
                                                  DWORD disposicion, DWORD banderas);

}  // namespace tendora

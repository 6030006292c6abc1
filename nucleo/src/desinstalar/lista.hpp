// What an uninstall may remove, judged before anything is touched. Portable.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fallo/fallo.hpp"
#include "inventario/inventario.hpp"

namespace tendora {

// The payload's entries as the installer's build listed them inside the uninstaller.
struct ListaDesinstalar {
    std::vector<std::string> archivos;  // relative paths, "\" between names
    std::vector<std::string> carpetas;  // every folder on their way, deepest first
};

// Reads the list as written at build time: UTF-8 names separated by NUL. Every name must
// pass the same judgement as an archive entry; one that does not (or an empty list) means a
// broken build, and the whole list is refused so that nothing is removed.
Resultado<ListaDesinstalar> leer_lista(std::string_view bloque);

// What the record of an install names, as a list: its files, and its folders with those on
// the files' way, deepest first. Its names were judged when it was read.
ListaDesinstalar lista_de_inventario(const Inventario& inventario);

// Whether an entry of the list is the uninstaller, which goes last.
bool es_desinstalador(std::string_view relativa);

// Whether a folder is Tendora's to uninstall, from what it holds: Tendora.exe, a cut-off
// update's journal (that update may have set every listed file aside), or any file of the
// list but the uninstaller, which proves nothing (it is always there, wherever it was
// started). `hay` answers whether a file below the folder is there.
bool es_carpeta_de_tendora(const ListaDesinstalar& lista, bool con_diario,
                           const std::function<bool(const std::string& relativa)>& hay);

}  // namespace tendora

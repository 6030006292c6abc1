// The swap of an update made ready beside the installed version, and the repair of one that
// was cut off.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "avance/avance.hpp"
#include "fallo/fallo.hpp"

namespace tendora {

// An update made ready beside the installed version, which is not touched yet: every entry
// whose file in the folder differs (size or CRC-32, read and checked) is decoded whole beside
// its place under a temporary name of ours (below a new folder of ours where a file stands in
// the way of its folder), and so is the record of what this version installs. The files the
// previous version's record names and this one lacks are set aside with the others.
// Dropped before `cambiar`, it removes what it wrote and the folders it made.
class Preparado {
public:
    Preparado(Preparado&&) noexcept;
    Preparado& operator=(Preparado&&) noexcept;
    ~Preparado();

    // Every entry of the archive, unchanged files and folders included.
    [[nodiscard]] std::uint64_t entradas() const noexcept;
    // How many renames the swap makes: a file replaced, added or removed, or a new folder moved
    // in whole (the record of what is installed, which the application never holds, not counted).
    [[nodiscard]] std::size_t por_cambiar() const noexcept;
    // The files of the previous version, as its record names them, that the swap removes.
    [[nodiscard]] std::vector<std::string> quitados() const;

    // The swap, one step for the whole folder: a journal written and flushed, every old
    // file set aside under a name of ours, every new one moved in. On failure every old
    // file is back, nothing new is left, and the journal is gone. `cuenta` hears each move:
    // a long swap spends its time on renames, whatever the files' sizes.
    Resultado<> cambiar(const Cuenta& cuenta = [](std::uint64_t, std::uint64_t) {});
    // After `cambiar`: every old file back in its place, the new ones removed.
    Resultado<> deshacer();
    // After `cambiar`: the set-aside files and the journal removed, then the previous
    // version's folders this one lacks, when empty; the update stays.
    void confirmar();
    // Whether a swap that did not go through could not all be put back: its journal then
    // stays for the next run.
    [[nodiscard]] bool a_medias() const noexcept;

    struct Estado;
    explicit Preparado(std::unique_ptr<Estado> estado) noexcept;

private:
    std::unique_ptr<Estado> estado_;
};

// What a run that was cut off left in the folder: a swap found in its journal is completed
// when every new file is whole, else undone, and either is logged; every temporary or
// set-aside file of ours is removed. Nothing when the folder does not exist.
Resultado<> reparar_carpeta(std::string_view carpeta);

// Whether a swap's journal lies in the folder: an update of ours was cut off there.
bool tiene_diario(std::string_view carpeta);

}  // namespace tendora

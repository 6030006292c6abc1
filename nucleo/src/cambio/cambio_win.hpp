// The swap's own state, which the unpacking fills: the update made ready, and what puts it in place.
#pragma once

#include <windows.h>
#include <winternl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cambio/diario.hpp"
#include "cambio/cambio.hpp"
#include "paquete/paquete.hpp"
#include "win/recurso.hpp"

namespace tendora {

// One file the swap replaces or adds, or a folder it moves in whole where a file stands;
// paths in their \\?\ form.
struct Pendiente {
    Movimiento movimiento;  // as the journal records it
    std::wstring destino;
    std::wstring nuevo;
    std::wstring viejo;  // empty when nothing is there
    // The new files, open from their decoding until their data is on disk: the file at
    // `nuevo`, or a new folder's files in the order of `movimiento.dentro`. Their paths are
    // made again when needed (escrito_en): thousands of them held whole cost more than the rest.
    std::vector<win::ArchivoAbierto> escritos;
    bool apartado = false;
    bool colocado = false;

    // Where new file number `i` of `escritos` lies.
    [[nodiscard]] std::wstring escrito_en(std::size_t i) const;
};

struct Preparado::Estado {
    Estado() = default;
    Estado(const Estado&) = delete;
    Estado& operator=(const Estado&) = delete;
    ~Estado();

    // Every new file's data to the disk, before anything is closed (see the definition).
    Resultado<> asentar_nuevos();
    Resultado<> cambiar(const Cuenta& cuenta);
    Resultado<> deshacer();
    void confirmar();
    [[nodiscard]] bool a_medias() const noexcept { return fase_ == Fase::AMedias; }

    std::string carpeta;                // the install folder as the caller named it
    std::wstring base;                  // the same, canonical
    std::vector<Pendiente> pendientes;  // the entries that differ, the removals, then the record
    std::uint64_t entradas = 0;
    bool con_registro = false;            // the record is the last of `pendientes`
    std::vector<std::wstring> sobrantes;  // the previous version's folders this one lacks, deepest first

private:
    // AMedias: a rollback that could not all be done; its journal is the next run's, and
    // nothing here tries it again.
    enum class Fase { Preparado, Cambiado, AMedias, Cerrado };
    std::wstring diario() const;
    void quitar_nuevos();
    void quitar_sobrantes() const;
    Fallo volver_tras(Fallo fallo);
    Fase fase_ = Fase::Preparado;
};

// The names the unpacking gives, unique to this run and short whatever the entry's name.
std::wstring nombre_nuevo(std::size_t indice);
std::wstring nombre_viejo(std::size_t indice);

// Where a handle leads, as the \\?\ path the system gives, past MAX_PATH too (see the
// definition for Wine).
Resultado<std::wstring> ruta_final_sin_limite(HANDLE h, std::wstring_view unidad, DWORD volumen);

// An existing folder in its canonical \\?\ form (no separator at the end), and its volume.
struct Base {
    std::wstring ruta;
    DWORD volumen;
};
Resultado<Base> base_de(std::string_view carpeta);

// A folder of ours removed with everything below it.
Resultado<> borrar_carpeta_entera(const std::wstring& ruta);

// Whether the file at `ruta` has this size and CRC-32, read whole; false when it cannot be read.
bool tiene_contenido(const std::wstring& ruta, std::uint64_t tamano, std::uint32_t crc32);

}  // namespace tendora

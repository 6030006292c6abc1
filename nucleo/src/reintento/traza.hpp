// The seam through which the tests' own build (TENDORA_TRAZA, the nucleo_traza library)
// records the file operations of a swap, in order, for the crash-consistency test: what was
// written, flushed, renamed and removed. In the shipped build every call is empty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tendora::traza {

enum class Tipo : std::uint8_t {
    Escrito,        // a file created and written whole (`tamano`, `crc32`; `texto` for the journal)
    DatosVaciados,  // its data sent to the disk, not waiting on the disk's own cache
    Vaciado,        // a full flush (of a file or a folder): the disk's cache and the file system's log
    Movido,         // renamed to `a`
    Borrado,
};

struct Evento {
    Tipo tipo;
    std::wstring ruta;
    std::wstring a;
    std::uint64_t tamano = 0;
    std::uint32_t crc32 = 0;
    std::string texto;
};

#ifdef TENDORA_TRAZA
// Defined by the test.
void registrar(Tipo tipo, std::wstring_view ruta, std::wstring_view a = {}, std::uint64_t tamano = 0,
               std::uint32_t crc32 = 0, std::string_view texto = {});
#else
inline void registrar(Tipo, std::wstring_view, std::wstring_view = {}, std::uint64_t = 0, std::uint32_t = 0,
                      std::string_view = {}) {}
#endif

}  // namespace tendora::traza

#include "inventario/inventario.hpp"

#include <windows.h>

#include <array>

#include "reintento/reintento_win.hpp"
#include "rutas/ruta.hpp"
#include "win/archivo.hpp"
#include "win/texto_win.hpp"

namespace tendora {
namespace {

// Far above any payload's record; a larger file is not one we wrote.
constexpr std::uint64_t LARGO_MAXIMO = 64ull << 20;

}  // namespace

InventarioHallado inventario_en(std::string_view carpeta) {
    const std::wstring ruta = win::ruta_extendida(win::ancho(unir(carpeta, NOMBRE_INVENTARIO)));
    auto h = abrir_reintentando(ruta, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (!h) {
        const auto codigo = h.fallo().codigo();
        // A folder that is not there, or that no folder could be (a name Windows refuses, a
        // file on the way), holds no record either.
        if (codigo == ERROR_FILE_NOT_FOUND || codigo == ERROR_PATH_NOT_FOUND || codigo == ERROR_INVALID_NAME ||
            codigo == ERROR_DIRECTORY) {
            return {};
        }
        return {Hallazgo::Danado, {}, h.fallo().texto_completo()};
    }
    std::string texto;
    std::array<char, 65536> bloque;
    for (;;) {
        DWORD leidos = 0;
        if (!ReadFile(h.valor().get(), bloque.data(), static_cast<DWORD>(bloque.size()), &leidos, nullptr)) {
            const Fallo causa = ultimo_fallo_sistema();
            return {Hallazgo::Danado, {}, causa.texto_completo()};
        }
        if (leidos == 0) break;
        texto.append(bloque.data(), leidos);
        if (texto.size() > LARGO_MAXIMO) return {Hallazgo::Danado, {}, "es demasiado grande"};
    }
    auto inventario = leer_inventario(texto);
    if (!inventario) return {Hallazgo::Danado, {}, {}};
    return {Hallazgo::Entero, std::move(*inventario), {}};
}

}  // namespace tendora

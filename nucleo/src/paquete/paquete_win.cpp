#include "paquete/paquete.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "huella/huella.hpp"
#include "win/recursos.hpp"

namespace tendora {
namespace {

Fallo corrupto(Fallo causa) { return Fallo("el paquete interno del instalador está corrupto", std::move(causa)); }

}  // namespace

std::span<const std::uint8_t> paquete_interno() noexcept { return win::recurso_propio(L"PAQUETE"); }

std::span<const std::uint8_t> huella_interna() noexcept { return win::recurso_propio(L"PAQUETE_SHA256"); }

std::string no_copiados(std::string_view carpeta) {
    return "no se pudieron copiar los archivos a " + std::string(carpeta);
}

Resultado<Paquete> abrir_bloque(std::span<const std::uint8_t> bloque) {
    auto carga = carga::Carga::abrir(bloque);
    if (!carga) return corrupto(std::move(carga).fallo());
    auto rutas = zip::juzgar_nombres(carga.valor().nombres());
    return Paquete{std::move(carga).valor(), std::move(rutas)};
}

std::span<const zip::RutaEntrada> rutas_admitidas(const Resultado<Paquete>& paquete) {
    if (!paquete || !paquete.valor().rutas) return {};
    return paquete.valor().rutas.valor();
}

Resultado<> comprobar_paquete(const Resultado<Paquete>& paquete, std::string_view carpeta) {
    if (!paquete) return paquete.fallo();
    if (const auto& rutas = paquete.valor().rutas; !rutas) return Fallo(no_copiados(carpeta), rutas.fallo());
    return {};
}

Resultado<> comprobar_bloque(std::span<const std::uint8_t> bloque, std::string_view carpeta) {
    return comprobar_paquete(abrir_bloque(bloque), carpeta);
}

Resultado<> comprobar_huella(std::span<const std::uint8_t> bloque, std::span<const std::uint8_t> huella,
                             const AvisoHuella& aviso) {
    auto calculada = calcular_sha256(bloque, aviso);
    if (!calculada) return corrupto(std::move(calculada).fallo());
    if (huella.size() != calculada.valor().size() ||
        !std::equal(huella.begin(), huella.end(), calculada.valor().begin())) {
        return corrupto(Fallo("su huella SHA-256 no es la que se registró al construir el instalador", Origen::Zip));
    }
    return {};
}

}  // namespace tendora

/*
 * Computes a SHA-256 digest with the processor's instructions when they are available and through
 * CNG otherwise. The CNG route opens a provider, creates a hash on it, feeds it the data slice by
 * slice and finishes; a nonzero status from any of these calls ends it with a failure that carries
 * the code.
 */
#include "huella/huella.hpp"

#include <windows.h>

#include <algorithm>

#include "win/recurso.hpp"

namespace tendora {

Resultado<Sha256> calcular_sha256(std::span<const std::uint8_t> datos, const AvisoHuella& aviso) {
    // An empty result comes before any progress is reported, so falling through does not count
    // bytes twice in aviso.
    if (auto rapida = sha256_por_instrucciones(datos, aviso)) return *rapida;
    return sha256_del_sistema(datos, aviso);
}

Resultado<Sha256> sha256_del_sistema(std::span<const std::uint8_t> datos, const AvisoHuella& aviso) {
    const auto fallo_cng = [](NTSTATUS estado) {
        return Fallo("el sistema no pudo calcular la huella SHA-256", fallo_com(estado));
    };
    win::Algoritmo algoritmo;
    if (NTSTATUS s = BCryptOpenAlgorithmProvider(algoritmo.receptor(), BCRYPT_SHA256_ALGORITHM, nullptr, 0); s != 0) {
        return fallo_cng(s);
    }
    // Declared after the provider, so it is destroyed first.
    win::Resumen resumen;
    if (NTSTATUS s = BCryptCreateHash(algoritmo.get(), resumen.receptor(), nullptr, 0, nullptr, 0, 0); s != 0) {
        return fallo_cng(s);
    }
    // In slices, which also keep within BCryptHashData's 32-bit lengths.
    for (std::size_t hecho = 0; hecho < datos.size(); hecho += TROZO_HUELLA) {
        const auto trozo = datos.subspan(hecho, std::min(TROZO_HUELLA, datos.size() - hecho));
        if (NTSTATUS s =
                BCryptHashData(resumen.get(), const_cast<PUCHAR>(trozo.data()), static_cast<ULONG>(trozo.size()), 0);
            s != 0) {
            return fallo_cng(s);
        }
        if (aviso) aviso(trozo.size());
    }
    // Empty input skips the loop and still gets its digest here.
    Sha256 huella{};
    if (NTSTATUS s = BCryptFinishHash(resumen.get(), huella.data(), static_cast<ULONG>(huella.size()), 0); s != 0) {
        return fallo_cng(s);
    }
    return huella;
}

}  // namespace tendora

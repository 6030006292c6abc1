#include <zstd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>
#include <string>
#include <utility>

#include "solido/solido.hpp"
#include "solido/tar.hpp"
#include "zip/nombre.hpp"

namespace tendora::solido {
namespace {

// A pax header of ours holds one path, which the index bounds to 64 KiB.
constexpr std::uint64_t MAX_PAX = 70000;

Fallo fallo_solido(std::string mensaje) { return Fallo(std::move(mensaje), Origen::Zip); }

Fallo fallo_entrada(const Entrada& e, const std::string& texto) {
    return fallo_solido("la entrada " + zip::nombre_visible(e.nombre) + " " + texto);
}

struct LiberarDctx {
    void operator()(ZSTD_DCtx* d) const noexcept { ZSTD_freeDCtx(d); }
};

}  // namespace

// The decoded tar as a sequence of bytes, pulled through one buffer.
struct Lector::Estado {
    const Archivo& archivo;
    std::unique_ptr<ZSTD_DCtx, LiberarDctx> dctx{ZSTD_createDCtx()};
    ZSTD_inBuffer entrada;
    std::array<std::uint8_t, zip::TAMANO_BLOQUE> bufer{};
    std::size_t desde = 0;  // the decoded bytes not yet taken are bufer[desde, hasta)
    std::size_t hasta = 0;
    bool fin_de_marco = true;    // the decoder stands between frames
    std::uint64_t posicion = 0;  // bytes of the tar taken so far
    std::size_t siguiente = 0;   // index of the next entry to decode
    std::optional<Fallo> roto;   // a failure leaves the stream where nothing more can be trusted

    explicit Estado(const Archivo& a) : archivo(a), entrada{a.flujo.data(), a.flujo.size(), 0} {
        // The frames were checked against this window already; the decoder holds to it too.
        if (!dctx || ZSTD_isError(ZSTD_DCtx_setParameter(dctx.get(), ZSTD_d_windowLogMax, VENTANA_LOG_MAX))) {
            roto = fallo_solido("no se pudo preparar el descompresor Zstandard");
        }
    }

    // More decoded bytes; false when the stream has ended between frames with none left.
    Resultado<bool> rellenar() {
        desde = hasta = 0;
        while (hasta == 0) {
            if (entrada.pos == entrada.size) {
                if (fin_de_marco) return false;
                return fallo_solido("el tar comprimido del paquete sólido termina antes de tiempo");
            }
            ZSTD_outBuffer salida{bufer.data(), bufer.size(), 0};
            const std::size_t antes = entrada.pos;
            const std::size_t r = ZSTD_decompressStream(dctx.get(), &salida, &entrada);
            if (ZSTD_isError(r)) {
                return fallo_solido(std::string("el tar comprimido del paquete sólido está dañado (") +
                                    ZSTD_getErrorName(r) + ")");
            }
            fin_de_marco = r == 0;
            hasta = salida.pos;
            if (hasta == 0 && entrada.pos == antes) {
                return fallo_solido("el tar comprimido del paquete sólido termina antes de tiempo");
            }
        }
        return true;
    }

    // Passes the next `n` bytes of the tar to `usar`, piece by piece, straight from the buffer.
    template <class F>
    Resultado<> pasar(std::uint64_t n, F usar) {
        while (n > 0) {
            if (desde == hasta) {
                auto hay = rellenar();
                if (!hay) return std::move(hay).fallo();
                if (!hay.valor()) return fallo_solido("el tar del paquete sólido termina antes de tiempo");
            }
            const std::size_t trozo = static_cast<std::size_t>(std::min<std::uint64_t>(n, hasta - desde));
            const std::span<const std::uint8_t> pieza(bufer.data() + desde, trozo);
            desde += trozo;
            posicion += trozo;
            n -= trozo;
            if (auto r = usar(pieza); !r) return r;
        }
        return {};
    }

    Resultado<> leer(std::span<std::uint8_t> destino) {
        std::size_t puestos = 0;
        return pasar(destino.size(), [&](std::span<const std::uint8_t> pieza) -> Resultado<> {
            std::copy(pieza.begin(), pieza.end(), destino.begin() + static_cast<std::ptrdiff_t>(puestos));
            puestos += pieza.size();
            return {};
        });
    }

    Resultado<> saltar(std::uint64_t n) {
        return pasar(n, [](std::span<const std::uint8_t>) -> Resultado<> { return {}; });
    }

    Resultado<Cabecera> cabecera(const Entrada& e) {
        std::array<std::uint8_t, BLOQUE_TAR> bloque{};
        if (auto r = leer(bloque); !r) return std::move(r).fallo();
        if (es_bloque_vacio(bloque)) return fallo_entrada(e, "falta en el tar, que termina antes");
        auto c = leer_cabecera(bloque);
        if (!c) return fallo_entrada(e, "no se puede leer del tar: " + c.fallo().texto_corto());
        return c;
    }

    // The member's headers, a pax one first when there is one, up to its content.
    Resultado<Cabecera> miembro(const Entrada& e) {
        if (posicion != e.desplazamiento) {
            return fallo_entrada(e, "no empieza en el tar donde dice el índice (" + std::to_string(e.desplazamiento) +
                                        ", y está en " + std::to_string(posicion) + ")");
        }
        auto c = cabecera(e);
        if (!c || c.valor().tipo == Tipo::Archivo) return c;
        if (c.valor().tamano > MAX_PAX) return fallo_entrada(e, "tiene en el tar una cabecera pax demasiado larga");
        std::vector<std::uint8_t> registros(static_cast<std::size_t>(c.valor().tamano));
        if (auto r = leer(registros); !r) return std::move(r).fallo();
        if (auto r = saltar(relleno_tar(c.valor().tamano)); !r) return std::move(r).fallo();
        auto ruta = leer_pax(std::string_view(reinterpret_cast<const char*>(registros.data()), registros.size()));
        if (!ruta) return fallo_entrada(e, "no se puede leer del tar: " + ruta.fallo().texto_corto());
        auto archivo = cabecera(e);
        if (!archivo) return archivo;
        if (archivo.valor().tipo != Tipo::Archivo)
            return fallo_entrada(e, "tiene en el tar dos cabeceras pax seguidas");
        archivo.valor().nombre = std::move(ruta).valor();
        return archivo;
    }

    // One entry through its checks; its content goes to `sumidero` (or nowhere).
    Resultado<> decodificar(const Entrada& e, const zip::Sumidero* sumidero) {
        auto c = miembro(e);
        if (!c) return std::move(c).fallo();
        if (c.valor().nombre != e.nombre) {
            return fallo_entrada(
                e, "no es la que el tar tiene en su sitio (" + zip::nombre_visible(c.valor().nombre) + ")");
        }
        if (c.valor().tamano != e.tamano) {
            return fallo_entrada(e, "ocupa " + std::to_string(c.valor().tamano) +
                                        " bytes en el tar, y el índice dice " + std::to_string(e.tamano));
        }
        std::uint32_t crc = 0;
        auto pasado = pasar(e.tamano, [&](std::span<const std::uint8_t> pieza) -> Resultado<> {
            crc = zip::crc32(crc, pieza);
            return sumidero ? (*sumidero)(pieza) : Resultado<>();
        });
        if (!pasado) return pasado;
        if (crc != e.crc32) return fallo_entrada(e, "no supera la comprobación CRC-32 del índice");
        return saltar(relleno_tar(e.tamano));
    }

    // Entries up to `hasta_indice` (not included) decoded and dropped.
    Resultado<> dejar_atras(std::size_t hasta_indice) {
        for (; siguiente < hasta_indice; ++siguiente) {
            if (auto r = decodificar(archivo.entradas[siguiente], nullptr); !r) return r;
        }
        return {};
    }

    // The tar's two empty blocks, then nothing: no byte decoded, no frame begun.
    Resultado<> cerrar() {
        std::array<std::uint8_t, 2 * BLOQUE_TAR> fin{};
        if (auto r = leer(fin); !r) return r;
        if (!std::all_of(fin.begin(), fin.end(), [](std::uint8_t c) { return c == 0; })) {
            return fallo_solido("el tar del paquete sólido tiene algo más tras su última entrada");
        }
        if (desde != hasta) return fallo_solido("el tar del paquete sólido tiene datos tras su final");
        auto mas = rellenar();
        if (!mas) return std::move(mas).fallo();
        if (mas.valor()) return fallo_solido("el tar del paquete sólido tiene datos tras su final");
        return {};
    }

    // Any failure leaves the stream unusable: it is kept and given again.
    Resultado<> recordar(Resultado<> r) {
        if (!r) roto = r.fallo();
        return r;
    }
};

Lector::Lector(const Archivo& archivo) : estado_(std::make_unique<Estado>(archivo)) {}
Lector::~Lector() = default;

Resultado<> Lector::extraer(std::size_t indice, const zip::Sumidero& sumidero) {
    Estado& s = *estado_;
    if (s.roto) return *s.roto;
    if (indice >= s.archivo.entradas.size()) {
        return fallo_solido("el paquete sólido no tiene la entrada número " + std::to_string(indice + 1));
    }
    if (indice < s.siguiente) {
        return fallo_solido("el paquete sólido se lee en orden, y la entrada número " + std::to_string(indice + 1) +
                            " ya quedó atrás");
    }
    if (auto r = s.recordar(s.dejar_atras(indice)); !r) return r;
    auto r = s.decodificar(s.archivo.entradas[indice], &sumidero);
    ++s.siguiente;
    return s.recordar(std::move(r));
}

Resultado<> Lector::terminar() {
    Estado& s = *estado_;
    if (s.roto) return *s.roto;
    if (auto r = s.recordar(s.dejar_atras(s.archivo.entradas.size())); !r) return r;
    return s.recordar(s.cerrar());
}

}  // namespace tendora::solido

// Where the installer and the uninstaller may write or delete: one judge for both, deciding
// by what a folder is (its identity) as well as by how it is spelled. Portable.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tendora {

// What a file or folder is, however it is reached: its volume and its ID there.
struct Identidad {
    std::uint64_t volumen = 0;
    std::array<std::uint8_t, 16> archivo{};
    friend bool operator==(const Identidad&, const Identidad&) = default;
};

// Why a folder is protected.
enum class Motivo : std::uint8_t {
    RaizDeDisco,
    ArchivosDePrograma,
    Windows,
    DatosDePrograma,    // ProgramData: every user's
    CarpetaDelUsuario,  // the profile, Desktop, Documents…: the folder itself
    DatosDelNegocio,
};

// The protected folders, in the order they are judged, and where their paths are read.
struct Fuente {
    enum class Tipo : std::uint8_t { Variable, CarpetaShell, DatosDelNegocio };
    Tipo tipo;
    std::string_view nombre;  // the variable or the User Shell Folders value
    Motivo motivo;
};
std::span<const Fuente> fuentes_protegidas();

// Only the folder itself, or everything below it too.
bool protege_lo_de_dentro(Motivo motivo);

// One protected folder as found on this system.
struct Protegida {
    std::string ruta;                    // its comparable form
    std::optional<Identidad> identidad;  // nothing when it does not exist
    Motivo motivo;
};

// What is known of the folder being judged.
struct Situacion {
    std::string forma;  // its comparable form: full, long names, no \\?\ prefix
    // The identities of the nearest existing folder on its way (links resolved) and of each
    // folder above that one, nearest first; nothing for one whose identity is unknown or not
    // worth asking (no protected folder can be it).
    std::vector<std::optional<Identidad>> ascendencia;
    std::size_t distancia = 0;  // how far below ascendencia[0] the folder lies: 0 when it exists
    bool raiz_real = false;     // it exists and really is the root of a volume (a subst drive's, say)
};

// Whether the folder is the one at `ruta` with `identidad` (or lies below it, with
// `con_lo_de_dentro`): when its path says so, or when that identity is on its way.
bool cae_en(const Situacion& lugar, std::string_view ruta, const std::optional<Identidad>& identidad,
            bool con_lo_de_dentro);

// The protection a folder breaks, with the protected folder's comparable form (empty for a
// drive root).
struct Rechazo {
    Motivo motivo;
    std::string protegida;
};

// The first protection the folder breaks: a drive root, then the list in order.
std::optional<Rechazo> juzgar_lugar(const Situacion& lugar, const std::vector<Protegida>& protegidas);

// A drive with its root ("C:\") or a network share ("\\server\share\..."), without "." or ".."
// on the way: a folder named through them could lead anywhere.
bool es_ruta_completa(std::string_view ruta);

// The text judgement for paths that do not exist: component-wise, ASCII case folded.
bool ruta_dentro_de(std::string_view ruta, std::string_view base);
bool ruta_igual_a(std::string_view a, std::string_view b);
}  // namespace tendora

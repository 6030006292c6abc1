/*
 * Decides whether a folder may be used, from facts gathered beforehand: its comparable form, the
 * identities on its way and the list of protected folders. juzgar_lugar refuses roots first, then
 * asks cae_en about each protected folder and stops at the first match. Each match is tried by
 * text and then by identity, so a folder reached under another spelling is still recognised.
 * Nothing here touches the system.
 */
#include "seguridad/juez.hpp"

#include "rutas/ruta.hpp"
#include "texto/texto.hpp"

namespace tendora {
namespace {

using T = Fuente::Tipo;
// The order decides which reason is reported, since the first match wins. The business data lies
// below APPDATA, but the user-folder rows cover only the folder itself, so a path inside that data
// passes them and is caught by the last row.
constexpr Fuente FUENTES[] = {
    {T::Variable, "ProgramFiles", Motivo::ArchivosDePrograma},
    {T::Variable, "ProgramFiles(x86)", Motivo::ArchivosDePrograma},
    {T::Variable, "ProgramW6432", Motivo::ArchivosDePrograma},
    {T::Variable, "CommonProgramFiles", Motivo::ArchivosDePrograma},
    {T::Variable, "CommonProgramFiles(x86)", Motivo::ArchivosDePrograma},
    {T::Variable, "CommonProgramW6432", Motivo::ArchivosDePrograma},
    {T::Variable, "WINDIR", Motivo::Windows},
    {T::Variable, "SystemRoot", Motivo::Windows},
    {T::Variable, "ProgramData", Motivo::DatosDePrograma},
    {T::Variable, "ALLUSERSPROFILE", Motivo::DatosDePrograma},
    {T::Variable, "USERPROFILE", Motivo::CarpetaDelUsuario},
    {T::Variable, "APPDATA", Motivo::CarpetaDelUsuario},
    {T::Variable, "LOCALAPPDATA", Motivo::CarpetaDelUsuario},
    {T::Variable, "TEMP", Motivo::CarpetaDelUsuario},
    {T::Variable, "TMP", Motivo::CarpetaDelUsuario},
    {T::CarpetaShell, "Desktop", Motivo::CarpetaDelUsuario},
    {T::CarpetaShell, "Personal", Motivo::CarpetaDelUsuario},                                // Documents
    {T::CarpetaShell, "{374DE290-123F-4565-9164-39C4925E467B}", Motivo::CarpetaDelUsuario},  // Downloads
    {T::CarpetaShell, "My Music", Motivo::CarpetaDelUsuario},
    {T::CarpetaShell, "My Pictures", Motivo::CarpetaDelUsuario},
    {T::CarpetaShell, "My Video", Motivo::CarpetaDelUsuario},
    {T::CarpetaShell, "Start Menu", Motivo::CarpetaDelUsuario},
    {T::CarpetaShell, "Programs", Motivo::CarpetaDelUsuario},
    {T::DatosDelNegocio, "", Motivo::DatosDelNegocio},
};

bool separador(char c) { return c == '\\' || c == '/'; }

bool tiene_saltos(std::string_view ruta) {
    for (std::size_t inicio = 0; inicio <= ruta.size();) {
        std::size_t fin = inicio;
        while (fin < ruta.size() && !separador(ruta[fin])) ++fin;
        const std::string_view nombre = ruta.substr(inicio, fin - inicio);
        // Only a whole name counts: "a..b" is no jump.
        if (nombre == "." || nombre == "..") return true;
        inicio = fin + 1;
    }
    return false;
}

}  // namespace

std::span<const Fuente> fuentes_protegidas() { return FUENTES; }

// The default install folder lies below LOCALAPPDATA, so protecting what is inside the user's
// folders would refuse it.
bool protege_lo_de_dentro(Motivo motivo) { return motivo != Motivo::CarpetaDelUsuario; }

bool cae_en(const Situacion& lugar, std::string_view ruta, const std::optional<Identidad>& identidad,
            bool con_lo_de_dentro) {
    // An empty path has no components and would be the start of every other, so it must not reach
    // the text comparison.
    if (!ruta.empty() && (con_lo_de_dentro ? ruta_dentro_de(lugar.forma, ruta) : ruta_igual_a(lugar.forma, ruta))) {
        return true;
    }
    // Two empty optionals compare equal, so without this return an unknown identity would match
    // every unknown entry in ascendencia.
    if (!identidad) return false;
    for (std::size_t i = 0; i < lugar.ascendencia.size(); ++i) {
        // The sum is 0 only for the folder itself, when it exists. If C:\P exists and C:\P\a\b is
        // judged, distancia is 2, so C:\P matches only when its inside is protected too.
        if (lugar.ascendencia[i] == identidad && (con_lo_de_dentro || lugar.distancia + i == 0)) return true;
    }
    return false;
}

std::optional<Rechazo> juzgar_lugar(const Situacion& lugar, const std::vector<Protegida>& protegidas) {
    // raiz_real catches a root whose spelling looks like an ordinary folder. An empty form has no
    // parent and is refused here as well.
    if (!ruta_tiene_padre(lugar.forma) || lugar.raiz_real) return Rechazo{Motivo::RaizDeDisco, {}};
    for (const Protegida& p : protegidas) {
        if (cae_en(lugar, p.ruta, p.identidad, protege_lo_de_dentro(p.motivo))) return Rechazo{p.motivo, p.ruta};
    }
    return std::nullopt;
}

bool es_ruta_completa(std::string_view ruta) {
    // The \\?\ forms start with a separator too.
    const bool con_raiz = (ruta.size() >= 3 && ruta[1] == ':' && separador(ruta[2])) ||
                          (ruta.size() >= 2 && separador(ruta[0]) && separador(ruta[1]));
    // con_raiz ensures at least two characters, which substr needs. Skipping those two makes
    // "\\.\x" start with the name ".", so device paths are refused.
    return con_raiz && !tiene_saltos(ruta.substr(2));
}

bool ruta_dentro_de(std::string_view ruta, std::string_view base) {
    // Names compare exactly underneath, so both sides are folded first. Whole names must match:
    // "C:\Windows2" is not inside "C:\Windows".
    return ruta_empieza_con(mayusculas_ascii(ruta), mayusculas_ascii(base));
}

bool ruta_igual_a(std::string_view a, std::string_view b) {
    return ruta_es_igual(mayusculas_ascii(a), mayusculas_ascii(b));
}

}  // namespace tendora

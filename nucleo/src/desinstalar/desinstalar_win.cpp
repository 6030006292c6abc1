#include "desinstalar/desinstalar.hpp"

#include <windows.h>
#include <objbase.h>
#include <shlguid.h>
#include <shobjidl.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "bitacora/bitacora.hpp"
#include "instancias/instancias.hpp"
#include "paquete/paquete.hpp"
#include "producto/producto.hpp"
#include "registro/desinstalacion.hpp"
#include "rutas/ruta.hpp"
#include "rutas/rutas.hpp"
#include "texto/texto.hpp"
#include "win/archivo.hpp"
#include "win/listado.hpp"
#include "win/recurso.hpp"
#include "win/registro.hpp"
#include "win/texto_win.hpp"

namespace tendora {
namespace {

bool igual_sin_caso(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

bool no_esta(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

std::optional<std::wstring> destino_real(const std::wstring& ruta) {
    auto h = win::abrir_para_consultar(ruta);
    if (!h) return std::nullopt;
    return win::ruta_final(h.get());
}

// Whether the entry itself is a link, judged as its folder lists it (never followed).
bool es_enlace_propio(const std::wstring& ruta) {
    WIN32_FIND_DATAW dato{};
    win::Busqueda b(FindFirstFileExW(ruta.c_str(), FindExInfoBasic, &dato, FindExSearchNameMatch, nullptr, 0));
    return b && es_enlace(dato.dwFileAttributes, dato.dwReserved0);
}

enum class Suerte { Borrado, NoEstaba, Conservado };

// Removes what the list names below one folder, never through a link: an entry must resolve
// to exactly where it stands below the folder's own real path.
class Limpieza {
public:
    Limpieza(std::wstring carpeta, std::wstring real) : carpeta_(std::move(carpeta)), real_(std::move(real)) {}

    Resultado<Suerte> archivo(const std::string& relativa) const {
        const std::wstring ruta = dentro(relativa);
        // Wine deletes what a link to a file leads to, and lists such a link as a plain file:
        // only where the file really is tells it apart.
        if (!en_su_sitio(relativa)) return existe(win::estrecho(ruta)) ? Suerte::Conservado : Suerte::NoEstaba;
        const DWORD attr = GetFileAttributesW(ruta.c_str());
        if (attr == INVALID_FILE_ATTRIBUTES) {
            const DWORD error = GetLastError();
            if (no_esta(error)) return Suerte::NoEstaba;
            return Fallo("no se pudo borrar " + relativa, fallo_sistema(error));
        }
        if ((attr & FILE_ATTRIBUTE_DIRECTORY) != 0) return Suerte::Conservado;  // a folder where a file was put
        if ((attr & FILE_ATTRIBUTE_READONLY) != 0) SetFileAttributesW(ruta.c_str(), attr & ~FILE_ATTRIBUTE_READONLY);
        if (!DeleteFileW(ruta.c_str())) {
            const DWORD error = GetLastError();
            if (no_esta(error)) return Suerte::NoEstaba;
            return Fallo("no se pudo borrar " + relativa, fallo_sistema(error));
        }
        return Suerte::Borrado;
    }

    // Only an empty folder goes; one the user filled, or a link, stays without a word.
    void carpeta(const std::string& relativa) const {
        if (en_su_sitio(relativa)) RemoveDirectoryW(dentro(relativa).c_str());
    }

private:
    std::wstring dentro(std::string_view relativa) const { return win::ancho(unir(win::estrecho(carpeta_), relativa)); }

    bool en_su_sitio(const std::string& relativa) const {
        auto real = destino_real(relativa.empty() ? carpeta_ : dentro(relativa));
        const std::wstring esperado = relativa.empty() ? real_ : real_ + L"\\" + win::ancho(relativa);
        return real && igual_sin_caso(*real, esperado);
    }

    std::wstring carpeta_;
    std::wstring real_;
};

std::wstring sin_separador_final(std::wstring ruta) {
    while (ruta.size() > 1 && (ruta.back() == L'\\' || ruta.back() == L'/')) ruta.pop_back();
    return ruta;
}

// Every entry of the list; the failures are logged one by one and the first is returned.
Resultado<> borrar_archivos(const Limpieza& limpieza, const ListaDesinstalar& lista) {
    std::uint64_t borrados = 0;
    std::uint64_t fallidos = 0;
    std::optional<Fallo> primero;
    for (const std::string& relativa : lista.archivos) {
        auto suerte = limpieza.archivo(relativa);
        if (!suerte) {
            bitacora("Aviso: " + suerte.fallo().texto_completo());
            ++fallidos;
            if (!primero) primero = suerte.fallo();
        } else if (suerte.valor() == Suerte::Borrado) {
            ++borrados;
        } else if (suerte.valor() == Suerte::Conservado) {
            bitacora("Aviso: se conserva " + relativa + ": no es un archivo o pasa por un enlace");
        }
    }
    bitacora("Archivos borrados: " + std::to_string(borrados));
    if (primero) {
        return Fallo("no se pudieron borrar " + std::to_string(fallidos) +
                         " archivo(s) de Tendora; los accesos y la clave de desinstalación se conservan para "
                         "volver a intentarlo",
                     std::move(*primero));
    }
    return {};
}

// The folder goes when nothing else is left in it; a link in its place is never removed.
bool quitar_carpeta(const std::string& carpeta) {
    const std::wstring ruta = win::ancho(carpeta);
    if (!es_enlace_propio(ruta)) RemoveDirectoryW(ruta.c_str());
    if (!existe(carpeta)) return true;
    bitacora("La carpeta " + carpeta + " se conserva: tiene archivos que no son de Tendora.");
    return false;
}

Resultado<std::string> destino_de_acceso(const std::wstring& acceso) {
    const win::ApartamentoCom apartamento;
    win::PunteroCom<IShellLinkW> enlace;
    HRESULT hr =
        CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, enlace.receptor_sin_tipo());
    if (FAILED(hr) || !enlace) return Fallo("no se pudo crear el objeto ShellLink de Windows", fallo_com(hr));
    win::PunteroCom<IPersistFile> archivo;
    hr = enlace->QueryInterface(IID_IPersistFile, archivo.receptor_sin_tipo());
    if (FAILED(hr) || !archivo) return Fallo("ShellLink no expuso IPersistFile", fallo_com(hr));
    if (hr = archivo->Load(acceso.c_str(), STGM_READ); FAILED(hr)) return fallo_com(static_cast<std::uint32_t>(hr));
    wchar_t destino[MAX_PATH * 4] = {};
    if (hr = enlace->GetPath(destino, static_cast<int>(std::size(destino)), nullptr, SLGP_RAWPATH); FAILED(hr)) {
        return fallo_com(static_cast<std::uint32_t>(hr));
    }
    return win::estrecho(destino);
}

// A Tendora.lnk goes only when it points into the folder: one of another install, or one
// the user aimed elsewhere, is not ours; nor is a file link in its place.
void quitar_acceso(std::string_view carpeta, const Resultado<std::string>& sitio) {
    if (!sitio) return;
    const std::string nombre = std::string(NOMBRE_PRODUCTO) + ".lnk";
    const std::string acceso = unir(sitio.valor(), nombre);
    if (!existe(acceso)) return;
    auto real = destino_real(win::ancho(acceso));
    auto real_sitio = destino_real(win::ancho(sitio.valor()));
    if (!real || !real_sitio || !igual_sin_caso(*real, sin_separador_final(*real_sitio) + L"\\" + win::ancho(nombre))) {
        bitacora("Aviso: se conserva el acceso " + acceso + ": es un enlace");
        return;
    }
    auto destino = destino_de_acceso(win::ancho(acceso));
    if (!destino) {
        bitacora("Aviso: se conserva el acceso " + acceso + " (" + destino.fallo().texto_completo() + ")");
    } else if (!ruta_dentro_de(destino.valor(), carpeta)) {
        bitacora("Aviso: se conserva el acceso " + acceso + ": apunta a " + destino.valor());
    } else if (!DeleteFileW(win::ancho(acceso).c_str())) {
        const Fallo error = ultimo_fallo_sistema();
        bitacora("Aviso: no se pudo borrar el acceso " + acceso + " (" + error.texto_completo() + ")");
    } else {
        bitacora("Acceso borrado: " + acceso);
    }
}

// The key goes only when it names this folder: a later install elsewhere owns it otherwise.
Resultado<> quitar_clave(std::string_view carpeta) {
    const std::wstring subclave = win::ancho(SUBCLAVE_DESINSTALACION);
    std::optional<std::string> registrada;
    {
        auto clave = win::abrir_clave(HKEY_CURRENT_USER, subclave);
        if (!clave && clave.fallo().codigo() == ERROR_FILE_NOT_FOUND) return {};
        if (!clave) return Fallo("no se pudo leer la clave de desinstalación del registro", std::move(clave).fallo());
        registrada = win::leer_texto(clave.valor().get(), "InstallLocation");
    }
    const std::string lugar = registrada ? std::string(quitar_comillas(recortar_blancos(*registrada))) : std::string();
    if (!ruta_igual_a(lugar, carpeta)) {
        bitacora("Aviso: la clave de desinstalación es de otra carpeta (" + lugar + "); se conserva");
        return {};
    }
    if (const LSTATUS r = RegDeleteKeyW(HKEY_CURRENT_USER, subclave.c_str()); r != ERROR_SUCCESS) {
        return Fallo("no se pudo quitar la clave de desinstalación del registro",
                     fallo_sistema(static_cast<std::uint32_t>(r)));
    }
    bitacora("Quitado de Agregar o quitar programas.");
    return {};
}

// Calls `cada` with the path below `base` of every entry, deepest first, the folder's own
// (empty) last; stops at the first failure.
template <class Funcion>
Resultado<> recorrer_arbol(const std::wstring& base, const std::wstring& relativa, const Funcion& cada) {
    // The listing is closed before the folder itself is handed over.
    Resultado<> hecho;
    win::listar_carpeta(relativa.empty() ? base : base + L"\\" + relativa, [&](const WIN32_FIND_DATAW& dato) {
        const std::wstring_view nombre = dato.cFileName;
        const std::wstring debajo = relativa.empty() ? std::wstring(nombre) : relativa + L"\\" + std::wstring(nombre);
        const bool carpeta_propia = (dato.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                                    !es_enlace(dato.dwFileAttributes, dato.dwReserved0);
        hecho = carpeta_propia ? recorrer_arbol(base, debajo, cada) : cada(debajo, dato.dwFileAttributes);
        return hecho.ok();
    });
    if (!hecho) return hecho;
    return cada(relativa, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

// The business data goes whole or not at all: a link anywhere in it stops the removal before
// anything is touched, since removing a link can reach what it leads to.
Resultado<> borrar_arbol(const std::wstring& base) {
    const auto ruta_de = [&](const std::wstring& relativa) {
        return relativa.empty() ? base : base + L"\\" + relativa;
    };
    auto real = destino_real(base);
    if (!real) {
        Fallo causa = ultimo_fallo_sistema();
        return Fallo("no se pudo abrir " + win::estrecho(base), std::move(causa));
    }
    const std::wstring real_base = sin_separador_final(std::move(*real));
    auto sin_enlaces = recorrer_arbol(base, L"", [&](const std::wstring& relativa, DWORD) -> Resultado<> {
        auto destino = destino_real(ruta_de(relativa));
        if (destino && !igual_sin_caso(*destino, relativa.empty() ? real_base : real_base + L"\\" + relativa)) {
            return Fallo(win::estrecho(ruta_de(relativa)) + " es un enlace; no se borró nada");
        }
        return {};
    });
    if (!sin_enlaces) return sin_enlaces;
    return recorrer_arbol(base, L"", [&](const std::wstring& relativa, DWORD atributos) -> Resultado<> {
        const std::wstring ruta = ruta_de(relativa);
        const bool carpeta = (atributos & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (!carpeta && (atributos & FILE_ATTRIBUTE_READONLY) != 0) {
            SetFileAttributesW(ruta.c_str(), atributos & ~FILE_ATTRIBUTE_READONLY);
        }
        if (!(carpeta ? RemoveDirectoryW(ruta.c_str()) : DeleteFileW(ruta.c_str()))) {
            Fallo causa = ultimo_fallo_sistema();
            return Fallo("no se pudo borrar " + win::estrecho(ruta), std::move(causa));
        }
        return {};
    });
}

Resultado<> tratar_datos(bool borrar) {
    auto datos = carpeta_datos_negocio();
    if (!datos) return {};
    if (!existe(datos.valor())) return {};
    if (!borrar) {
        bitacora("Datos del negocio conservados en " + datos.valor());
        return {};
    }
    const std::wstring ruta = win::ancho(datos.valor());
    auto hecho = es_enlace_propio(ruta) ? Resultado<>(Fallo(datos.valor() + " es un enlace; no se borró nada"))
                                        : borrar_arbol(ruta);
    if (!hecho) return Fallo("no se pudieron borrar los datos del negocio", std::move(hecho).fallo());
    bitacora("Datos del negocio borrados: " + datos.valor());
    return {};
}

// \\?\C:\x is C:\x and \\?\UNC\server\share is \\server\share, as the comparisons know them.
std::string sin_prefijo_largo(std::string ruta) {
    if (ruta.starts_with("\\\\?\\UNC\\")) return "\\\\" + ruta.substr(8);
    if (ruta.starts_with("\\\\?\\")) return ruta.substr(4);
    return ruta;
}

std::vector<std::string> variables(std::initializer_list<std::string_view> nombres) {
    std::vector<std::string> valores;
    for (std::string_view n : nombres) {
        if (auto v = leer_variable(n)) valores.push_back(*v);
    }
    return valores;
}

}  // namespace

Resultado<std::string> carpeta_datos_negocio() {
    auto appdata = carpeta_appdata();
    if (!appdata) return std::move(appdata).fallo();
    return unir(appdata.valor(), IDENTIFICADOR_APP);
}

Resultado<ListaDesinstalar> lista_interna() {
    HRSRC recurso = FindResourceW(nullptr, L"LISTA", MAKEINTRESOURCEW(10));  // RT_RCDATA
    HGLOBAL cargado = recurso != nullptr ? LoadResource(nullptr, recurso) : nullptr;
    const void* datos = cargado != nullptr ? LockResource(cargado) : nullptr;
    if (datos == nullptr) return Fallo("el desinstalador no trae la lista de archivos de Tendora");
    return leer_lista({static_cast<const char*>(datos), SizeofResource(nullptr, recurso)});
}

Resultado<> validar_carpeta_desinstalar(std::string_view carpeta, const ListaDesinstalar& lista) {
    CarpetasProtegidas protegidas;
    protegidas.sistema =
        variables({"WINDIR", "SystemRoot", "ProgramFiles", "ProgramFiles(x86)", "ProgramW6432", "ProgramData"});
    protegidas.usuario = variables({"USERPROFILE", "APPDATA", "LOCALAPPDATA", "TEMP", "TMP"});
    for (auto sitio : {carpeta_escritorio(), carpeta_programas()}) {
        if (sitio) protegidas.usuario.push_back(sitio.valor());
    }
    if (auto datos = carpeta_datos_negocio()) protegidas.datos = datos.valor();
    if (auto juicio = juzgar_carpeta(carpeta, protegidas); !juicio) return juicio;
    // Where it really leads counts as much as how it is named: a link to a system folder is one.
    if (auto real = destino_real(win::ancho(carpeta))) {
        if (auto juicio = juzgar_carpeta(sin_prefijo_largo(win::estrecho(*real)), protegidas); !juicio) return juicio;
    }

    // A cut-off update may have set every listed file aside; its journal is ours.
    if (existe(unir(carpeta, EJECUTABLE_APP)) || tiene_diario(carpeta)) return {};
    // The uninstaller itself proves nothing: it is always there, wherever it was started.
    for (const std::string& relativa : lista.archivos) {
        if (!ruta_igual_a(relativa, DESINSTALADOR) && existe(unir(carpeta, relativa))) return {};
    }
    return Fallo("no se desinstala nada de " + std::string(carpeta),
                 Fallo("no tiene Tendora.exe ni ningún otro archivo de Tendora"));
}

Resultado<InformeDesinstalar> desinstalar(std::string_view carpeta, const ListaDesinstalar& lista, bool borrar_datos) {
    bitacora("Carpeta de instalación: " + std::string(carpeta));
    if (auto valida = validar_carpeta_desinstalar(carpeta, lista); !valida) return std::move(valida).fallo();

    if (const std::uint64_t cerradas = cerrar_instancias(carpeta); cerradas > 0) {
        bitacora("Se cerraron " + std::to_string(cerradas) + " instancia(s) de Tendora en ejecución.");
    }
    // An update cut off in this folder is completed or undone first, and our temporary
    // files go: what is removed next is one whole version.
    if (auto reparada = reparar_carpeta(carpeta); !reparada) return std::move(reparada).fallo();

    const std::wstring propia = win::ancho(carpeta);
    auto real = destino_real(propia);
    if (!real) {
        Fallo causa = ultimo_fallo_sistema();
        return Fallo("no se pudo abrir " + std::string(carpeta), std::move(causa));
    }
    const Limpieza limpieza(propia, sin_separador_final(std::move(*real)));
    auto borrados = borrar_archivos(limpieza, lista);
    for (const std::string& relativa : lista.carpetas) limpieza.carpeta(relativa);
    if (!borrados) return std::move(borrados).fallo();
    InformeDesinstalar informe;
    informe.carpeta_conservada = !quitar_carpeta(std::string(carpeta));

    quitar_acceso(carpeta, carpeta_escritorio());
    quitar_acceso(carpeta, carpeta_programas());
    if (auto quitada = quitar_clave(carpeta); !quitada) return std::move(quitada).fallo();
    if (auto datos = tratar_datos(borrar_datos); !datos) return std::move(datos).fallo();
    return informe;
}

}  // namespace tendora

#include <windows.h>

#include <vector>

#include "lanzador/lanzador.hpp"
#include "marco/marco.hpp"
#include "marco/navegador.hpp"
#include "rutas/ruta.hpp"
#include "rutas/rutas.hpp"
#include "texto/texto.hpp"
#include "win/texto_win.hpp"

namespace tendora::marco {

namespace {

// Names a file: the page's address goes there instead of to a browser (for tests and for
// driving the installer from outside).
constexpr std::string_view VARIABLE_DIRECCION = "TENDORA_SETUP_DIRECCION";
constexpr wchar_t CLAVE_APP_PATHS[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe";
constexpr std::string_view EDGE_BAJO_PROGRAMAS = "Microsoft\\Edge\\Application\\msedge.exe";

// One line, written aside and renamed, so a reader never sees half of it.
Resultado<> escribir_direccion(const std::string& archivo, const std::string& direccion) {
    const std::string provisional = archivo + ".tmp";
    {
        win::ManejadorArchivo h(CreateFileW(win::ancho(provisional).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h) {
            const DWORD error = GetLastError();
            return Fallo("no se pudo crear " + provisional, fallo_sistema(error));
        }
        const std::string linea = direccion + "\n";
        DWORD escritos = 0;
        if (!WriteFile(h.get(), linea.data(), static_cast<DWORD>(linea.size()), &escritos, nullptr)) {
            const DWORD error = GetLastError();
            return Fallo("no se pudo escribir " + provisional, fallo_sistema(error));
        }
    }
    if (!MoveFileExW(win::ancho(provisional).c_str(), win::ancho(archivo).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        const DWORD error = GetLastError();
        return Fallo("no se pudo escribir " + archivo, fallo_sistema(error));
    }
    return {};
}

std::optional<std::string> buscar_navegador() {
    for (HKEY raiz : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        win::Clave clave;
        if (RegOpenKeyExW(raiz, CLAVE_APP_PATHS, 0, KEY_QUERY_VALUE, clave.receptor()) != ERROR_SUCCESS) continue;
        // Some installers quote the path.
        if (auto valor = leer_texto_registro(clave.get(), "")) {
            std::string ruta(quitar_comillas(*valor));
            if (existe(ruta)) return ruta;
        }
    }
    if (auto programas = leer_variable("ProgramFiles(x86)")) {
        std::string ruta = unir(*programas, EDGE_BAJO_PROGRAMAS);
        if (existe(ruta)) return ruta;
    }
    return std::nullopt;
}

// A profile of the shell's own: the browser then runs as a separate instance that owns
// the window, instead of handing the page to one the user already has open.
std::string carpeta_perfil(const Estado& e) {
    std::wstring temporal(MAX_PATH + 1, L'\0');
    temporal.resize(GetTempPathW(static_cast<DWORD>(temporal.size()), temporal.data()));
    return unir(win::estrecho(temporal), e.configuracion.identificador + ".navegador");
}

Resultado<win::Manejador> lanzar_navegador(const std::string& programa, const Estado& e) {
    const auto& v = e.configuracion.ventana;
    const std::vector<std::string> argumentos = {
        "--app=" + direccion(e),
        "--window-size=" + std::to_string(v.ancho) + "," + std::to_string(v.alto),
        "--user-data-dir=" + carpeta_perfil(e),
        "--no-first-run",
    };
    std::wstring linea = win::ancho(linea_de_ordenes(programa, argumentos));
    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    PROCESS_INFORMATION creado{};
    if (!CreateProcessW(win::ancho(programa).c_str(), linea.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &inicio, &creado)) {
        const DWORD error = GetLastError();
        return Fallo("no se pudo iniciar " + programa, fallo_sistema(error));
    }
    win::Manejador hilo(creado.hThread);
    return win::Manejador(creado.hProcess);
}

Resultado<> abrir(Estado& e) {
    if (auto archivo = leer_variable(VARIABLE_DIRECCION); archivo && !archivo->empty()) {
        return escribir_direccion(*archivo, direccion(e));
    }
    auto programa = buscar_navegador();
    if (!programa) return Fallo("no se encontró el navegador que muestra la ventana (msedge.exe)");
    auto proceso = lanzar_navegador(*programa, e);
    if (!proceso) return std::move(proceso).fallo();
    std::lock_guard cerrojo(e.mutex);
    e.navegador = std::move(proceso).valor();
    return {};
}

// The browser's id while it still runs; 0 otherwise. Its handle stays open in `e`, so the
// id cannot pass to another process meanwhile.
DWORD navegador_vivo(Estado& e) {
    std::lock_guard cerrojo(e.mutex);
    if (!e.navegador || WaitForSingleObject(e.navegador.get(), 0) != WAIT_TIMEOUT) return 0;
    return GetProcessId(e.navegador.get());
}

void avisar_ventanas(Estado& e, UINT mensaje, WPARAM parametro) {
    struct Aviso {
        DWORD proceso;
        UINT mensaje;
        WPARAM parametro;
    } aviso{navegador_vivo(e), mensaje, parametro};
    if (aviso.proceso == 0) return;
    EnumWindows(
        [](HWND ventana, LPARAM datos) -> BOOL {
            const auto& a = *reinterpret_cast<const Aviso*>(datos);
            DWORD proceso = 0;
            GetWindowThreadProcessId(ventana, &proceso);
            if (proceso == a.proceso && IsWindowVisible(ventana)) PostMessageW(ventana, a.mensaje, a.parametro, 0);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&aviso));
}

}  // namespace

void minimizar_navegador(Estado& e) { avisar_ventanas(e, WM_SYSCOMMAND, SC_MINIMIZE); }

void cerrar_navegador(Estado& e) { avisar_ventanas(e, WM_CLOSE, 0); }

// A failure ends the run: ejecutar returns it.
void Ventana::mostrar() const {
    Estado& e = *estado_;
    {
        std::lock_guard cerrojo(e.mutex);
        if (e.mostrada || e.terminado) return;
        e.mostrada = true;
    }
    if (auto abierta = abrir(e); !abierta) fallar(e, std::move(abierta).fallo());
}

// The browser opens its window only after this: let it take the foreground then, as the
// process the user just started could.
void Ventana::enfocar() const {
    if (const DWORD proceso = navegador_vivo(*estado_)) AllowSetForegroundWindow(proceso);
}

}  // namespace tendora::marco

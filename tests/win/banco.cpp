/*
 * Starts installer and uninstaller processes for the tests, gathers what they leave, and puts the
 * registry and environment back afterwards. A run goes through iniciar, which builds the
 * environment block and the output files and creates the child, and then through esperar, which
 * waits and reads the exit code, both outputs and the log; ejecutar chains the two. A Proceso
 * carries the paths from one to the other, so the log is looked for in the folder the child was
 * given as TMP. The guard classes save state in their constructor and restore it in their
 * destructor, so they must be alive before a test changes anything. Folders come from one shared
 * root and a process-wide counter.
 */
#include "banco.hpp"

#include <sddl.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <vector>

#include "cuenta/cuenta.hpp"
#include "rutas/sistema.hpp"
#include "turno/nombres.hpp"
#include "win/recurso.hpp"
#include "win/texto_win.hpp"

using tendora::win::ancho;
using tendora::win::estrecho;

namespace banco {
namespace {

// The root is computed at the first call and kept, so a test that later changes TMP through
// GuardiaVariable does not move it. GetTempPathW returns a path that already ends in a backslash,
// which is why the name is appended directly. CreateDirectoryW's result is ignored because the
// folder may be there from an earlier run.
std::string temporal_de_la_prueba() {
    static const std::string raiz = [] {
        wchar_t buffer[MAX_PATH + 1];
        DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
        std::string ruta = estrecho({buffer, n}) + "tendora-pruebas";
        CreateDirectoryW(ancho(ruta).c_str(), nullptr);
        return ruta;
    }();
    return raiz;
}

// Builds the child's environment: this process's variables with `cambios` applied on top. With A=1
// here and changes A to nothing and B to 2, the block is "B=2" and two NULs.
std::wstring bloque_entorno(const Entorno& cambios) {
    // Ordering without regard to case does two jobs: "Path" and "PATH" fall on one entry, so a
    // change replaces the inherited value instead of adding a second one, and the block comes out
    // in the sorted order Windows asks for.
    std::map<std::wstring, std::wstring, decltype([](const std::wstring& a, const std::wstring& b) {
                 return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
             })>
        variables;
    wchar_t* actual = GetEnvironmentStringsW();
    for (const wchar_t* p = actual; *p != L'\0'; p += wcslen(p) + 1) {
        std::wstring_view linea = p;
        auto igual = linea.find(L'=', 1);  // names like "=C:" start with '='
        if (igual == std::wstring_view::npos) continue;
        variables[std::wstring(linea.substr(0, igual))] = std::wstring(linea.substr(igual + 1));
    }
    FreeEnvironmentStringsW(actual);
    for (const auto& [nombre, valor] : cambios) {
        if (valor) {
            variables[nombre] = *valor;
        } else {
            variables.erase(nombre);
        }
    }
    std::wstring bloque;
    for (const auto& [nombre, valor] : variables) bloque += nombre + L"=" + valor + L'\0';
    // Each entry ends in its own NUL; this extra one closes the whole block, and without it
    // CreateProcessW would read past the end.
    bloque += L'\0';
    return bloque;
}

HANDLE archivo_heredable(const std::string& ruta) {
    // TRUE makes the handle inheritable. The child gets it only with this and with the inherit
    // argument that iniciar passes to CreateProcessW.
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    // Sharing both reading and writing lets leer_archivo open the file while the child still has
    // it open for output.
    return CreateFileW(ancho(ruta).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::string corto(const std::string& ruta) {
    wchar_t corta[MAX_PATH] = {};
    // EXPECT is used, not ASSERT, because gtest's fatal assertions can only return from void
    // functions; the same holds in the other helpers here that return a value.
    EXPECT_GT(GetShortPathNameW(ancho(ruta).c_str(), corta, MAX_PATH), 0u) << ruta;
    // A volume without short names makes GetShortPathNameW succeed and hand back the long path, so
    // success alone proves nothing; the two forms must differ.
    EXPECT_NE(std::wstring(corta), ancho(ruta)) << "sin nombre corto: " << ruta;
    return estrecho(corta);
}

std::string carpeta_nueva() {
    static std::atomic<int> contador{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string nombre = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "sin-prueba";
    // Parameterized gtest names contain '/', which Windows would take for a folder separator.
    for (char& c : nombre) {
        if (c == '/') c = '_';
    }
    // The process id keeps runs apart, since folders are left in place, and the counter keeps
    // calls of one test apart: for example Bitacora.Prueba-1234-0 and then Bitacora.Prueba-1234-1.
    std::string ruta = temporal_de_la_prueba() + "\\" + nombre + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                       std::to_string(contador++);
    EXPECT_TRUE(CreateDirectoryW(ancho(ruta).c_str(), nullptr)) << ruta;
    return ruta;
}

// Replaces the file if it exists; empty content leaves a file of 0 bytes. A failed ASSERT leaves
// only this function, so the calling test goes on unless it checks for fatal failures.
void crear_archivo(const std::string& ruta, const std::string& contenido) {
    tendora::win::ArchivoAbierto h(
        CreateFileW(ancho(ruta).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(h) << ruta;
    DWORD escritos = 0;
    ASSERT_TRUE(WriteFile(h.get(), contenido.data(), static_cast<DWORD>(contenido.size()), &escritos, nullptr));
}

// Returns an empty string both for a file that cannot be opened and for an empty one; callers that
// must tell them apart check existence themselves. All three sharing modes are given so that a
// file another process is writing or about to delete can still be read.
std::string leer_archivo(const std::string& ruta) {
    tendora::win::ArchivoAbierto h(CreateFileW(ancho(ruta).c_str(), GENERIC_READ,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    std::string contenido;
    if (!h) return contenido;
    char bloque[4096];
    // A successful read of 0 bytes is the end of the file, so the loop needs both the result and
    // the count.
    DWORD leidos = 0;
    while (ReadFile(h.get(), bloque, sizeof bloque, &leidos, nullptr) && leidos > 0) contenido.append(bloque, leidos);
    return contenido;
}

namespace {
// Recursive half of archivos_de. `relativa` is the path below `carpeta` and becomes the start of
// each key: in C:\t with relativa "a", a file b is stored as a\b. A folder that cannot be listed
// adds nothing.
void anadir_archivos(const std::string& carpeta, const std::string& relativa,
                     std::map<std::string, std::string>& archivos) {
    WIN32_FIND_DATAW d{};
    const std::string aqui = relativa.empty() ? carpeta : carpeta + "\\" + relativa;
    tendora::win::Busqueda b(FindFirstFileW(ancho(aqui + "\\*").c_str(), &d));
    if (!b) return;
    do {
        const std::string nombre = estrecho(d.cFileName);
        // Entering "." or ".." would make the recursion visit the same folders without end.
        if (nombre == "." || nombre == "..") continue;
        const std::string debajo = relativa.empty() ? nombre : relativa + "\\" + nombre;
        if ((d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            anadir_archivos(carpeta, debajo, archivos);
        } else {
            archivos[debajo] = leer_archivo(carpeta + "\\" + debajo);
        }
    } while (FindNextFileW(b.get(), &d));
}
}  // namespace

std::map<std::string, std::string> archivos_de(const std::string& carpeta) {
    std::map<std::string, std::string> archivos;
    anadir_archivos(carpeta, "", archivos);
    return archivos;
}

// Deleting at the start gives the test a registry without leftovers of an earlier run. The result
// is ignored because a missing key is the usual case. vista_ goes into the deletes and into the
// create in escribir, so they act on the same registry view.
GuardiaClave::GuardiaClave(HKEY raiz, std::wstring subclave, REGSAM vista)
    : raiz_(raiz), subclave_(std::move(subclave)), vista_(vista) {
    RegDeleteKeyExW(raiz_, subclave_.c_str(), vista_, 0);
}

GuardiaClave::~GuardiaClave() { RegDeleteKeyExW(raiz_, subclave_.c_str(), vista_, 0); }

void GuardiaClave::escribir(const std::wstring& nombre, DWORD tipo, const void* datos, DWORD tamano) const {
    tendora::win::ClaveRegistro clave;
    // RegCreateKeyExW opens the key when it exists, so several calls add values to one key.
    ASSERT_EQ(RegCreateKeyExW(raiz_, subclave_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | vista_, nullptr,
                              clave.receptor(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(clave.get(), nombre.c_str(), 0, tipo, static_cast<const BYTE*>(datos), tamano),
              ERROR_SUCCESS);
}

void GuardiaClave::escribir_texto(const std::wstring& nombre, const std::wstring& texto, DWORD tipo) const {
    // The size is in bytes and includes the terminator: "0.9.0" has 5 characters, so (5 + 1) * 2 =
    // 12.
    escribir(nombre, tipo, texto.c_str(), static_cast<DWORD>((texto.size() + 1) * sizeof(wchar_t)));
}

GuardiaVariable::GuardiaVariable(const std::wstring& nombre, std::optional<std::wstring> valor) : nombre_(nombre) {
    // Windows limits a variable to 32767 characters, so with the terminator any value fits.
    wchar_t buffer[32768];
    DWORD n = GetEnvironmentVariableW(nombre.c_str(), buffer, 32768);
    // A length of 0 may mean an empty variable or a missing one. Only the not-found error leaves
    // anterior_ unset, which makes the destructor remove the variable instead of setting it to an
    // empty text.
    if (n > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND) anterior_ = std::wstring(buffer, n);
    SetEnvironmentVariableW(nombre.c_str(), valor ? valor->c_str() : nullptr);
}

GuardiaVariable::~GuardiaVariable() {
    SetEnvironmentVariableW(nombre_.c_str(), anterior_ ? anterior_->c_str() : nullptr);
}

std::wstring ruta_setup() { return ruta_windows(TENDORA_SETUP_EXE); }

bool pausar(Entorno& entorno, const std::string& pausa) {
    // The check searches the executable's own bytes for the variable's name, once per test
    // process, since the installer does not change during a run. On failure `entorno` stays as it
    // was.
    static const bool con_gancho =
        leer_archivo(estrecho(ruta_setup())).find("TENDORA_PAUSA_PRUEBA") != std::string::npos;
    if (!con_gancho) {
        ADD_FAILURE() << "el instalador de este árbol no lleva el gancho de las pruebas: "
                         "cmake --preset windows (TENDORA_GANCHOS_PRUEBA=ON) y construir de nuevo";
        return false;
    }
    entorno[L"TENDORA_PAUSA_PRUEBA"] = ancho(pausa);
    return true;
}

testing::AssertionResult cortar_en_el_paso(const std::string& paso, const std::wstring& linea,
                                           const std::wstring& exe) {
    // The signal file lies in a folder made for this call, so it cannot exist before the installer
    // creates it.
    const std::string senal = carpeta_nueva() + "\\llegó";
    Entorno entorno;
    if (!pausar(entorno, paso + "|" + senal)) return testing::AssertionFailure() << "sin el gancho de las pruebas";
    Proceso proceso = iniciar(linea, entorno, exe);
    // The installer creates `senal` at its pause and waits there; it may also end first.
    bool llego = false;
    // While the child lives, each turn waits up to 20 ms on it, so 1500 turns give it about 30
    // seconds.
    for (int i = 0; i < 1500 && !llego; ++i) {
        llego = tendora::existe(senal);
        if (!llego && WaitForSingleObject(proceso.manejador.get(), 20) != WAIT_TIMEOUT) {
            // The child may create the file and end between the check above and the wait, so it is
            // looked for once more before giving up.
            llego = tendora::existe(senal);
            break;
        }
    }
    TerminateProcess(proceso.manejador.get(), 9);
    // TerminateProcess only asks for the end; waiting makes sure the child's files and mutexes are
    // released before the caller inspects the folder.
    WaitForSingleObject(proceso.manejador.get(), 10000);
    if (llego) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "el instalador no llegó al paso " << paso << ": "
                                       << leer_archivo(proceso.ruta_salida);
}

tendora::win::ObjetoNucleo tomar_turno() {
    const auto sid = tendora::sid_del_proceso();
    EXPECT_TRUE(sid);
    tendora::win::MemoriaLocal<void> descriptor;
    EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        tendora::win::ancho(tendora::descriptor_turno(sid.value_or(""))).c_str(), SDDL_REVISION_1,
        descriptor.receptor(), nullptr));
    // `seguridad` only points at the descriptor, so `descriptor` must stay alive until
    // CreateMutexW has run.
    SECURITY_ATTRIBUTES seguridad{sizeof seguridad, descriptor.get(), FALSE};
    const std::wstring nombre = tendora::win::ancho(tendora::nombres_turno(sid).front());
    // TRUE makes the calling thread the owner from the start.
    tendora::win::ObjetoNucleo turno(CreateMutexW(&seguridad, TRUE, nombre.c_str()));
    EXPECT_TRUE(turno);
    // CreateMutexW also succeeds on an existing mutex, but then reports ERROR_ALREADY_EXISTS and
    // gives no ownership, so the handle alone does not prove that the turn was taken.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "el turno ya existía";
    return turno;
}

Proceso iniciar(const std::wstring& linea, Entorno entorno, const std::wstring& exe) {
    Proceso p;
    // p.temporal must match the child's real TMP, because esperar reads the log there. An entry
    // that would remove TMP counts as unset and is replaced by a fresh folder.
    if (auto tmp = entorno.find(L"TMP"); tmp != entorno.end() && tmp->second) {
        p.temporal = estrecho(*tmp->second);
    } else {
        p.temporal = carpeta_nueva();
        entorno[L"TMP"] = entorno[L"TEMP"] = ancho(p.temporal);
    }
    // The output files get a folder of their own, so that tests can demand that the temporary
    // folder holds nothing but the log.
    const std::string base = carpeta_nueva();
    p.ruta_salida = base + "\\salida.txt";
    p.ruta_error = base + "\\error.txt";
    // These are this process's copies; they close on return, while the child keeps its inherited
    // ones.
    tendora::win::ArchivoAbierto salida(archivo_heredable(p.ruta_salida));
    tendora::win::ArchivoAbierto error(archivo_heredable(p.ruta_error));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = salida.get();
    si.hStdError = error.get();
    std::wstring bloque = bloque_entorno(entorno);
    // CreateProcessW may write into its command line, so it needs a buffer of its own.
    std::wstring linea_mutable = linea;
    PROCESS_INFORMATION pi{};
    const auto crear = [&] {
        return CreateProcessW(exe.empty() ? nullptr : exe.c_str(), linea_mutable.data(), nullptr, nullptr, TRUE,
                              CREATE_UNICODE_ENVIRONMENT, bloque.data(), nullptr, &si, &pi);
    };
    // Wine 8 now and then loses a child before it reports its start (ERROR_INTERNAL_ERROR);
    // a second try starts it. Windows never gives this code here, so the retry costs nothing there.
    bool creado = crear();
    if (!creado && GetLastError() == ERROR_INTERNAL_ERROR) creado = crear();
    if (!creado) {
        ADD_FAILURE() << "CreateProcessW: " << GetLastError();
        // The returned Proceso has no handle, which esperar answers with an empty Ejecucion; the
        // failure is already recorded.
        return p;
    }
    // The thread handle is not needed and closes on return; the process handle moves into the
    // result.
    tendora::win::ObjetoNucleo hilo(pi.hThread);
    p.manejador = tendora::win::ObjetoNucleo(pi.hProcess);
    return p;
}

Ejecucion esperar(Proceso& p, DWORD espera_ms) {
    Ejecucion e;
    if (!p.manejador) return e;
    if (WaitForSingleObject(p.manejador.get(), espera_ms) != WAIT_OBJECT_0) {
        TerminateProcess(p.manejador.get(), 99);
        WaitForSingleObject(p.manejador.get(), 5000);
        ADD_FAILURE() << "el instalador no terminó a tiempo";
    }
    // Read after the wait, so a child killed for taking too long shows code 99 here.
    GetExitCodeProcess(p.manejador.get(), &e.codigo);
    e.salida = leer_archivo(p.ruta_salida);
    e.error = leer_archivo(p.ruta_error);
    e.log = leer_archivo(p.temporal + "\\tendora-setup.log");
    return e;
}

HWND ventana_de(const Proceso& proceso, const wchar_t* clase) {
    struct Busca {
        DWORD pid;
        const wchar_t* clase;
        HWND hallada;
    } busca{GetProcessId(proceso.manejador.get()), clase, nullptr};
    // The callback must be a plain function pointer and cannot capture, so the search data travels
    // through the LPARAM. Returning FALSE stops at the first match.
    EnumWindows(
        [](HWND h, LPARAM contexto) -> BOOL {
            auto* b = reinterpret_cast<Busca*>(contexto);
            DWORD pid = 0;
            GetWindowThreadProcessId(h, &pid);
            wchar_t nombre[64] = {};
            GetClassNameW(h, nombre, 64);
            if (pid != b->pid || std::wstring_view(nombre) != b->clase) return TRUE;
            b->hallada = h;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&busca));
    return busca.hallada;
}

Ejecucion ejecutar(const std::wstring& linea, Entorno entorno, const std::wstring& exe) {
    Proceso p = iniciar(linea, std::move(entorno), exe);
    return esperar(p);
}

}  // namespace banco

namespace banco {
namespace {

const std::wstring SHELL_FOLDERS = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

}  // namespace

ValorShell::ValorShell(std::wstring nombre) : nombre_(std::move(nombre)) {
    RegOpenKeyExW(HKEY_CURRENT_USER, SHELL_FOLDERS.c_str(), 0, KEY_ALL_ACCESS, clave_.receptor());
    // On input this is the buffer's capacity in bytes, on output the size of the value, which the
    // destructor needs to write it back.
    DWORD tamano = sizeof datos_;
    existia_ = RegQueryValueExW(clave_.get(), nombre_.c_str(), nullptr, &tipo_, datos_, &tamano) == ERROR_SUCCESS;
    tamano_ = tamano;
    // From here until a call to poner or poner_numero, the test runs with the value missing.
    RegDeleteValueW(clave_.get(), nombre_.c_str());
}

ValorShell::~ValorShell() {
    // Deleting first covers the case where there was no value before: whatever the test put must
    // not stay.
    RegDeleteValueW(clave_.get(), nombre_.c_str());
    if (existia_) RegSetValueExW(clave_.get(), nombre_.c_str(), 0, tipo_, datos_, tamano_);
}

void ValorShell::poner(DWORD tipo, const std::wstring& texto) const {
    RegSetValueExW(clave_.get(), nombre_.c_str(), 0, tipo, reinterpret_cast<const BYTE*>(texto.c_str()),
                   static_cast<DWORD>((texto.size() + 1) * sizeof(wchar_t)));
}

void ValorShell::poner_numero(DWORD n) const {
    RegSetValueExW(clave_.get(), nombre_.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), sizeof n);
}

std::vector<DWORD> procesos_tendora() {
    std::vector<DWORD> pids;
    tendora::win::Instantanea foto(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W e{};
    // Process32FirstW fails unless the structure's size is set beforehand.
    e.dwSize = sizeof e;
    for (BOOL hay = Process32FirstW(foto.get(), &e); hay; hay = Process32NextW(foto.get(), &e)) {
        if (_wcsicmp(e.szExeFile, L"Tendora.exe") == 0) pids.push_back(e.th32ProcessID);
    }
    return pids;
}

void terminar_tendoras() {
    for (DWORD pid : procesos_tendora()) {
        // A process may have ended since the snapshot; it then cannot be opened and is passed
        // over. SYNCHRONIZE is what allows the wait below.
        tendora::win::ObjetoNucleo p(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
        if (p) {
            TerminateProcess(p.get(), 0);
            WaitForSingleObject(p.get(), 5000);
        }
    }
}

std::string valor_desinstalacion(const wchar_t* nombre) {
    wchar_t datos[2048] = {};
    DWORD tamano = sizeof datos;
    // The type filter makes a value of another type fail like a missing one, so both give an empty
    // string. RegGetValueW also guarantees the terminator that the conversion relies on.
    if (RegGetValueW(HKEY_CURRENT_USER, CLAVE_DESINSTALACION.c_str(), nombre, RRF_RT_REG_SZ, nullptr, datos, &tamano) !=
        ERROR_SUCCESS) {
        return {};
    }
    return tendora::win::estrecho(datos);
}

}  // namespace banco

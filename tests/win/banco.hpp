// Test bench: unique folders, registry and environment guards, and runs of the real
// installer with its own environment, redirected output and Windows-side exit code.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lugares.hpp"
#include "win/recurso.hpp"

namespace banco {

// A fresh folder of this test's own below the prefix's temporary folder (left in place:
// the prefix is thrown away after the run).
std::string carpeta_nueva();

void crear_archivo(const std::string& ruta, const std::string& contenido = "");

// The 8.3 form the system gives an existing folder (Wine makes its own kind of short names);
// a test fails when it has none.
std::string corto(const std::string& ruta);
std::string leer_archivo(const std::string& ruta);
// Every file below a folder (names of ours included), by its path below it with "\\" between
// folders, and what it holds; empty when the folder cannot be listed.
std::map<std::string, std::string> archivos_de(const std::string& carpeta);

// Deletes a registry key tree now and again when the test ends.
class GuardiaClave {
public:
    GuardiaClave(HKEY raiz, std::wstring subclave, REGSAM vista = 0);
    ~GuardiaClave();
    GuardiaClave(const GuardiaClave&) = delete;
    GuardiaClave& operator=(const GuardiaClave&) = delete;
    // Creates the key (if needed) and writes one value with raw data.
    void escribir(const std::wstring& nombre, DWORD tipo, const void* datos, DWORD tamano) const;
    void escribir_texto(const std::wstring& nombre, const std::wstring& texto, DWORD tipo = REG_SZ) const;

private:
    HKEY raiz_;
    std::wstring subclave_;
    REGSAM vista_;
};

// Sets (or removes, with nothing) a variable of this process and restores it at the end.
class GuardiaVariable {
public:
    GuardiaVariable(const std::wstring& nombre, std::optional<std::wstring> valor);
    ~GuardiaVariable();
    GuardiaVariable(const GuardiaVariable&) = delete;
    GuardiaVariable& operator=(const GuardiaVariable&) = delete;

private:
    std::wstring nombre_;
    std::optional<std::wstring> anterior_;
};

struct Ejecucion {
    DWORD codigo = 0;
    std::string salida;  // standard output, redirected to a file
    std::string error;   // standard error, redirected to a file
    std::string log;     // what this run's temporary folder's tendora-setup.log holds afterwards
};

// Variables to change for the child; nothing removes the variable.
using Entorno = std::map<std::wstring, std::optional<std::wstring>>;

// The real installer's path as Windows sees it.
std::wstring ruta_setup();

// Stops the installer at steps of its swap: `pausa` is TENDORA_PAUSA_PRUEBA's value
// (ganchos/pausa.hpp). Only a tree configured with TENDORA_GANCHOS_PRUEBA (the windows
// preset) builds that hook in; without it this fails the test, saying so, where the run
// would otherwise go past every step.
[[nodiscard]] bool pausar(Entorno& entorno, const std::string& pausa);

struct Proceso {
    Proceso() = default;
    Proceso(Proceso&&) = default;
    // A child still running when its test ends is killed: it would hold the test's
    // inherited output open and hang the run.
    ~Proceso() {
        if (manejador && WaitForSingleObject(manejador.get(), 0) == WAIT_TIMEOUT) {
            TerminateProcess(manejador.get(), 99);
        }
    }
    tendora::win::ObjetoNucleo manejador;
    std::string temporal;  // its TMP and TEMP, unless the caller set them
    std::string ruta_salida;
    std::string ruta_error;
};

// Starts the real installer with `linea` as its whole command line (program name
// included), standard output and error redirected to files, TMP and TEMP pointing at a
// fresh folder unless `entorno` sets them. An empty `exe` leaves the program to the line,
// as the shell does with a registered command.
Proceso iniciar(const std::wstring& linea, Entorno entorno = {}, const std::wstring& exe = ruta_setup());

// Runs `exe` with `linea` stopped at step `paso` of its swap (see pausar) and kills it there,
// as a power cut would; fails, with what it printed, when it ended before getting there.
testing::AssertionResult cortar_en_el_paso(const std::string& paso, const std::wstring& linea,
                                           const std::wstring& exe = ruta_setup());
// Waits for it (killing it after `espera_ms`) and collects what it left.
Ejecucion esperar(Proceso& proceso, DWORD espera_ms = 60000);
Ejecucion ejecutar(const std::wstring& linea, Entorno entorno = {}, const std::wstring& exe = ruta_setup());

// The turn an installer or uninstaller of this account takes, held by the calling thread
// (made as they make it, so that theirs open this very one).
tendora::win::ObjetoNucleo tomar_turno();

// A top-level window of that process with that class, or null.
HWND ventana_de(const Proceso& proceso, const wchar_t* clase);

// Every running Tendora.exe under this Wine session, and ending them all (each waited for).
std::vector<DWORD> procesos_tendora();
void terminar_tendoras();

}  // namespace banco

namespace banco {

// Replaces one User Shell Folders value for the test and puts the old one back.
class ValorShell {
public:
    explicit ValorShell(std::wstring nombre);
    ~ValorShell();
    ValorShell(const ValorShell&) = delete;
    ValorShell& operator=(const ValorShell&) = delete;
    void poner(DWORD tipo, const std::wstring& texto) const;
    void poner_numero(DWORD n) const;

private:
    std::wstring nombre_;
    tendora::win::ClaveRegistro clave_;
    bool existia_ = false;
    DWORD tipo_ = 0;
    BYTE datos_[4096] = {};
    DWORD tamano_ = 0;
};

// A text value of the current user's uninstall key for Tendora; empty when it is missing.
std::string valor_desinstalacion(const wchar_t* nombre);

}  // namespace banco

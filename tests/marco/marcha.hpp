// A shell running for one test: ejecutar on its own thread with a small page, reached
// over HTTP the way the page reaches it.
#pragma once

// Brings winsock2.h, which must come before windows.h.
#include "cliente.hpp"
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "marco/marco.hpp"

#include "../nativo/pixeles.hpp"

namespace prueba {

using tendora::marco::Json;

// The page's one inline script, whose hash the configuration carries.
extern const std::string SCRIPT_PAGINA;
extern const std::string POLITICA;
inline constexpr std::string_view IDENTIFICADOR = "com.ejemplo.prueba";
// The asset beside the page: bytes a text copy would cut short (a NUL) or alter.
inline constexpr std::string_view RUTA_LOGO = "/assets/logo.png";
std::span<const std::uint8_t> logo();
// The window's icon the configuration carries: pixeles(16, 16).
tendora::marco::Imagen icono();

tendora::marco::Configuracion configuracion();
// Base64 of the SHA-256, as the embedder computes the script's hash.
std::string sha256_base64(std::string_view texto);
// A new empty folder under the temporary folder.
std::string carpeta_nueva();

// Answers "eco" (its arguments), "sumar" (a + b), "explota" (throws), "elegir" (the folder
// picker), "tarea" (starts a task that runs until the event `fin_de_tarea` is set and ends
// with the event "acabada"; answers whether it started), and every name reserved to the shell with "fugado": the shell
// must never let those through.
tendora::marco::Manejador manejador_de_prueba();
// Manual-reset: set it to let the "tarea" tasks end. The tasks count themselves in
// `tareas_acabadas` as they return.
HANDLE fin_de_tarea();
extern std::atomic<int> tareas_acabadas;

// The run's window: the shell's class, in this process.
HWND ventana_de_la_marcha();

// How a test learns the page's address: the file to wait for and how to read it.
struct Apertura {
    std::string archivo;
    std::function<std::string(const std::string& contenido)> direccion;
};
// Through TENDORA_SETUP_DIRECCION.
Apertura por_archivo_de_direccion();

class Marcha {
public:
    explicit Marcha(Apertura apertura = por_archivo_de_direccion());
    // A run still going is ended with salir(0).
    ~Marcha();
    Marcha(const Marcha&) = delete;
    Marcha& operator=(const Marcha&) = delete;

    const tendora::marco::Aplicacion& app() const { return *app_; }
    int puerto() const { return puerto_; }
    const std::string& secreto() const { return secreto_; }
    std::string direccion() const;
    std::string origen() const;
    // "/<secret>" + `dentro`.
    std::string ruta(std::string_view dentro) const;
    Cliente cliente() const;
    // The IPC call as the page makes it (no arguments: the key is left out); the answer.
    Json invocar(const std::string& comando, std::optional<Json> argumentos = std::nullopt) const;
    // Waits until ejecutar returns.
    tendora::Resultado<int> fin();

private:
    std::future<tendora::Resultado<int>> resultado_;
    std::optional<tendora::Resultado<int>> final_;
    std::optional<tendora::marco::Aplicacion> app_;
    int puerto_ = 0;
    std::string secreto_;
};

// One event stream, read on its own thread as the page's EventSource would.
class Oyente {
public:
    // Returns once the stream is open. With `ultimo_visto`, as a stream that reconnects
    // after having seen that event.
    explicit Oyente(const Marcha& marcha, std::optional<std::uint64_t> ultimo_visto = std::nullopt);
    ~Oyente() { cerrar(); }
    Oyente(const Oyente&) = delete;
    Oyente& operator=(const Oyente&) = delete;

    // The first `n` events, comments, ids and the retry field left out, each as its text
    // without the blank line that ends it.
    std::vector<std::string> eventos(std::size_t n);
    void cerrar();

private:
    Cliente cliente_;
    std::thread hilo_;
    std::mutex mutex_;
    std::condition_variable cambio_;
    std::string recibido_;
    bool terminado_ = false;
};

// Polls until `condicion` holds; false when it never did within a generous while.
bool esperar(const std::function<bool()>& condicion);

}  // namespace prueba

/*
 * Runs the application's loop on a thread of its own and talks to it over HTTP, as a page would.
 * Marcha starts the run with a test configuration and handler, waits for the start callback to
 * hand over the Aplicacion, then takes the port and secret from the address file; its requests are
 * built from those two. Oyente reads the event stream on another thread and shares the received
 * text with the test under a mutex. Both join what they started before they go away.
 */
#include "marcha.hpp"

#include <algorithm>

#include <bcrypt.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "win/texto_win.hpp"

using tendora::win::ancho;
using tendora::win::estrecho;
namespace marco = tendora::marco;

namespace prueba {

// Must stay defined before PAGINA, which copies it while globals are initialized in order of
// definition.
const std::string SCRIPT_PAGINA = "document.body.dataset.listo = \"sí\";";
const std::string POLITICA = "default-src 'self'; style-src 'self'; font-src 'self'; img-src 'self' data:";

namespace {

const std::string PAGINA =
    "<!doctype html><html lang=\"es\"><head><meta charset=\"utf-8\"><title>Prueba</title>"
    "<style nonce=\"__MARCO_NONCE__\">p{margin:0}</style></head><body>"
    "<p data-marco-arrastre>hola</p><script>" +
    SCRIPT_PAGINA + "</script></body></html>";
constexpr std::uint8_t LOGO[] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0xff, 0xfe, 0x00, 0x01};

// Borrows the string's bytes, so the string must outlive the span; PAGINA lives as long as the
// process.
std::span<const std::uint8_t> octetos(const std::string& texto) {
    return {reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()};
}

// A file that cannot be opened reads as empty, which Marcha's wait takes as not there yet.
std::string leer_archivo(const std::string& ruta) {
    std::ifstream f(ancho(ruta).c_str(), std::ios::binary);
    std::ostringstream texto;
    texto << f.rdbuf();
    return texto.str();
}

}  // namespace

std::span<const std::uint8_t> logo() { return LOGO; }

marco::Imagen icono() {
    // Static, so the pixels outlive the call that hands them out.
    static const auto rgba = pixeles(16, 16);
    return {16, 16, rgba};
}

marco::Configuracion configuracion() {
    marco::Configuracion c;
    c.identificador = std::string(IDENTIFICADOR);
    c.ventana.titulo = "Prueba";
    c.icono = icono();
    c.politica = POLITICA;
    // Taken over the same bytes that PAGINA puts between its script tags; one added space there
    // and the hash no longer matches.
    c.hash_script = sha256_base64(SCRIPT_PAGINA);
    c.activos = {
        {"/index.html", "text/html; charset=utf-8", octetos(PAGINA)},
        {std::string(RUTA_LOGO), "image/png", logo()},
    };
    return c;
}

std::string sha256_base64(std::string_view texto) {
    BCRYPT_ALG_HANDLE algoritmo = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algoritmo, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
        throw std::runtime_error("sin SHA-256");
    }
    std::uint8_t resumen[32];
    const NTSTATUS estado = BCryptHash(algoritmo, nullptr, 0, reinterpret_cast<PUCHAR>(const_cast<char*>(texto.data())),
                                       static_cast<ULONG>(texto.size()), resumen, sizeof resumen);
    // Closed before the result is checked, so the throw below does not leak the handle.
    BCryptCloseAlgorithmProvider(algoritmo, 0);
    if (!BCRYPT_SUCCESS(estado)) throw std::runtime_error("sin SHA-256");
    DWORD largo = 0;
    const DWORD formato = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    // With no buffer this gives the size with its terminator: 45 for the 44 characters that 32
    // bytes make. The second call sets the length without it, and the resize drops the spare NUL.
    CryptBinaryToStringA(resumen, sizeof resumen, formato, nullptr, &largo);
    std::string base64(largo, '\0');
    CryptBinaryToStringA(resumen, sizeof resumen, formato, base64.data(), &largo);
    base64.resize(largo);
    return base64;
}

// Needs a running test, whose name goes into the folder's: suite S and test T give S.T-0, then
// S.T-1 if that one exists.
std::string carpeta_nueva() {
    wchar_t temporal[MAX_PATH + 1];
    const std::string raiz = estrecho({temporal, GetTempPathW(MAX_PATH + 1, temporal)}) + "marco-pruebas";
    // The root usually exists already, so the result is ignored; if it could not be made, the loop
    // below fails and throws.
    CreateDirectoryW(ancho(raiz).c_str(), nullptr);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string nombre = std::string(info->test_suite_name()) + "." + info->name();
    std::replace(nombre.begin(), nombre.end(), '/', '.');  // parameterized tests
    const std::string base = raiz + "\\" + nombre + "-";
    // Earlier runs left theirs behind, and Wine hands out the same process ids again.
    for (int n = 0;; ++n) {
        const std::string ruta = base + std::to_string(n);
        // Creation succeeds only for a folder that was not there, so success itself proves the
        // folder is new.
        if (CreateDirectoryW(ancho(ruta).c_str(), nullptr)) return ruta;
        if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("no se pudo crear " + ruta);
    }
}

marco::Manejador manejador_de_prueba() {
    return [](const marco::Aplicacion& app, const marco::Invocacion& i) -> std::optional<marco::Respuesta> {
        // The shell answers these commands itself; one that reached this handler would show up in
        // a test as this odd answer.
        if (i.comando.starts_with("marco:")) return Json("fugado");
        if (i.comando == "eco") return i.argumentos;
        if (i.comando == "sumar") {
            for (const char* nombre : {"a", "b"}) {
                // The presence check comes first because reading a missing key of a const Json is
                // undefined.
                if (!i.argumentos.contains(nombre) || !i.argumentos[nombre].is_number()) {
                    return marco::argumento_invalido(i.comando, nombre, "se espera un número");
                }
            }
            return Json(i.argumentos["a"].get<int>() + i.argumentos["b"].get<int>());
        }
        if (i.comando == "explota") throw std::runtime_error("sin querer");
        if (i.comando == "tarea") {
            return Json(app.iniciar_tarea([] {
                // Holds the task open until a test sets the event, so the test decides when it
                // finishes.
                WaitForSingleObject(fin_de_tarea(), INFINITE);
                ++tareas_acabadas;
                return marco::Evento{"acabada", nullptr};
            }));
        }
        if (i.comando == "elegir") {
            auto carpeta = app.elegir_carpeta();
            return carpeta ? Json(*carpeta) : Json(nullptr);
        }
        // No answer at all, unlike a Json null, marks a command this handler does not know.
        return std::nullopt;
    };
}

HANDLE fin_de_tarea() {
    // Manual reset and initially unset: once set it releases every waiting task and stays set, so
    // later tasks pass straight through until it is reset.
    static HANDLE evento = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return evento;
}

// Counts over the whole process and is not reset here, so compare it with its value before the
// test.
std::atomic<int> tareas_acabadas{0};

HWND ventana_de_la_marcha() {
    HWND ventana = nullptr;
    // Each search resumes after the previous window, passing over windows of the same class that
    // belong to other processes.
    while ((ventana = FindWindowExW(nullptr, ventana, L"TendoraMarcoVentana", nullptr)) != nullptr) {
        DWORD proceso = 0;
        GetWindowThreadProcessId(ventana, &proceso);
        if (proceso == GetCurrentProcessId()) return ventana;
    }
    return nullptr;
}

// The variable must be set before the run starts, and it holds for the whole process.
Apertura por_archivo_de_direccion() {
    const std::string archivo = carpeta_nueva() + "\\direccion.txt";
    SetEnvironmentVariableW(L"TENDORA_SETUP_DIRECCION", ancho(archivo).c_str());
    // For "abc\n" the first break is at 3 and 3 + 1 is the size, 4; "a\nb\n" gives 2 against 4 and
    // is refused.
    return {archivo, [](const std::string& contenido) {
                // Exactly one line.
                if (contenido.empty() || contenido.back() != '\n' || contenido.find('\n') + 1 != contenido.size()) {
                    throw std::runtime_error("el archivo de dirección no es una línea: " + contenido);
                }
                return contenido.substr(0, contenido.size() - 1);
            }};
}

// Tests the condition before the first sleep, then every 10 ms, for about 30 s.
bool esperar(const std::function<bool()>& condicion) {
    for (int i = 0; i < 3000; ++i) {
        if (condicion()) return true;
        Sleep(10);
    }
    return false;
}

Marcha::Marcha(Apertura apertura) {
    auto app = std::make_shared<std::promise<marco::Aplicacion>>();
    auto app_futura = app->get_future();
    // The explicit policy matters: a deferred task would not start until get(), and wait_for would
    // never report it ready.
    resultado_ = std::async(std::launch::async, [app] {
        return marco::ejecutar(configuracion(), manejador_de_prueba(), [app](const marco::Aplicacion& a) {
            app->set_value(a);
            auto ventana = a.ventana("principal");
            ventana->mostrar();
            ventana->enfocar();
        });
    });
    const auto termino = [&] { return resultado_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    // The run must be over before this throws: the future of std::async waits for it.
    const auto abortar = [&](const std::string& por_que) {
        if (app_) app_->salir(0);
        auto r = resultado_.get();
        throw std::runtime_error(por_que + ": " +
                                 (r ? "salió con " + std::to_string(r.valor()) : r.fallo().texto_completo()));
    };
    const auto lista = [&] { return app_futura.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    // A run that has already ended counts as failed even if it handed over its Aplicacion first.
    if (!esperar([&] { return lista() || termino(); }) || termino()) abortar("la aplicación no arrancó");
    app_.emplace(app_futura.get());
    // Read until it opens: under Wine the renamed file can show up a moment before it does.
    std::string contenido;
    if (!esperar([&] { return !(contenido = leer_archivo(apertura.archivo)).empty() || termino(); }) || termino()) {
        abortar("no apareció " + apertura.archivo);
    }
    // A constructor that throws does not get its destructor run, so a bad address must go through
    // abortar to end the loop.
    try {
        const std::string direccion = apertura.direccion(contenido);
        std::smatch partes;
        if (!std::regex_match(direccion, partes,
                              std::regex(R"(http://127\.0\.0\.1:(\d+)/([0-9a-f]{64})/index\.html)"))) {
            throw std::runtime_error("dirección inesperada: " + direccion);
        }
        puerto_ = std::stoi(partes[1]);
        secreto_ = partes[2];
    } catch (const std::exception& error) {
        abortar(error.what());
    }
}

Marcha::~Marcha() {
    // Once fin() has taken the result the future is empty and must not be waited on.
    if (final_) return;
    app_->salir(0);
    // Waits without get(), which could rethrow the run's exception out of a destructor.
    resultado_.wait();
}

std::string Marcha::origen() const { return "http://127.0.0.1:" + std::to_string(puerto_); }

std::string Marcha::direccion() const { return origen() + ruta("/index.html"); }

std::string Marcha::ruta(std::string_view dentro) const { return "/" + secreto_ + std::string(dentro); }

Cliente Marcha::cliente() const { return Cliente(puerto_); }

Json Marcha::invocar(const std::string& comando, std::optional<Json> argumentos) const {
    Json cuerpo = {{"comando", comando}};
    // Without arguments the key is left out, which is not the same request as a null.
    if (argumentos) cuerpo["argumentos"] = *argumentos;
    auto r = cliente().post(ruta("/ipc"), {{"Origin", origen()}}, cuerpo.dump(), "application/json");
    if (!r) throw std::runtime_error("sin respuesta a " + comando);
    if (r->estado != 200) throw std::runtime_error(comando + ": HTTP " + std::to_string(r->estado));
    return Json::parse(r->cuerpo);
}

// Blocks until something else ends the run. A future gives its result once, so it is kept for
// later calls and for the destructor.
tendora::Resultado<int> Marcha::fin() {
    if (!final_) final_.emplace(resultado_.get());
    return *final_;
}

Oyente::Oyente(const Marcha& marcha, std::optional<std::uint64_t> ultimo_visto) : cliente_(marcha.cliente()) {
    PedidoHttp pedido{"GET", marcha.ruta("/eventos"), {}, {}};
    if (ultimo_visto) pedido.campos.emplace_back("Last-Event-ID", std::to_string(*ultimo_visto));
    // The request is copied because the constructor's local is gone while the thread still reads;
    // the thread also uses this object, so it must be joined first.
    hilo_ = std::thread([this, pedido] {
        cliente_.recibir_cuerpo(pedido, [this](std::string_view datos) {
            {
                std::lock_guard cerrojo(mutex_);
                recibido_ += datos;
            }
            cambio_.notify_all();
        });
        {
            std::lock_guard cerrojo(mutex_);
            // Set when the connection ends or fails, so waiters stop at once instead of using up
            // their 30 s.
            terminado_ = true;
        }
        cambio_.notify_all();
    });
    bool abierto = false;
    {
        std::unique_lock cerrojo(mutex_);
        // The stream opens with its retry field.
        cambio_.wait_for(cerrojo, std::chrono::seconds(30), [this] { return !recibido_.empty() || terminado_; });
        abierto = !recibido_.empty();
    }
    if (!abierto) {
        // Joined before throwing, since destroying a joinable thread ends the process.
        cerrar();
        throw std::runtime_error("el flujo de eventos no se abrió");
    }
}

std::vector<std::string> Oyente::eventos(std::size_t n) {
    std::vector<std::string> eventos;
    // Splits the whole text again at each wake, so the list holds all events since the stream
    // opened, possibly more than n. A last block without its blank line waits for the next wake.
    const auto separar = [&] {
        eventos.clear();
        for (std::size_t i = 0, fin; (fin = recibido_.find("\n\n", i)) != std::string::npos; i = fin + 2) {
            std::string bloque = recibido_.substr(i, fin - i);
            // Drops the id lines so tests compare only name and data: "id: 3\nevent: listo\ndata:
            // null" becomes "event: listo\ndata: null".
            while (bloque.starts_with("id:")) {
                const auto salto = bloque.find('\n');
                bloque = salto == std::string::npos ? "" : bloque.substr(salto + 1);
            }
            if (!bloque.empty() && !bloque.starts_with(":") && !bloque.starts_with("retry:")) {
                eventos.push_back(std::move(bloque));
            }
        }
        return eventos.size() >= n || terminado_;
    };
    std::unique_lock cerrojo(mutex_);
    // On a timeout the predicate runs once more, so the caller gets what did arrive, perhaps fewer
    // than n.
    cambio_.wait_for(cerrojo, std::chrono::seconds(30), separar);
    return eventos;
}

void Oyente::cerrar() {
    if (!hilo_.joinable()) return;
    // Must precede the join, which would otherwise wait for the server to end the stream.
    cliente_.detener();
    hilo_.join();
}

}  // namespace prueba

// Starting the application: the stand-in, copied in as Tendora.exe, records what it got.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <map>

#include "args/linea.hpp"
#include "banco.hpp"
#include "instancias/instancias.hpp"
#include "lanzador/lanzador.hpp"
#include "win/recurso.hpp"
#include "win/texto_win.hpp"

using tendora::win::ancho;
using tendora::win::estrecho;

namespace {

// Arguments that a naive command line would split, merge, drop or alter.
const std::vector<std::string> ARGUMENTOS_DIFICILES = {
    "",
    "sencillo",
    "con blanco",
    "con\ttab",
    " ",
    "C:\\Mi Tienda\\",
    "C:\\sin blanco\\\\",
    "\\\\servidor\\recurso",
    "di \"hola\"",
    "\"",
    "a\\\"b",
    "a\\\\\"b c",
    "\\",
    "--carpeta=C:\\Program Files (x86)\\x",
    "dos\nl\xC3\xADneas",
    "\xC3\xB1"
    "and\xC3\xBA \xE2\x82\xAC \xF0\x9F\x98\x80",
};

std::wstring app_falsa() { return banco::ruta_windows(TENDORA_APP_FALSA); }

// An install folder holding the stand-in as its Tendora.exe.
std::string carpeta_con_app(const std::string& nombre) {
    const std::string carpeta = banco::carpeta_nueva() + "\\" + nombre;
    EXPECT_TRUE(CreateDirectoryW(ancho(carpeta).c_str(), nullptr));
    EXPECT_TRUE(CopyFileW(app_falsa().c_str(), ancho(carpeta + "\\Tendora.exe").c_str(), TRUE));
    return carpeta;
}

// What the stand-in recorded: each key with its texts in order.
using Arranque = std::map<std::string, std::vector<std::string>>;

Arranque leer_arranque(const std::string& texto) {
    Arranque arranque;
    std::size_t i = 0;
    while (i < texto.size()) {
        const std::size_t blanco = texto.find(' ', i);
        const std::size_t dos_puntos = texto.find(':', blanco);
        if (dos_puntos == std::string::npos) break;
        const std::size_t largo = std::stoul(texto.substr(blanco + 1, dos_puntos - blanco - 1));
        arranque[texto.substr(i, blanco - i)].push_back(texto.substr(dos_puntos + 1, largo));
        i = dos_puntos + 1 + largo + 1;
    }
    return arranque;
}

// The stand-in's record, once it appears (30 s at most).
Arranque esperar_arranque(const std::string& carpeta) {
    const std::wstring ruta = ancho(carpeta + "\\arranque.txt");
    for (int i = 0; i < 1500 && GetFileAttributesW(ruta.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(20);
    return leer_arranque(banco::leer_archivo(carpeta + "\\arranque.txt"));
}

// This process's standard handles on files of `carpeta` (entrada.txt, salida.txt,
// error.txt) for one scope. A child left running never holds the test run's own output.
class EstandarEnArchivos {
public:
    explicit EstandarEnArchivos(const std::string& carpeta) {
        banco::crear_archivo(carpeta + "\\entrada.txt");
        poner(0, STD_INPUT_HANDLE, carpeta + "\\entrada.txt", GENERIC_READ, OPEN_EXISTING);
        poner(1, STD_OUTPUT_HANDLE, carpeta + "\\salida.txt", GENERIC_WRITE, CREATE_ALWAYS);
        poner(2, STD_ERROR_HANDLE, carpeta + "\\error.txt", GENERIC_WRITE, CREATE_ALWAYS);
    }
    ~EstandarEnArchivos() {
        for (std::size_t i = 0; i < 3; ++i) SetStdHandle(CUALES[i], anteriores_[i]);
    }
    EstandarEnArchivos(const EstandarEnArchivos&) = delete;
    EstandarEnArchivos& operator=(const EstandarEnArchivos&) = delete;

private:
    static constexpr DWORD CUALES[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    void poner(std::size_t i, DWORD cual, const std::string& ruta, DWORD acceso, DWORD disposicion) {
        SECURITY_ATTRIBUTES heredable{sizeof heredable, nullptr, TRUE};
        archivos_[i] =
            tendora::win::ArchivoAbierto(CreateFileW(ancho(ruta).c_str(), acceso, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                     &heredable, disposicion, FILE_ATTRIBUTE_NORMAL, nullptr));
        EXPECT_TRUE(archivos_[i]) << ruta;
        anteriores_[i] = GetStdHandle(cual);
        SetStdHandle(cual, archivos_[i].get());
    }
    tendora::win::ArchivoAbierto archivos_[3];
    HANDLE anteriores_[3] = {};
};

bool termina_en(const std::string& texto, const std::string& final) {
    return texto.size() >= final.size() && texto.compare(texto.size() - final.size(), final.size(), final) == 0;
}

// The installer's standard handles stay its own: a caller reading them through a pipe
// must see them close when the installer ends, not when the application does.
TEST(LanzarApp, LaAppRecibeCadaArgumentoEnteroSuCarpetaYNingunManejadorDelInstalador) {
    const std::string carpeta = carpeta_con_app("Mi Tienda \xC3\xB1");
    const std::string estandar = banco::carpeta_nueva();
    EstandarEnArchivos en_archivos(estandar);

    auto r = tendora::lanzar_app(carpeta, ARGUMENTOS_DIFICILES);
    ASSERT_TRUE(r) << r.fallo().texto_completo();
    Arranque arranque = esperar_arranque(carpeta);

    std::vector<std::string> esperado = {carpeta + "\\Tendora.exe"};
    esperado.insert(esperado.end(), ARGUMENTOS_DIFICILES.begin(), ARGUMENTOS_DIFICILES.end());
    EXPECT_EQ(arranque["argv"], esperado) << "CommandLineToArgvW";
    EXPECT_EQ(arranque["crt"], esperado) << "el runtime de C";
    EXPECT_EQ(arranque["directorio"], std::vector{carpeta});
    const std::string carpeta_estandar = estandar.substr(estandar.find_last_of('\\'));
    for (const char* cual : {"entrada", "salida", "error"}) {
        for (const std::string& archivo : arranque[cual]) {
            EXPECT_FALSE(termina_en(archivo, carpeta_estandar + "\\" + cual + ".txt")) << cual << ": " << archivo;
        }
    }
}

// The variable reaches the stand-in through the inherited environment.
TEST(LanzarApp, LaAppSigueEnMarchaCuandoLanzarAppVuelve) {
    const std::string carpeta = carpeta_con_app("Tendora");
    EstandarEnArchivos en_archivos(banco::carpeta_nueva());
    banco::GuardiaVariable quedarse(L"TENDORA_APP_FALSA_QUEDARSE", L"1");

    auto r = tendora::lanzar_app(carpeta, {});
    ASSERT_TRUE(r) << r.fallo().texto_completo();
    EXPECT_EQ(esperar_arranque(carpeta)["directorio"], std::vector{carpeta});
    EXPECT_EQ(tendora::cerrar_instancias(carpeta), 1u) << "la app ya no estaba en marcha";
}

TEST(LanzarApp, SiNoSePuedeIniciarFallaConLaRutaYElErrorDelSistema) {
    struct Caso {
        const char* que;
        std::string carpeta;
        DWORD error;
    };
    const std::string sin_app = banco::carpeta_nueva();
    const std::string texto = banco::carpeta_nueva();
    banco::crear_archivo(texto + "\\Tendora.exe", "no es un programa");
    const Caso casos[] = {
        {"carpeta sin Tendora.exe", sin_app, ERROR_FILE_NOT_FOUND},
        // The working folder is checked first.
        {"carpeta que no existe", sin_app + "\\no existe", ERROR_DIRECTORY},
        {"Tendora.exe que no es un programa", texto, ERROR_BAD_EXE_FORMAT},
        // Folder text that tries to smuggle arguments names no folder at all.
        {"carpeta con comillas", sin_app + "\" --otro \"x", ERROR_DIRECTORY},
    };
    for (const Caso& c : casos) {
        auto r = tendora::lanzar_app(c.carpeta, {"x"});
        ASSERT_FALSE(r) << c.que;
        EXPECT_EQ(r.fallo().texto_corto(), "no se pudo iniciar " + c.carpeta + "\\Tendora.exe") << c.que;
        const tendora::Fallo* causa = r.fallo().causa();
        ASSERT_NE(causa, nullptr) << c.que;
        EXPECT_EQ(causa->origen(), tendora::Origen::Sistema) << c.que;
        EXPECT_EQ(causa->codigo(), c.error) << c.que << ": " << r.fallo().texto_completo();
    }
}

// The same quoting read back by the system's own parser, all arguments on one line.
TEST(LineaDeOrdenes, CommandLineToArgvWDevuelveCadaArgumentoIgual) {
    const std::string programa = "C:\\Mi Tienda\\Tendora.exe";
    const std::wstring linea = ancho(tendora::linea_de_ordenes(programa, ARGUMENTOS_DIFICILES));
    int n = 0;
    wchar_t** argv = CommandLineToArgvW(linea.c_str(), &n);
    ASSERT_NE(argv, nullptr);
    std::vector<std::string> leidos;
    for (int i = 0; i < n; ++i) leidos.push_back(estrecho(argv[i]));
    LocalFree(argv);

    std::vector<std::string> esperado = {programa};
    esperado.insert(esperado.end(), ARGUMENTOS_DIFICILES.begin(), ARGUMENTOS_DIFICILES.end());
    EXPECT_EQ(leidos, esperado) << estrecho(linea);
}

}  // namespace

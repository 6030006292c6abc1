// One move-only owner per kind of OS resource; the "empty" value is part of the type.
// Nothing else in the program closes a handle or a key.
#pragma once

#include <windows.h>
#include <bcrypt.h>
#include <objbase.h>

#include <utility>

namespace tendora::win {

// Rasgos gives the handle type, its empty value and how to close it.
template <class Rasgos>
class Propio {
    using T = typename Rasgos::Tipo;
    static T vacio() noexcept { return Rasgos::vacio(); }


public:
    Propio() noexcept = default;
    explicit Propio(T valor) noexcept : valor_(valor) {}
    Propio(Propio&& otro) noexcept : valor_(std::exchange(otro.valor_, vacio())) {}
    Propio& operator=(Propio&& otro) noexcept {
        if (this != &otro) {
            cerrar();
            valor_ = std::exchange(otro.valor_, vacio());
        }
        return *this;
    }
    Propio(const Propio&) = delete;
    Propio& operator=(const Propio&) = delete;
    ~Propio() { cerrar(); }

    [[nodiscard]] T get() const noexcept { return valor_; }
    [[nodiscard]] explicit operator bool() const noexcept { return valor_ != vacio(); }
    // Gives the resource up without closing it.
    [[nodiscard]] T soltar() noexcept { return std::exchange(valor_, vacio()); }
    // For APIs that fill an out parameter; the owner must be empty.
    [[nodiscard]] T* receptor() noexcept {
        cerrar();
        return &valor_;
    }

private:
    void cerrar() noexcept {
        if (valor_ != vacio()) Rasgos::cerrar(std::exchange(valor_, vacio()));
    }
    T valor_ = vacio();
};

namespace detalle {
struct RasgosClave {
    using Tipo = HKEY;
    static HKEY vacio() noexcept { return nullptr; }
    static void cerrar(HKEY k) noexcept { RegCloseKey(k); }
};
struct RasgosManejador {
    using Tipo = HANDLE;
    static HANDLE vacio() noexcept { return nullptr; }
    static void cerrar(HANDLE h) noexcept { CloseHandle(h); }
};
struct RasgosArchivo {
    using Tipo = HANDLE;
    static HANDLE vacio() noexcept { return INVALID_HANDLE_VALUE; }
    static void cerrar(HANDLE h) noexcept { CloseHandle(h); }
};
struct RasgosBusqueda {
    using Tipo = HANDLE;
    static HANDLE vacio() noexcept { return INVALID_HANDLE_VALUE; }
    static void cerrar(HANDLE h) noexcept { FindClose(h); }
};
struct RasgosModulo {
    using Tipo = HMODULE;
    static HMODULE vacio() noexcept { return nullptr; }
    static void cerrar(HMODULE m) noexcept { FreeLibrary(m); }
};
struct RasgosIcono {
    using Tipo = HICON;
    static HICON vacio() noexcept { return nullptr; }
    static void cerrar(HICON i) noexcept { DestroyIcon(i); }
};
struct RasgosMapa {
    using Tipo = HBITMAP;
    static HBITMAP vacio() noexcept { return nullptr; }
    static void cerrar(HBITMAP b) noexcept { DeleteObject(b); }
};
struct RasgosVentana {
    using Tipo = HWND;
    static HWND vacio() noexcept { return nullptr; }
    static void cerrar(HWND v) noexcept { DestroyWindow(v); }
};
struct RasgosContexto {
    using Tipo = HDC;
    static HDC vacio() noexcept { return nullptr; }
    static void cerrar(HDC c) noexcept { DeleteDC(c); }
};
struct RasgosAlgoritmo {
    using Tipo = BCRYPT_ALG_HANDLE;
    static BCRYPT_ALG_HANDLE vacio() noexcept { return nullptr; }
    static void cerrar(BCRYPT_ALG_HANDLE a) noexcept { BCryptCloseAlgorithmProvider(a, 0); }
};
struct RasgosResumen {
    using Tipo = BCRYPT_HASH_HANDLE;
    static BCRYPT_HASH_HANDLE vacio() noexcept { return nullptr; }
    static void cerrar(BCRYPT_HASH_HANDLE h) noexcept { BCryptDestroyHash(h); }
};
}  // namespace detalle

using Clave = Propio<detalle::RasgosClave>;
// Process, thread and other kernel handles: empty is NULL.
using Manejador = Propio<detalle::RasgosManejador>;
// Files and toolhelp snapshots: empty is INVALID_HANDLE_VALUE.
using ManejadorArchivo = Propio<detalle::RasgosArchivo>;
using Busqueda = Propio<detalle::RasgosBusqueda>;
using Modulo = Propio<detalle::RasgosModulo>;
using Icono = Propio<detalle::RasgosIcono>;
// A GDI bitmap, and a memory drawing context (CreateCompatibleDC).
using Mapa = Propio<detalle::RasgosMapa>;
using Contexto = Propio<detalle::RasgosContexto>;
// A window; destroyed on the thread that made it.
using Ventana = Propio<detalle::RasgosVentana>;
// A CNG algorithm provider and one hash computation of it.
using Algoritmo = Propio<detalle::RasgosAlgoritmo>;
using Resumen = Propio<detalle::RasgosResumen>;

// COM on the calling thread as a single-threaded apartment, for one scope. Uninitialises
// only what it initialised (a thread already in another apartment is left as it was).
class ApartamentoCom {
public:
    ApartamentoCom() noexcept : iniciado_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ApartamentoCom() {
        if (iniciado_) CoUninitialize();
    }
    ApartamentoCom(const ApartamentoCom&) = delete;
    ApartamentoCom& operator=(const ApartamentoCom&) = delete;

private:
    bool iniciado_;
};

// One reference to a COM interface, released when the owner goes.
template <class I>
class Com {
public:
    Com() noexcept = default;
    Com(Com&& otro) noexcept : p_(std::exchange(otro.p_, nullptr)) {}
    Com& operator=(Com&& otro) noexcept {
        if (this != &otro) {
            soltar();
            p_ = std::exchange(otro.p_, nullptr);
        }
        return *this;
    }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com() { soltar(); }

    [[nodiscard]] I* get() const noexcept { return p_; }
    I* operator->() const noexcept { return p_; }
    [[nodiscard]] explicit operator bool() const noexcept { return p_ != nullptr; }
    // For CoCreateInstance and QueryInterface; the owner must be empty.
    [[nodiscard]] void** receptor() noexcept {
        soltar();
        return reinterpret_cast<void**>(&p_);
    }

private:
    void soltar() noexcept {
        if (p_ != nullptr) std::exchange(p_, nullptr)->Release();
    }
    I* p_ = nullptr;
};

}  // namespace tendora::win

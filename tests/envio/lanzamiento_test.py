"""A whole release, as its people make it: this tree copied aside and packed with
scripts/empaquetar --version 2.3.4, signed with a certificate of the test's own CA, with its
winget manifest; then installed under Wine. The version reaches the key, the log, the page's
first state, the uninstaller and the manifest; both executables verify; the release is
rebuilt from detached signatures to the same bytes; a vendor's own signed uninstaller is
packed as it is. The Wine session is the bench's (scripts/banco-wine)."""
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request
import zipfile

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from comun import RAIZ, comprobar_manifiesto, ejecutar, hacer_certificados, sha256, verificar  # noqa: E402

VERSION = "2.3.4"
URL = "https://descargas.ostrek.example/tendora/2.3.4/Tendora-setup.exe"
CLAVE = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tendora"
CLAVE_WEBVIEW2 = r"HKCU\Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"


def como_windows(ruta):
    return "Z:" + str(ruta).replace("/", "\\")


def copiar_arbol(destino):
    """The tree as it is now (committed or not), with the third-party inputs this checkout
    already prepared, as scripts/reproducible does."""
    archivos = subprocess.run(["git", "ls-files", "-co", "--exclude-standard", "-z"], cwd=RAIZ, check=True,
                              capture_output=True).stdout.decode().split("\0")
    for nombre in filter(None, archivos):
        origen = RAIZ / nombre
        if origen.is_file():
            (destino / nombre).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(origen, destino / nombre)
    for carpeta in ["build/windows/terceros/codecs-mingw", "build/windows/terceros/webview2",
                    "build/windows/terceros/fuentes"]:
        shutil.copytree(RAIZ / carpeta, destino / carpeta, symlinks=True)


def leer(ruta):
    return pathlib.Path(ruta).read_text(encoding="utf-8", errors="replace")


def valor_registro(nombre):
    r = ejecutar("wine", "reg", "query", CLAVE, "/v", nombre)
    for linea in r.stdout.splitlines():
        partes = linea.split(None, 2)
        if len(partes) == 3 and partes[0] == nombre:
            return partes[2].strip()
    return None


class Lanzamiento(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = pathlib.Path(tempfile.mkdtemp(prefix="lanzamiento-"))
        cls.arbol = cls.dir / "arbol"
        copiar_arbol(cls.arbol)
        cls.ca, cls.pfx, cls.clave, cls.secreto = hacer_certificados(cls.dir)
        cls.empaquetado = cls.empaquetar("--version", VERSION, "--url-instalador", URL, "--demo",
                                         TENDORA_FIRMA_PFX=cls.pfx, TENDORA_FIRMA_CLAVE=cls.clave)
        cls.exe = cls.dir / "Tendora-setup.exe"
        shutil.copy2(cls.arbol / "dist" / "Tendora-setup.exe", cls.exe)
        shutil.copytree(cls.arbol / "dist" / "winget", cls.dir / "winget")
        with zipfile.ZipFile(cls.arbol / "build/windows/setup/tendora_setup.zip") as z:
            (cls.dir / "uninstall.exe").write_bytes(z.read("uninstall.exe"))

    @classmethod
    def tearDownClass(cls):
        ejecutar("wine", "reg", "delete", CLAVE, "/f")
        shutil.rmtree(cls.dir, ignore_errors=True)

    @classmethod
    def empaquetar(cls, *opciones, **firma):
        entorno = {k: v for k, v in os.environ.items() if not k.startswith("TENDORA_FIRMA_")}
        entorno.update({k: str(v) for k, v in firma.items()})
        # The copy is no git checkout: the link time stamp is fixed here instead of the commit's.
        entorno["SOURCE_DATE_EPOCH"] = "1700000000"
        r = ejecutar("bash", "scripts/empaquetar", *opciones, cwd=cls.arbol, env=entorno)
        assert r.returncode == 0, r.stdout[-3000:] + r.stderr[-3000:]
        return r

    def correr(self, *orden):
        """A Windows program under the bench's Wine, and the lines it added to the log (Wine
        sets TEMP from the prefix's registry, so the log is the prefix user's)."""
        temporal = ejecutar("wine", "cmd", "/c", "echo", "%TEMP%").stdout.strip()
        log = pathlib.Path(ejecutar("wine", "winepath", "-u", temporal).stdout.strip()) / "tendora-setup.log"
        antes = log.stat().st_size if log.exists() else 0
        r = ejecutar("wine", *orden, stdin=subprocess.DEVNULL, timeout=300)
        return r, log.read_bytes()[antes:].decode("utf-8") if log.exists() else ""

    def test_0_ninguno_de_los_dos_ejecutables_lleva_el_gancho_de_las_pruebas(self):
        """The tests' pause is built only into their own tree: what a release ships never
        reads its variable, whose name would be in the image, narrow or wide."""
        for exe in [self.exe, self.dir / "uninstall.exe"]:
            imagen = exe.read_bytes()
            for forma in ["ascii", "utf-16-le"]:
                # Not assertNotIn: its message would print the whole image.
                self.assertFalse("TENDORA_PAUSA_PRUEBA".encode(forma) in imagen, f"{exe.name} lo lleva en {forma}")

    def test_1_la_contrasena_no_aparece_y_ambos_ejecutables_verifican(self):
        self.assertNotIn(self.secreto, self.empaquetado.stdout + self.empaquetado.stderr)
        self.assertIn("firmado", self.empaquetado.stdout)
        for exe in [self.exe, self.dir / "uninstall.exe"]:
            with self.subTest(exe.name):
                ok, informe = verificar(exe, self.ca)
                self.assertTrue(ok, informe)

    def test_2_el_manifiesto_valida_con_el_hash_del_archivo_firmado(self):
        comprobar_manifiesto(self, self.dir / "winget", self.exe, VERSION, URL)

    def test_3_instala_firmado_y_la_version_llega_a_clave_bitacora_pagina_y_desinstalador(self):
        ejecutar("wine", "reg", "delete", CLAVE, "/f")
        carpeta = f"C:\\lanzamiento-{os.getpid()}"
        r, log = self.correr(self.exe, "/S", f"/D={carpeta}")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn(f"Tendora {VERSION} -- instalador\r\n", log)
        self.assertEqual(valor_registro("DisplayVersion"), VERSION)
        # The manifest's entry is this key's: winget finds the installed package by it.
        entrada = comprobar_manifiesto(self, self.dir / "winget", self.exe, VERSION, URL)["installer"]
        entrada = entrada["AppsAndFeaturesEntries"][0]
        self.assertEqual(CLAVE.rsplit("\\", 1)[1], entrada["ProductCode"])
        for nombre in ["DisplayName", "Publisher", "DisplayVersion"]:
            self.assertEqual(valor_registro(nombre), entrada[nombre])
        instalado = pathlib.Path(ejecutar("wine", "winepath", "-u", carpeta).stdout.strip())
        ok, informe = verificar(instalado / "uninstall.exe", self.ca)
        self.assertTrue(ok, informe)

        self.assertEqual(self.estado_inicial()["version"], VERSION)

        # The key's QuietUninstallString, as a fleet tool runs it.
        silenciosa = valor_registro("QuietUninstallString")
        self.assertEqual(silenciosa, f'"{carpeta}\\uninstall.exe" /S')
        programa, opciones = silenciosa[1:].split('" ')
        r, log = self.correr(programa, *opciones.split())
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn(f"Tendora {VERSION} -- desinstalador\r\n", log)
        for _ in range(200):
            if not (instalado / "Tendora.exe").exists():
                break
            time.sleep(0.1)
        self.assertFalse((instalado / "Tendora.exe").exists())

    def estado_inicial(self):
        """cmd_estado_inicial as the page calls it, from the window started for automation."""
        direccion = self.dir / "direccion.txt"
        salida = self.dir / "ventana.txt"
        ejecutar("wine", "reg", "add", CLAVE_WEBVIEW2, "/v", "pv", "/d", "120.0.2210.91", "/f")
        variables = {**os.environ, "TENDORA_SETUP_DIRECCION": como_windows(direccion)}
        with open(salida, "wb") as destino:
            proceso = subprocess.Popen(["wine", str(self.exe)], env=variables, stdin=subprocess.DEVNULL,
                                       stdout=destino, stderr=subprocess.STDOUT)
        try:
            pagina = self.esperar_direccion(proceso, direccion, salida)
            base = pagina.rsplit("/", 1)[0]
            origen = "/".join(pagina.split("/")[:3])

            def invocar(comando):
                peticion = urllib.request.Request(
                    base + "/ipc", data=json.dumps({"comando": comando, "argumentos": {}}).encode(),
                    headers={"Content-Type": "application/json", "Origin": origen})
                with urllib.request.urlopen(peticion, timeout=10) as respuesta:
                    return json.load(respuesta)

            estado = invocar("cmd_estado_inicial")["ok"]
            try:
                invocar("marco:cerrar")
            except OSError:
                pass  # the window may close before it answers
            try:
                codigo = proceso.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.fail("la ventana no se cerró 30 s después de marco:cerrar; su salida:\n" + leer(salida))
            self.assertEqual(codigo, 0, leer(salida))
            return estado
        finally:
            if proceso.poll() is None:
                proceso.kill()
                # Ending wine's launcher leaves the Windows process (and a message box of its) running.
                ejecutar("wine", "taskkill", "/f", "/im", self.exe.name)
            ejecutar("wine", "reg", "delete", CLAVE_WEBVIEW2, "/f")

    def esperar_direccion(self, proceso, direccion, salida, plazo=30):
        """The page's address, once the shell has written its whole line. An installer that ends
        first, or stops at a message box (the runtime found missing: another test may have
        removed its key meanwhile), never writes it: the test fails at once, or at the end of
        `plazo`, saying which and what the installer printed."""
        limite = time.monotonic() + plazo
        while True:
            termino = proceso.poll() is not None
            if direccion.exists() and (texto := direccion.read_text()).endswith("\n"):
                return texto.strip()
            if termino:
                self.fail(f"el instalador terminó con {proceso.returncode} sin publicar su dirección; "
                          f"su salida:\n{leer(salida)}")
            if time.monotonic() > limite:
                self.fail(f"el instalador no publicó su dirección en {plazo} s y sigue en marcha (¿un cuadro de "
                          f"mensaje?); su salida:\n{leer(salida)}")
            time.sleep(0.05)

    def test_4_se_rehace_desde_firmas_separadas_con_los_mismos_bytes(self):
        firmas = {}
        for nombre, exe in [("desinstalador", self.dir / "uninstall.exe"), ("instalador", self.exe)]:
            firmas[nombre] = self.dir / f"{nombre}.p7"
            r = ejecutar("osslsigncode", "extract-signature", "-in", exe, "-out", firmas[nombre])
            self.assertEqual(r.returncode, 0, r.stderr)
        self.empaquetar("--version", VERSION, "--para-firmar", "--firma-desinstalador", firmas["desinstalador"],
                        "--firma-instalador", firmas["instalador"], "--url-instalador", URL, "--demo",
                        TENDORA_FIRMA_CA=self.ca)
        dist = self.arbol / "dist"
        self.assertEqual(sha256(dist / "Tendora-setup.exe"), sha256(self.exe))
        # What a signing service gets: the installer unsigned, around the signed uninstaller.
        self.assertEqual(sorted(p.name for p in (dist / "para-firmar").iterdir()), ["Tendora-setup.exe"])
        ok, _ = verificar(dist / "para-firmar" / "Tendora-setup.exe", self.ca)
        self.assertFalse(ok)
        self.assertEqual((self.dir / "winget" / "Ostrek.Tendora.installer.yaml").read_text(),
                         (dist / "winget" / "Ostrek.Tendora.installer.yaml").read_text())

    def test_5_el_desinstalador_firmado_de_un_payload_se_empaqueta_tal_cual(self):
        payload = self.dir / "payload-propio"
        payload.mkdir()
        shutil.copy2(self.arbol / "build/windows/payload-demo/Tendora.exe", payload / "Tendora.exe")
        # The vendor's uninstaller: any executable of theirs, signed by them.
        r = ejecutar("osslsigncode", "sign", "-pkcs12", self.pfx, "-readpass", self.clave, "-h", "sha256",
                     "-in", payload / "Tendora.exe", "-out", payload / "uninstall.exe")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.empaquetar("--version", VERSION, payload, TENDORA_FIRMA_PFX=self.pfx, TENDORA_FIRMA_CLAVE=self.clave)
        with zipfile.ZipFile(self.arbol / "build/windows/setup/tendora_setup.zip") as z:
            self.assertEqual(z.read("uninstall.exe"), (payload / "uninstall.exe").read_bytes())
        ok, informe = verificar(self.arbol / "dist" / "Tendora-setup.exe", self.ca)
        self.assertTrue(ok, informe)


if __name__ == "__main__":
    unittest.main(verbosity=2)

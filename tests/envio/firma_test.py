"""The release steps one by one, on the installer this tree built: the version's refusal,
signing and its failures (the time-stamp server up to its request), the winget manifest."""
import http.server
import os
import pathlib
import shutil
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from comun import RAIZ, comprobar_manifiesto, ejecutar, hacer_certificados, verificar  # noqa: E402

SETUP = pathlib.Path(os.environ["TENDORA_SETUP_EXE"])
PRODUCTO = pathlib.Path(os.environ["TENDORA_PRODUCTO_JSON"])


class Firma(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = pathlib.Path(tempfile.mkdtemp())
        cls.ca, cls.pfx, cls.clave, cls.secreto = hacer_certificados(cls.dir)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def firmar(self, *argumentos, **entorno):
        base = {k: v for k, v in os.environ.items() if not k.startswith("TENDORA_FIRMA_")}
        return ejecutar("bash", RAIZ / "scripts" / "internos" / "firmar", *argumentos, env={**base, **entorno})

    def setUp(self):
        self.salidas = pathlib.Path(tempfile.mkdtemp(dir=self.dir))

    def sin_restos(self):
        return sorted(p.name for p in self.salidas.iterdir())

    def test_firma_verifica_y_deja_la_entrada_intacta(self):
        antes = SETUP.read_bytes()
        r = self.firmar(SETUP, self.salidas / "f.exe", TENDORA_FIRMA_PFX=str(self.pfx),
                        TENDORA_FIRMA_CLAVE=str(self.clave))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(SETUP.read_bytes(), antes)
        ok, informe = verificar(self.salidas / "f.exe", self.ca)
        self.assertTrue(ok, informe)
        # The detached signature of that file, attached to the same bytes, gives the same file.
        firma = self.salidas / "f.p7"
        self.assertEqual(ejecutar("osslsigncode", "extract-signature", "-in", self.salidas / "f.exe",
                                  "-out", firma).returncode, 0)
        r = self.firmar("--adjuntar", firma, SETUP, self.salidas / "g.exe", TENDORA_FIRMA_CA=str(self.ca))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual((self.salidas / "g.exe").read_bytes(), (self.salidas / "f.exe").read_bytes())

    def test_cada_fallo_lo_dice_y_no_deja_archivo(self):
        mala = self.dir / "mala.txt"
        mala.write_text("no es esta\n")
        casos = [
            ("no es un ejecutable", [self.ca, self.salidas / "x.exe"],
             {"TENDORA_FIRMA_PFX": str(self.pfx), "TENDORA_FIRMA_CLAVE": str(self.clave)}, "no se pudo firmar"),
            ("contraseña equivocada", [SETUP, self.salidas / "x.exe"],
             {"TENDORA_FIRMA_PFX": str(self.pfx), "TENDORA_FIRMA_CLAVE": str(mala)}, "no se pudo firmar"),
            ("sin archivo de contraseña", [SETUP, self.salidas / "x.exe"],
             {"TENDORA_FIRMA_PFX": str(self.pfx)}, "TENDORA_FIRMA_CLAVE"),
            ("firma que no es un archivo", ["--adjuntar", self.dir / "no-existe.p7", SETUP, self.salidas / "x.exe"],
             {"TENDORA_FIRMA_CA": str(self.ca)}, "no existe la firma"),
            ("firma sin raíz de confianza", ["--adjuntar", self.dir / "ca.pem", SETUP, self.salidas / "x.exe"],
             {}, "no es de este ejecutable"),
        ]
        for nombre, argumentos, entorno, mensaje in casos:
            with self.subTest(nombre):
                r = self.firmar(*argumentos, **entorno)
                self.assertNotEqual(r.returncode, 0)
                self.assertIn(mensaje, r.stderr)
                self.assertNotIn(self.secreto, r.stdout + r.stderr)
                self.assertEqual(self.sin_restos(), [])

    def test_el_sello_de_tiempo_se_pide_al_servidor_nombrado(self):
        peticiones = []

        class Servidor(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                cuerpo = self.rfile.read(int(self.headers.get("Content-Length", 0)))
                peticiones.append((self.path, self.headers.get("Content-Type"), len(cuerpo)))
                self.send_response(503)
                self.end_headers()

            def log_message(self, *args):
                pass

        servidor = http.server.HTTPServer(("127.0.0.1", 0), Servidor)
        hilo = threading.Thread(target=servidor.serve_forever, daemon=True)
        hilo.start()
        try:
            direccion = f"http://127.0.0.1:{servidor.server_address[1]}/sello"
            r = self.firmar(SETUP, self.salidas / "s.exe", TENDORA_FIRMA_PFX=str(self.pfx),
                            TENDORA_FIRMA_CLAVE=str(self.clave), TENDORA_FIRMA_SELLO=direccion)
        finally:
            servidor.shutdown()
        # No server answers here: the signing fails whole, after the request went out.
        self.assertNotEqual(r.returncode, 0)
        self.assertEqual(len(peticiones), 1)
        self.assertEqual(peticiones[0][:2], ("/sello", "application/timestamp-query"))
        self.assertGreater(peticiones[0][2], 0)
        self.assertEqual(self.sin_restos(), [])
        self.assertNotIn(self.secreto, r.stdout + r.stderr)


class Version(unittest.TestCase):
    MALAS = ["", "v1.2", "1.2.3.4.5", "1..2", "1.2-beta", "1.2 ", " 1.2", ".1", "1.", "1,2", "1.2\n", "١.2"]
    BUENAS = ["1", "0.9", "2.3.4", "10.0.0.1"]

    def test_una_version_que_no_son_de_1_a_4_numeros_se_rechaza_antes_de_construir(self):
        # The packager alone with what it reads before building, with no cmake to ask: were a
        # version let through, the next step (installing dependencies) would fail here
        # instead of building.
        arbol = pathlib.Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, arbol)
        for nombre in ["scripts/empaquetar", "scripts/internos/envio"]:
            (arbol / nombre).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(RAIZ / nombre, arbol / nombre)
        for version in self.MALAS + self.BUENAS:
            with self.subTest(version=version):
                r = ejecutar("bash", arbol / "scripts" / "empaquetar", "--version", version, "--demo")
                self.assertNotEqual(r.returncode, 0)
                self.assertEqual('versión no válida: "' in r.stderr, version in self.MALAS, r.stderr)

    def test_la_construccion_da_el_mismo_veredicto(self):
        for version in self.MALAS + self.BUENAS:
            with self.subTest(version=version):
                r = ejecutar("cmake", "-P", RAIZ / "cmake" / "version.cmake", env={**os.environ, "TENDORA_VERSION": version})
                self.assertEqual(r.returncode != 0, version in self.MALAS, r.stderr)


class Manifiesto(unittest.TestCase):
    URL = "https://descargas.ostrek.example/tendora/Tendora-setup.exe"

    def escribir(self, *opciones):
        salida = pathlib.Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, salida)
        r = ejecutar(sys.executable, RAIZ / "scripts" / "internos" / "manifiesto-winget", "--producto", PRODUCTO,
                     "--instalador", SETUP, "--salida", salida / "winget", *opciones)
        return r, salida / "winget"

    def test_el_manifiesto_valida_y_describe_este_instalador(self):
        r, carpeta = self.escribir("--url-instalador", self.URL, "--url-editor", "https://ostrek.example/",
                                   "--licencia", "Propietaria")
        self.assertEqual(r.returncode, 0, r.stderr)
        version = ejecutar(sys.executable, "-c", f"import json;print(json.load(open('{PRODUCTO}'))['version'])")
        m = comprobar_manifiesto(self, carpeta, SETUP, version.stdout.strip(), self.URL)
        self.assertEqual(m["defaultLocale"]["PublisherUrl"], "https://ostrek.example/")

    def test_una_direccion_que_no_es_http_se_rechaza(self):
        r, carpeta = self.escribir("--url-instalador", "file:///C:/Tendora-setup.exe")
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("no es una dirección http(s)", r.stderr)
        self.assertFalse(carpeta.exists())


if __name__ == "__main__":
    unittest.main(verbosity=2)

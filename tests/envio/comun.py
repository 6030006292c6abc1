"""What the release tests share: the test CA and code-signing certificate, made with openssl
at run time, and the checks of a winget manifest."""
import hashlib
import json
import pathlib
import re
import secrets
import subprocess

RAIZ = pathlib.Path(__file__).resolve().parents[2]
# winget's schemas, beside the clone (never copied into it).
ESQUEMAS = RAIZ.parent / "shared" / "winget"
IDENTIFICADOR = "Ostrek.Tendora"

CONFIGURACION_OPENSSL = """
[req]
distinguished_name = dn
[dn]
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
[firma]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
"""


def ejecutar(*orden, **opciones):
    return subprocess.run([str(o) for o in orden], capture_output=True, text=True, **opciones)


def hacer_certificados(carpeta):
    """A CA and a code-signing certificate of its own, the latter as PKCS#12 with a fresh
    password in a file. Returns (ca.pem, firma.pfx, clave.txt, password)."""
    carpeta = pathlib.Path(carpeta)
    cnf = carpeta / "openssl.cnf"
    cnf.write_text(CONFIGURACION_OPENSSL)
    clave = secrets.token_hex(16)
    (carpeta / "clave.txt").write_text(clave + "\n")
    pasos = [
        ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
         "-days", "2", "-subj", "/CN=CA de prueba de Tendora", "-config", cnf, "-extensions", "ca"],
        ["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", "firma.key", "-out", "firma.csr",
         "-subj", "/CN=Ostrek (prueba)", "-config", cnf],
        ["openssl", "x509", "-req", "-in", "firma.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
         "-out", "firma.pem", "-days", "2", "-extfile", cnf, "-extensions", "firma"],
        ["openssl", "pkcs12", "-export", "-inkey", "firma.key", "-in", "firma.pem", "-certfile", "ca.pem",
         "-out", "firma.pfx", "-passout", "file:clave.txt"],
    ]
    for paso in pasos:
        r = ejecutar(*paso, cwd=carpeta)
        assert r.returncode == 0, r.stderr
    return carpeta / "ca.pem", carpeta / "firma.pfx", carpeta / "clave.txt", clave


def verificar(exe, ca):
    """osslsigncode verify against the test CA: (ok, what it said)."""
    r = ejecutar("osslsigncode", "verify", "-CAfile", ca, "-in", exe)
    return r.returncode == 0 and "Succeeded" in r.stdout, r.stdout + r.stderr


def sha256(ruta):
    return hashlib.sha256(pathlib.Path(ruta).read_bytes()).hexdigest().upper()


def codigos_del_readme():
    """The exit codes of README's table for the people who ship the installer."""
    texto = (RAIZ / "README.md").read_text(encoding="utf-8")
    tabla = texto[texto.index("| Exit code |"):]
    tabla = tabla[: tabla.index("\n\n")]
    return sorted(int(c) for c in re.findall(r"^\| (\d+) \|", tabla, re.M))


def leer_manifiesto(carpeta):
    """The three files of the manifest, as data (Debian's python3-yaml)."""
    import yaml

    carpeta = pathlib.Path(carpeta)
    nombres = {
        "version": f"{IDENTIFICADOR}.yaml",
        "installer": f"{IDENTIFICADOR}.installer.yaml",
        "defaultLocale": f"{IDENTIFICADOR}.locale.es-ES.yaml",
    }
    assert sorted(p.name for p in carpeta.iterdir()) == sorted(nombres.values())
    return {tipo: yaml.safe_load((carpeta / nombre).read_text(encoding="utf-8")) for tipo, nombre in nombres.items()}


def comprobar_manifiesto(prueba, carpeta, exe, version, url):
    """Schema (winget's, beside the clone: a missing one fails), hash, switches, codes, the
    uninstall key's facts. `prueba` is a unittest.TestCase."""
    import jsonschema

    m = leer_manifiesto(carpeta)
    for tipo, datos in m.items():
        esquema = ESQUEMAS / f"manifest.{tipo}.1.12.0.json"
        prueba.assertTrue(esquema.is_file(), f"falta el esquema de winget {esquema}: se busca junto al clon, en "
                                             f"../shared/winget, como lo tiene CI")
        jsonschema.validate(datos, json.loads(esquema.read_text(encoding="utf-8")))
    instalador = m["installer"]
    for datos in m.values():
        prueba.assertEqual((datos["PackageIdentifier"], datos["PackageVersion"]), (IDENTIFICADOR, version))
        prueba.assertEqual(datos["ManifestVersion"], "1.12.0")
    prueba.assertEqual(instalador["Installers"][0]["InstallerSha256"], sha256(exe))
    prueba.assertEqual(instalador["Installers"][0]["InstallerUrl"], url)
    prueba.assertEqual((instalador["InstallerType"], instalador["Scope"], instalador["ElevationRequirement"]),
                       ("exe", "user", "elevationProhibited"))
    prueba.assertEqual(instalador["InstallerSwitches"],
                       {"Silent": "/S", "SilentWithProgress": "/S", "InstallLocation": "/D=<INSTALLPATH>"})
    prueba.assertEqual(sorted(c["InstallerReturnCode"] for c in instalador["ExpectedReturnCodes"]),
                       [c for c in codigos_del_readme() if c != 0])
    respuestas = {c["InstallerReturnCode"]: c["ReturnResponse"] for c in instalador["ExpectedReturnCodes"]}
    prueba.assertEqual(respuestas[1618], "installInProgress")
    prueba.assertEqual(respuestas[1638], "downgrade")
    prueba.assertEqual(instalador["Dependencies"]["PackageDependencies"],
                       [{"PackageIdentifier": "Microsoft.EdgeWebView2Runtime"}])
    prueba.assertEqual(instalador["AppsAndFeaturesEntries"],
                       [{"DisplayName": "Tendora", "Publisher": "Ostrek", "DisplayVersion": version,
                         "ProductCode": "Tendora"}])
    return m

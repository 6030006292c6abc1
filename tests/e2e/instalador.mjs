// The real Tendora-setup.exe in window mode under Wine, its page opened in headless
// Chromium through the address the shell writes for automation.
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const SETUP = process.env.TENDORA_SETUP_EXE;
export const AYUDANTE = process.env.TENDORA_AYUDANTE;
const CLAVE_WEBVIEW2 = 'HKCU\\Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}';
export const CLAVE_DESINSTALAR = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tendora';
export const comoWindows = (ruta) => 'Z:' + ruta.replaceAll('/', '\\');
const WINE_PRUEBA = fileURLToPath(new URL('../../scripts/internos/wine-prueba', import.meta.url));

// A short Windows command (reg, taskkill: both print whatever happens) through ctest's Wine
// runner, which runs it once more when Wine lost it before it printed anything.
function wine(...argumentos) {
  execFileSync('bash', [WINE_PRUEBA, ...argumentos], { stdio: 'ignore' });
}

let navegador;

// One browser for the file; the runtime the window needs is declared present.
export function usarNavegador() {
  before(async () => {
    wine('reg', 'add', CLAVE_WEBVIEW2, '/v', 'pv', '/d', '120.0.2210.91', '/f');
    navegador = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
        '--no-first-run'],
    });
  });
  after(async () => {
    await navegador?.close();
    wine('reg', 'delete', CLAVE_WEBVIEW2, '/f');
  });
}

export function borrarClave(clave) {
  try {
    wine('reg', 'delete', clave, '/f');
  } catch {
    // it was not there
  }
}

// Watches the page from before its own script runs: every policy violation, and the most
// screens ever active at once.
function vigilar() {
  window.violaciones = [];
  window.maxActivas = 0;
  document.addEventListener('securitypolicyviolation', (e) => {
    window.violaciones.push(`${e.violatedDirective} ${e.blockedURI} ${e.sample}`);
  });
  const contar = () => {
    window.maxActivas = Math.max(window.maxActivas, document.querySelectorAll('.pantalla.activa').length);
  };
  new MutationObserver(contar).observe(document, { subtree: true, attributes: true, attributeFilter: ['class'] });
  document.addEventListener('DOMContentLoaded', contar);
}

// Starts the installer in window mode and opens its page.
//   entorno:     variables set in the installer's environment (through the helper: Wine
//                would set the profile's folders over them)
//   preparar:    async (pagina) => …, before the page is loaded (routes, media, scripts)
//   escala:      device pixels per CSS pixel of the page's pictures
export async function abrirInstalador({ entorno = {}, preparar, escala = 1 } = {}) {
  const carpeta = mkdtempSync(join(tmpdir(), 'ventana-'));
  const archivo = join(carpeta, 'direccion.txt');
  const variables = { TENDORA_SETUP_DIRECCION: comoWindows(archivo), TMP: comoWindows(carpeta),
    TEMP: comoWindows(carpeta), ...entorno };
  // Wine 8 now and then loses a process before it starts: one that ended without a byte of
  // output and without its address is started once more, as ctest's Wine runner does.
  for (let intento = 1; ; ++intento) {
    const proceso = spawn('wine', [AYUDANTE, 'con-entorno',
      ...Object.entries(variables).map(([nombre, valor]) => `${nombre}=${valor}`), comoWindows(SETUP)], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let salida = '';
    proceso.stdout.on('data', (d) => { salida += d; });
    proceso.stderr.on('data', (d) => { salida += d; });
    const fin = new Promise((r) => proceso.on('exit', (codigo) => r(codigo)));
    try {
      const pagina = await abrirPagina(archivo, fin, () => salida, preparar, escala);
      return { proceso, fin, pagina, cerrar: async () => { proceso.kill(); await pagina.close(); } };
    } catch (fallo) {
      const perdido = salida === '' && !existsSync(archivo) && await haTerminado(fin);
      // An installer whose page did not open would keep the session's one-installer turn
      // from every later test.
      proceso.kill();
      if (!perdido || intento === 2) throw fallo;
    }
  }
}

const haTerminado = (fin) => Promise.race([fin.then(() => true), new Promise((r) => setTimeout(() => r(false), 0))]);

async function abrirPagina(archivo, fin, salida, preparar, escala) {
  // The shell writes the file once the window is shown; an installer that ends first never will.
  let terminado = false;
  fin.then(() => { terminado = true; });
  const plazo = Date.now() + 30000;
  while (!existsSync(archivo) && !terminado && Date.now() < plazo) {
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.ok(existsSync(archivo), `el instalador no publicó su dirección: ${salida()}`);
  const direccion = readFileSync(archivo, 'utf8');
  assert.match(direccion, /^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32,}\/index\.html\n$/);

  const pagina = await navegador.newPage({ viewport: { width: 720, height: 480 }, deviceScaleFactor: escala });
  await pagina.addInitScript(vigilar);
  const pendientes = new Set();
  // The event stream stays open for good: not a request left unanswered.
  pagina.on('request', (r) => { if (!r.url().endsWith('/eventos')) pendientes.add(r); });
  for (const acabada of ['requestfinished', 'requestfailed']) pagina.on(acabada, (r) => pendientes.delete(r));
  if (preparar) await preparar(pagina);
  // A page that never loads says what the installer printed, whether it still runs, which of
  // the page's requests got no answer, and whether its server answers a request of its own.
  await pagina.goto(direccion.trim()).catch(async (e) => {
    const estado = (await haTerminado(fin)) ? 'terminado' : 'en marcha';
    const sinRespuesta = [...pendientes].map((r) => new URL(r.url()).pathname.replace(/^\/[0-9a-f]+/, '')).join(' ');
    const sonda = await fetch(direccion.trim(), { signal: AbortSignal.timeout(5000) })
      .then((r) => `HTTP ${r.status}`, (f) => f.message);
    throw new Error(`${e.message}\ninstalador ${estado}; sin respuesta: ${sinRespuesta || 'ninguna'}; ` +
      `el servidor, preguntado aparte: ${sonda}; su salida: ${salida()}`);
  });
  await pagina.waitForFunction(() => window.__MARCO__ !== undefined);
  // Every event the page receives, in order.
  await pagina.evaluate(() => {
    window.recibidos = [];
    for (const e of ['progreso', 'listo', 'error']) {
      window.__MARCO__.listen(e, (ev) => window.recibidos.push([e, ev.payload]));
    }
  });
  return pagina;
}

export const carpetaNueva = () => `C:\\pruebas-ventana\\${Date.now()}-${Math.random().toString(16).slice(2)}`;

export async function eventosHastaElFinal(pagina) {
  await pagina.waitForFunction(() => window.recibidos.some(([e]) => e === 'listo' || e === 'error'),
    null, { timeout: 60000 });
  return pagina.evaluate(() => window.recibidos);
}

export function terminarTendora() {
  try {
    wine('taskkill', '/f', '/im', 'Tendora.exe');
  } catch {
    // nothing was running
  }
}

const CAPTURAS = process.env.TENDORA_CAPTURAS ?? join(tmpdir(), 'capturas');

// A picture of the page, kept with the test run's artefacts.
export async function capturar(pagina, nombre) {
  mkdirSync(CAPTURAS, { recursive: true });
  await pagina.screenshot({ path: join(CAPTURAS, `${nombre}.png`) });
}

// A fresh user: no previous installation, and a local application-data folder of its own.
export function usuarioNuevo(localAppData) {
  borrarClave(CLAVE_DESINSTALAR);
  return { LOCALAPPDATA: localAppData ?? comoWindows(mkdtempSync(join(tmpdir(), 'local-'))) };
}

export async function esperarCarga(pagina) {
  await pagina.waitForFunction(() => document.getElementById('texto-ruta').textContent !== 'Cargando…');
}

// Waits until the animations and transitions running on `selector` have finished (its own
// only: what lies inside, like the endless progress ring, would never finish).
export async function esperarAnimaciones(pagina, selector) {
  await pagina.evaluate((s) => Promise.all(document.querySelector(s).getAnimations().map((a) => a.finished))
    .then(() => undefined), selector);
}

// Waits until `id` is the active screen and its fade-in has run. One that never comes says
// which screen is shown and every event the page received.
export async function esperarPantalla(pagina, id) {
  await pagina.waitForFunction((p) => document.getElementById(p).classList.contains('activa'), id,
    { timeout: 60000 }).catch(async (e) => {
    const estado = await pagina.evaluate(() => JSON.stringify({
      activas: [...document.querySelectorAll('.pantalla.activa')].map((p) => p.id), recibidos: window.recibidos,
    })).catch((f) => f.message);
    throw new Error(`${e.message}\nla página: ${estado}`);
  });
  await esperarAnimaciones(pagina, `#${id}`);
}

// Holds the page's next call of `comando` until soltar(); `llegada` gives its request body.
export async function retener(pagina, comando) {
  let soltar;
  const suelto = new Promise((r) => { soltar = r; });
  let avisar;
  const llegada = new Promise((r) => { avisar = r; });
  await pagina.route('**/ipc', async (ruta) => {
    const cuerpo = ruta.request().postDataJSON();
    if (cuerpo.comando === comando) {
      avisar(cuerpo);
      await suelto;
    }
    await ruta.continue();
  });
  return { llegada, soltar };
}

// The installer's window as a page sees it: the real Tendora-setup.exe in window mode
// under Wine, its page opened in headless Chromium through the address the shell writes
// for automation.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const SETUP = process.env.TENDORA_SETUP_EXE;
const CLAVE_WEBVIEW2 = 'HKCU\\Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}';
const comoWindows = (ruta) => 'Z:' + ruta.replaceAll('/', '\\');
const esperar = (ms) => new Promise((r) => setTimeout(r, ms));

let navegador;

before(async () => {
  execFileSync('wine', ['reg', 'add', CLAVE_WEBVIEW2, '/v', 'pv', '/d', '120.0.2210.91', '/f'], { stdio: 'ignore' });
  navegador = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--no-first-run'],
  });
});

after(async () => {
  await navegador?.close();
  execFileSync('wine', ['reg', 'delete', CLAVE_WEBVIEW2, '/f'], { stdio: 'ignore' });
});

// Starts the installer in window mode; resolves once its page address is known.
async function abrirInstalador() {
  const carpeta = mkdtempSync(join(tmpdir(), 'ventana-'));
  const archivo = join(carpeta, 'direccion.txt');
  const proceso = spawn('wine', [SETUP], {
    env: { ...process.env, TENDORA_SETUP_DIRECCION: comoWindows(archivo), TMP: comoWindows(carpeta),
      TEMP: comoWindows(carpeta) },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let salida = '';
  proceso.stdout.on('data', (d) => { salida += d; });
  proceso.stderr.on('data', (d) => { salida += d; });
  const fin = new Promise((r) => proceso.on('exit', (codigo) => r(codigo)));
  for (let i = 0; i < 300 && !existsSync(archivo); i++) await esperar(100);
  assert.ok(existsSync(archivo), `el instalador no publicó su dirección: ${salida}`);
  const direccion = readFileSync(archivo, 'utf8');
  assert.match(direccion, /^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32,}\/index\.html\n$/);
  const pagina = await navegador.newPage();
  await pagina.goto(direccion.trim());
  await pagina.waitForFunction(() => window.__MARCO__ !== undefined);
  // Every event the page receives, in order.
  await pagina.evaluate(() => {
    window.recibidos = [];
    for (const e of ['progreso', 'listo', 'error']) {
      window.__MARCO__.listen(e, (ev) => window.recibidos.push([e, ev.payload]));
    }
  });
  return { proceso, fin, pagina, cerrar: async () => { proceso.kill(); await pagina.close(); } };
}

const carpetaNueva = () => `C:\\pruebas-ventana\\${Date.now()}-${Math.random().toString(16).slice(2)}`;

async function eventosHastaElFinal(pagina) {
  await pagina.waitForFunction(() => window.recibidos.some(([e]) => e === 'listo' || e === 'error'),
    null, { timeout: 60000 });
  return pagina.evaluate(() => window.recibidos);
}

test('el estado inicial propone la carpeta por defecto', async () => {
  const w = await abrirInstalador();
  try {
    const estado = await w.pagina.evaluate(() => window.__MARCO__.invoke('cmd_estado_inicial', {}));
    assert.deepEqual(Object.keys(estado), ['carpeta', 'webview2', 'version']);
    assert.match(estado.carpeta, /\\AppData\\Local\\Tendora$/);
    assert.equal(estado.webview2, true);
    assert.equal(estado.version, '1.0.0');
    const error = await w.pagina.evaluate(() => window.__MARCO__.invoke('CMD_ESTADO_INICIAL', {}).then(
      () => 'aceptado', (e) => String(e)));
    assert.notEqual(error, 'aceptado');
  } finally {
    await w.cerrar();
  }
});

test('una instalación avisa de cada etapa y termina en "listo"; una carpeta rechazada solo da "error"', async () => {
  const w = await abrirInstalador();
  try {
    const carpeta = carpetaNueva();
    const respuesta = await w.pagina.evaluate((c) => window.__MARCO__.invoke('cmd_instalar',
      { parametros: { carpeta: c, crearEscritorio: false, crearMenu: false } }), carpeta);
    assert.equal(respuesta, null);
    assert.deepEqual(await eventosHastaElFinal(w.pagina), [
      ['progreso', 'Cerrando Tendora…'], ['progreso', 'Copiando archivos…'],
      ['progreso', 'Registrando en Windows…'], ['progreso', 'Casi listo…'],
      ['listo', { carpeta, accesoEscritorio: false, accesoMenu: false, webview2: true }],
    ]);

    await w.pagina.evaluate(() => { window.recibidos = []; });
    await w.pagina.evaluate(() => window.__MARCO__.invoke('cmd_instalar',
      { parametros: ['C:\\Program Files\\Tendora', true, true] }));
    const eventos = await eventosHastaElFinal(w.pagina);
    assert.equal(eventos.length, 1);
    assert.equal(eventos[0][0], 'error');
    assert.match(eventos[0][1].mensaje, /^no se puede instalar dentro de "Archivos de programa"/);

    const rechazo = await w.pagina.evaluate(() => window.__MARCO__.invoke('cmd_instalar', {}).then(
      () => 'aceptado', (e) => String(e)));
    assert.match(rechazo, /parametros/);
    assert.match(rechazo, /cmd_instalar/);

    // A key given twice is refused as a bad argument, before anything starts.
    const repetida = await w.pagina.evaluate(async () => {
      const r = await fetch(location.pathname.replace(/index\.html$/, 'ipc'), {
        method: 'POST', headers: { 'Content-Type': 'application/json' },
        body: '{"comando":"cmd_instalar","argumentos":{"parametros":' +
          '{"carpeta":"C:\\\\a","crearEscritorio":true,"crearMenu":true,"carpeta":"C:\\\\b"}}}',
      });
      return r.json();
    });
    assert.match(repetida.error, /"parametros".*"cmd_instalar"/);

    // Opening the application ends the installer with 0.
    await w.pagina.evaluate((c) => window.__MARCO__.invoke('cmd_abrir_app', { carpeta: c }).catch(() => null),
      carpeta);
    assert.equal(await w.fin, 0);
  } finally {
    try {
      execFileSync('wine', ['taskkill', '/f', '/im', 'Tendora.exe'], { stdio: 'ignore' });
    } catch {
      // nothing was running
    }
    await w.cerrar();
  }
});

test('cerrar la ventana termina el instalador con 0', async () => {
  const w = await abrirInstalador();
  await w.pagina.evaluate(() => window.__MARCO__.ventanaActual().close());
  assert.equal(await w.fin, 0);
  await w.pagina.close();
});

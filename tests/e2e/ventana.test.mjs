// The window's protocol as a page sees it: commands, their answers and the events of an
// install, against the real installer.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { usarNavegador, abrirInstalador, carpetaNueva, eventosHastaElFinal, terminarTendora } from './instalador.mjs';

usarNavegador();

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
    terminarTendora();
    await w.cerrar();
  }
});

test('cerrar la ventana termina el instalador con 0', async () => {
  const w = await abrirInstalador();
  await w.pagina.evaluate(() => window.__MARCO__.ventanaActual().close());
  assert.equal(await w.fin, 0);
  await w.pagina.close();
});

test('cerrar durante una instalación la deja terminar: los archivos quedan enteros', async () => {
  const w = await abrirInstalador();
  const carpeta = carpetaNueva();
  await w.pagina.evaluate(async (c) => {
    await window.__MARCO__.invoke('cmd_instalar', { parametros: { carpeta: c, crearEscritorio: false, crearMenu: false } });
    const segunda = await window.__MARCO__.invoke('cmd_instalar',
      { parametros: { carpeta: c, crearEscritorio: false, crearMenu: false } }).then(() => 'aceptada', (e) => String(e));
    window.__MARCO__.ventanaActual().close();
    return segunda;
  }, carpeta).then((segunda) => assert.match(segunda, /ya hay una instalación en curso|aceptada/));
  assert.equal(await w.fin, 0);
  const instalada = join(process.env.WINEPREFIX, 'drive_c', carpeta.slice(3).replaceAll('\\', '/'));
  const payload = process.env.TENDORA_PAYLOAD_DIR;
  for (const nombre of readdirSync(payload)) {
    assert.ok(readFileSync(join(instalada, nombre)).equals(readFileSync(join(payload, nombre))), nombre);
  }
  await w.pagina.close();
});

// The installer's screens as a user meets them: the real installer under Wine, its page in
// headless Chromium at the window's size, driven by clicks. A picture of each screen goes
// to TENDORA_CAPTURAS.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import {
  usarNavegador, abrirInstalador, AYUDANTE, terminarTendora, capturar, usuarioNuevo, esperarCarga, esperarAnimaciones,
  esperarPantalla, retener,
} from './instalador.mjs';

usarNavegador();

const LOGO = '<img src="assets/icono-t.png" alt="Tendora" draggable="false">';
// Long enough to overflow the folder field, and refused: it lies in Program Files.
const CARPETA_RECHAZADA = 'C:\\Program Files\\' + 'datos locales de una tienda con nombre largo\\'.repeat(3) +
  'Tendora';

// Instalar into the refused folder proposed for a user whose LOCALAPPDATA lies in Program Files.
const usuarioEnProgramas = () => usuarioNuevo(CARPETA_RECHAZADA.slice(0, -'\\Tendora'.length));

function vista() {
  const $ = (id) => document.getElementById(id);
  const visible = (id) => getComputedStyle($(id)).display !== 'none';
  const relleno = [...$('relleno-progreso').classList].filter((c) => c.startsWith('p-'));
  return {
    activas: [...document.querySelectorAll('.pantalla.activa')].map((p) => p.id),
    ruta: $('texto-ruta').textContent,
    pie: $('version-pie').textContent,
    avisoWebview: visible('aviso-webview'),
    avisoError: visible('aviso-error'),
    error: $('texto-error').textContent,
    escritorio: $('chk-escritorio').checked,
    menu: $('chk-menu').checked,
    instalarActivo: !$('boton-instalar').disabled,
    estado: $('estado-progreso').textContent,
    relleno,
  };
}

const leerVista = (pagina) => pagina.evaluate(vista);

// From now on the page counts the answers to its calls that it has read; the page's own
// handling of an answer runs before anything else can see the count change.
async function contarRespuestas(pagina) {
  await pagina.evaluate(() => {
    window.respuestasLeidas = 0;
    const leer = Response.prototype.json;
    Response.prototype.json = function json() {
      return leer.call(this).finally(() => { window.respuestasLeidas += 1; });
    };
  });
}

// What the page must keep in every flow: no refused style or script, one screen at a time.
async function comprobarPagina(pagina, violacionesEsperadas = 0) {
  const { violaciones, maxActivas } = await pagina.evaluate(() => ({
    violaciones: window.violaciones, maxActivas: window.maxActivas,
  }));
  assert.equal(violaciones.length, violacionesEsperadas, violaciones.join('\n'));
  assert.equal(maxActivas, 1);
}

test('la bienvenida propone la carpeta y la versión; "Cambiar" cancelado no cambia nada; la barra de título minimiza y cierra', async () => {
  const w = await abrirInstalador({ entorno: usuarioNuevo() });
  const p = w.pagina;
  try {
    await esperarCarga(p);
    await p.evaluate(() => document.fonts.ready);
    const inicial = await leerVista(p);
    assert.deepEqual(inicial, {
      ...inicial,
      activas: ['p1'], pie: 'Tendora 1.0.0', avisoWebview: false, avisoError: false, error: '',
      escritorio: true, menu: true, instalarActivo: true, estado: 'Preparando…', relleno: [],
    });
    assert.match(inicial.ruta, /^Z:\\.*\\local-[^\\]+\\Tendora$/);

    // The logo markup is the same in the three slots, and every asset the page names loads.
    const pagina = await p.evaluate(async () => ({
      huecos: [...document.querySelectorAll('[data-icono]')].map((h) => h.innerHTML),
      logos: [...document.images].map((i) => [i.complete, i.naturalWidth]),
      fuentes: [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.weight).sort(),
      familia: getComputedStyle(document.querySelector('h1')).fontFamily,
      titulo: document.title,
    }));
    assert.deepEqual(pagina.huecos, [LOGO, LOGO, LOGO]);
    assert.ok(pagina.logos.every(([completo, ancho]) => completo && ancho === 1024), JSON.stringify(pagina.logos));
    assert.ok(pagina.fuentes.includes('500') && pagina.fuentes.includes('600'), pagina.fuentes.join());
    assert.match(pagina.familia, /^"?Archivo"?,/);
    assert.equal(pagina.titulo, 'Tendora — instalador');
    await capturar(p, '1-bienvenida');

    const respuesta = p.waitForResponse((r) => r.url().endsWith('/ipc') &&
      r.request().postDataJSON().comando === 'cmd_elegir_carpeta');
    await contarRespuestas(p);
    await p.click('#btn-cambiar');
    const cancelado = spawnSync('wine', [AYUDANTE, 'cancelar-selector'], { stdio: 'ignore' });
    assert.equal(cancelado.status, 0, 'no apareció el selector de carpetas');
    assert.deepEqual(await (await respuesta).json(), { ok: null });
    await p.waitForFunction(() => window.respuestasLeidas === 1);
    assert.deepEqual(await leerVista(p), inicial);
    const minimizar = p.waitForResponse((r) => r.url().endsWith('/ipc') &&
      r.request().postDataJSON().comando === 'marco:minimizar');
    await p.click('#btn-minimizar');
    assert.deepEqual(await (await minimizar).json(), { ok: null });
    await comprobarPagina(p);

    await p.click('#btn-cerrar-barra');
    assert.equal(await w.fin, 0);
  } finally {
    await w.cerrar();
  }
});

test('sin accesos la barra pasa por 15, 50, 75 y 100, y entre ellos solo crece, antes de 15 y entre 50 y 75; "Listo" abre Tendora en la carpeta de "listo"', async () => {
  const w = await abrirInstalador({ entorno: usuarioNuevo() });
  const p = w.pagina;
  try {
    await esperarCarga(p);
    const { ruta } = await leerVista(p);
    await p.evaluate(() => {
      const relleno = document.getElementById('relleno-progreso');
      window.anchos = [];
      new MutationObserver(() => {
        const ancho = [...relleno.classList].find((c) => c.startsWith('p-'));
        if (ancho && ancho !== window.anchos.at(-1)) window.anchos.push(ancho);
      }).observe(relleno, { attributes: true, attributeFilter: ['class'] });
    });

    // The labels' texts toggle their boxes.
    await p.click('text=Crear acceso directo en el escritorio');
    await p.click('text=Crear acceso en el menú inicio');
    const instalar = await retener(p, 'cmd_instalar');
    await p.click('#boton-instalar');
    const pedido = await instalar.llegada;
    assert.deepEqual(pedido.argumentos, { parametros: { carpeta: ruta, crearEscritorio: false, crearMenu: false } });
    await esperarPantalla(p, 'p2');
    const enCurso = await leerVista(p);
    assert.deepEqual([enCurso.activas, enCurso.estado, enCurso.relleno, enCurso.instalarActivo],
      [['p2'], 'Preparando…', [], false]);
    await capturar(p, '2-progreso');

    instalar.soltar();
    await esperarPantalla(p, 'p3');
    // Between the steps' points the work moves it on: the preparation before 15, the swap after 50.
    const anchos = (await p.evaluate(() => window.anchos)).map((clase) => Number(clase.slice('p-'.length)));
    const PUNTOS = [15, 50, 75, 90, 100];
    assert.deepEqual(anchos.filter((a) => PUNTOS.includes(a)), [15, 50, 75, 100], anchos.join(' '));
    assert.deepEqual(anchos.filter((a) => !PUNTOS.includes(a) && !(a < 15 || (a > 50 && a < 75))), [], anchos.join(' '));
    assert.ok(anchos.every((a, i) => i === 0 || a > anchos[i - 1]), anchos.join(' '));
    const destello = await p.evaluate(() => ({
      clase: document.getElementById('icono-listo').classList.contains('icono-encendido'),
      animacion: getComputedStyle(document.querySelector('#icono-listo img')).animationName,
    }));
    assert.deepEqual(destello, { clase: true, animacion: 'destello' });
    await esperarAnimaciones(p, '#icono-listo img');
    await capturar(p, '3-listo');
    await comprobarPagina(p);

    const listo = (await p.evaluate(() => window.recibidos)).find(([e]) => e === 'listo')[1];
    const abrir = p.waitForRequest((r) => r.url().endsWith('/ipc') && r.postDataJSON().comando === 'cmd_abrir_app');
    await p.click('#btn-abrir');
    assert.deepEqual((await abrir).postDataJSON().argumentos, { carpeta: listo.carpeta });
    assert.equal(await w.fin, 0);
  } finally {
    terminarTendora();
    await w.cerrar();
  }
});

test('una carpeta rechazada vuelve a la bienvenida con el aviso; "Instalar" otra vez lo oculta; "Cancelar" termina con 0', async () => {
  const w = await abrirInstalador({ entorno: usuarioEnProgramas() });
  const p = w.pagina;
  try {
    await esperarCarga(p);
    // Too long for the field: cut with an ellipsis, yet sent whole.
    const campo = await p.evaluate(() => {
      const ruta = document.getElementById('texto-ruta');
      return { texto: ruta.textContent, cortada: ruta.scrollWidth > ruta.clientWidth,
        corte: getComputedStyle(ruta).textOverflow };
    });
    assert.deepEqual(campo, { texto: CARPETA_RECHAZADA, cortada: true, corte: 'ellipsis' });

    // The refusal comes back while the progress screen is still fading in.
    await p.click('#boton-instalar');
    await p.waitForFunction(() => !document.getElementById('aviso-error').classList.contains('oculto'));
    await esperarPantalla(p, 'p1');
    const tras = await leerVista(p);
    assert.deepEqual(tras.activas, ['p1']);
    assert.ok(tras.avisoError && tras.instalarActivo);
    assert.match(tras.error, /^No se pudo instalar: no se puede instalar dentro de "Archivos de programa"/);
    await capturar(p, '1-bienvenida-error');

    const instalar = await retener(p, 'cmd_instalar');
    await p.click('#boton-instalar');
    const pedido = await instalar.llegada;
    assert.equal(pedido.argumentos.parametros.carpeta, CARPETA_RECHAZADA);
    const antes = await leerVista(p);
    assert.deepEqual([antes.avisoError, antes.estado, antes.relleno], [false, 'Preparando…', []]);
    instalar.soltar();
    await p.waitForFunction(() => !document.getElementById('aviso-error').classList.contains('oculto'));
    await comprobarPagina(p);

    await p.click('#btn-cancelar');
    assert.equal(await w.fin, 0);
  } finally {
    await w.cerrar();
  }
});

test('sin estado inicial el campo muestra el marcador y la instalación pide una carpeta vacía, que se rechaza', async () => {
  const w = await abrirInstalador({
    preparar: (pagina) => pagina.route('**/ipc', async (ruta) => {
      if (ruta.request().postDataJSON().comando !== 'cmd_estado_inicial') return ruta.continue();
      return ruta.fulfill({ status: 200, contentType: 'application/json', body: '{"error":"sin registro"}' });
    }),
  });
  const p = w.pagina;
  try {
    await esperarCarga(p);
    const v = await leerVista(p);
    assert.deepEqual([v.ruta, v.pie, v.avisoWebview], ['C:\\Users\\...\\AppData\\Local\\Tendora', 'Tendora', false]);
    const pedido = p.waitForRequest((r) => r.url().endsWith('/ipc') && r.postDataJSON().comando === 'cmd_instalar');
    await p.click('#boton-instalar');
    assert.equal((await pedido).postDataJSON().argumentos.parametros.carpeta, '');
    await p.waitForFunction(() => !document.getElementById('aviso-error').classList.contains('oculto'));
    assert.match((await leerVista(p)).error, /^No se pudo instalar: ./);
    await comprobarPagina(p);
  } finally {
    await w.cerrar();
  }
});

test('con fotogramas lentos, un error anterior a la entrada del progreso deja solo la bienvenida', async () => {
  const w = await abrirInstalador({
    entorno: usuarioEnProgramas(),
    // A renderer this slow lets the refusal arrive before the progress screen is shown.
    preparar: (pagina) => pagina.addInitScript(() => {
      const cuadro = window.requestAnimationFrame.bind(window);
      window.requestAnimationFrame = (f) => setTimeout(() => cuadro(f), 600);
      window.activadas = new Set();
      new MutationObserver(() => {
        for (const p of document.querySelectorAll('.pantalla.activa')) window.activadas.add(p.id);
      }).observe(document, { subtree: true, attributes: true, attributeFilter: ['class'] });
    }),
  });
  const p = w.pagina;
  try {
    await esperarCarga(p);
    await p.click('#boton-instalar');
    await p.waitForFunction(() => window.recibidos.some(([e]) => e === 'error'));
    assert.deepEqual((await leerVista(p)).activas, [], 'el error llegó después de la entrada del progreso');
    // The progress screen's entrance was asked for first, so it would have come before this.
    await esperarPantalla(p, 'p1');
    const final = await leerVista(p);
    assert.deepEqual([final.activas, final.avisoError], [['p1'], true]);
    assert.deepEqual(await p.evaluate(() => [...window.activadas]), ['p1']);
    await comprobarPagina(p);
  } finally {
    await w.cerrar();
  }
});

test('un texto de progreso que la tabla no tiene lleva la barra al 90%', async () => {
  // The real installer only reports known texts: this stream stands in for a newer engine.
  let soltar;
  const suelto = new Promise((r) => { soltar = r; });
  const w = await abrirInstalador({
    preparar: (pagina) => pagina.route('**/eventos', async (ruta) => {
      await suelto;
      await ruta.fulfill({
        status: 200,
        headers: { 'Content-Type': 'text/event-stream' },
        body: 'retry: 3600000\n\n' +
          'event: progreso\ndata: "Copiando archivos…"\n\n' +
          'event: progreso\ndata: "Optimizando la base de datos…"\n\n',
      });
    }),
  });
  const p = w.pagina;
  try {
    await esperarCarga(p);
    soltar();
    await p.waitForFunction(() => window.recibidos.length === 2);
    const v = await leerVista(p);
    assert.deepEqual([v.estado, v.relleno], ['Optimizando la base de datos…', ['p-90']]);
    await comprobarPagina(p);
  } finally {
    await w.cerrar();
  }
});

test('entre dos pasos la barra avanza con "avance", nunca hacia atrás ni hasta el punto del paso siguiente, y su valor accesible la sigue', async () => {
  // A stand-in for the engine, misbehaving too: what the page must not draw comes in between.
  const PASOS = [
    ['avance', { porcentaje: 5 }, 5],
    ['avance', { porcentaje: 3 }, 5],
    ['avance', { porcentaje: 15 }, 5],
    ['avance', { porcentaje: 9 }, 9],
    ['progreso', 'Cerrando Tendora…', 15],
    ['progreso', 'Copiando archivos…', 50],
    ['avance', { porcentaje: 62 }, 62],
    ['avance', { porcentaje: '70' }, 62],
    ['avance', { porcentaje: 70.5 }, 62],
    ['avance', {}, 62],
    ['avance', { porcentaje: 74 }, 74],
    ['avance', { porcentaje: 75 }, 74],
    ['progreso', 'Registrando en Windows…', 75],
    ['progreso', 'Casi listo…', 100],
    ['avance', { porcentaje: 99 }, 100],
  ];
  let soltar;
  const suelto = new Promise((r) => { soltar = r; });
  const w = await abrirInstalador({
    preparar: (pagina) => pagina.route('**/eventos', async (ruta) => {
      await suelto;
      await ruta.fulfill({
        status: 200,
        headers: { 'Content-Type': 'text/event-stream' },
        body: 'retry: 3600000\n\n' +
          PASOS.map(([evento, carga]) => `event: ${evento}\ndata: ${JSON.stringify(carga)}\n\n`).join(''),
      });
    }),
  });
  const p = w.pagina;
  try {
    await esperarCarga(p);
    // Without the width's transition the bar's drawn width is its value at once.
    await p.emulateMedia({ reducedMotion: 'reduce' });
    // Registered after the page's own listeners: each picture is of the page once it has handled the event.
    await p.evaluate(() => {
      window.barras = [];
      const $ = (id) => document.getElementById(id);
      for (const evento of ['progreso', 'avance']) {
        window.__MARCO__.listen(evento, () => window.barras.push({
          relleno: [...$('relleno-progreso').classList].filter((c) => c.startsWith('p-')),
          ancho: Math.round($('relleno-progreso').getBoundingClientRect().width * 100 / $('barra-progreso').clientWidth),
          valor: $('barra-progreso').getAttribute('aria-valuenow'),
          texto: $('barra-progreso').getAttribute('aria-valuetext'),
          estado: $('estado-progreso').textContent,
          anuncio: $('anuncio').textContent,
        }));
      }
    });
    soltar();
    await p.waitForFunction((n) => window.barras.length === n, PASOS.length);
    const barras = await p.evaluate(() => window.barras);
    let paso = 'Preparando…';
    let anuncio = '';
    PASOS.forEach(([evento, carga, porcentaje], i) => {
      if (evento === 'progreso') anuncio = paso = carga;
      assert.deepEqual(barras[i], {
        relleno: [`p-${porcentaje}`], ancho: porcentaje, valor: String(porcentaje), texto: paso, estado: paso, anuncio,
      }, `${evento} ${JSON.stringify(carga)}`);
    });
    await comprobarPagina(p);
  } finally {
    await w.cerrar();
  }
});

test('un estilo en línea puesto desde el script no tiene efecto y una clase sí; el teclado llega a las casillas; con movimiento reducido nada se mueve ni destella', async () => {
  const w = await abrirInstalador();
  const p = w.pagina;
  try {
    await esperarCarga(p);
    const estilos = await p.evaluate(async () => {
      const ruta = document.getElementById('texto-ruta');
      const violacion = new Promise((r) => document.addEventListener('securitypolicyviolation', r, { once: true }));
      ruta.setAttribute('style', 'display: none');
      const conEstilo = getComputedStyle(ruta).display;
      ruta.removeAttribute('style');
      ruta.classList.add('oculto');
      const conClase = getComputedStyle(ruta).display;
      ruta.classList.remove('oculto');
      await violacion;
      return { conEstilo, conClase, violaciones: window.violaciones };
    });
    assert.equal(estilos.conClase, 'none');
    assert.notEqual(estilos.conEstilo, 'none');
    assert.match(estilos.violaciones.join('\n'), /^style-src/);
    await comprobarPagina(p, 1);

    // The hidden native box still takes the keyboard, and its visual box shows the focus.
    for (let i = 0; i < 6 && await p.evaluate(() => document.activeElement.id) !== 'chk-escritorio'; i++) {
      await p.keyboard.press('Tab');
    }
    await p.keyboard.press('Space');
    const teclado = await p.evaluate(() => ({
      marcada: document.getElementById('chk-escritorio').checked,
      anillo: getComputedStyle(document.querySelector('#chk-escritorio + .casilla-caja')).outline,
    }));
    assert.deepEqual(teclado, { marcada: false, anillo: 'rgb(107, 34, 51) solid 2px' });

    const animaciones = () => p.evaluate(() => {
      document.getElementById('icono-listo').classList.add('icono-encendido');
      const r = {
        anillo: getComputedStyle(document.querySelector('.operando'), '::after').animationName,
        destello: getComputedStyle(document.querySelector('#icono-listo img')).animationName,
        pantalla: getComputedStyle(document.getElementById('p1')).transitionProperty,
        barra: getComputedStyle(document.getElementById('relleno-progreso')).transitionDuration,
      };
      document.getElementById('icono-listo').classList.remove('icono-encendido');
      return r;
    });
    assert.deepEqual(await animaciones(),
      { anillo: 'pie-latido', destello: 'destello', pantalla: 'opacity, transform, visibility', barra: '1.05s' });
    // A screen still fades in, in place.
    await p.emulateMedia({ reducedMotion: 'reduce' });
    assert.deepEqual(await animaciones(), { anillo: 'none', destello: 'none', pantalla: 'opacity, visibility', barra: '0s' });
  } finally {
    await w.cerrar();
  }
});

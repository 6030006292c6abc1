// The installer's screens for people who use the keyboard alone, a screen reader, high
// contrast or a larger text: the real installer under Wine, its page in headless Chromium
// driven by keys, judged by axe-core, by the browser's accessibility tree and by the
// rendered pixels. A picture of each state goes to TENDORA_CAPTURAS.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import {
  usarNavegador, abrirInstalador, terminarTendora, capturar, usuarioNuevo, esperarCarga, esperarAnimaciones,
  esperarPantalla, retener,
} from './instalador.mjs';
import { leerPng, pixeles, colorComun, contraste, contrasteMaximo } from './pixeles.mjs';

usarNavegador();

const AXE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
// 200 characters without a break point in its last folders, refused: it lies in Program Files.
const CARPETA_LARGA = 'C:\\Program Files\\' + 'DatosLocalesDeLaTienda'.repeat(8).slice(0, 175) + '\\Tendora';
const LISTO = 'Listo. Tendora está instalado y listo para trabajar contigo.';
const CONTROLES_P1 = ['btn-minimizar', 'btn-cerrar-barra', 'btn-cambiar', 'chk-escritorio', 'chk-menu', 'btn-cancelar',
  'boton-instalar'];
const CONTROLES_P3 = ['btn-minimizar', 'btn-cerrar-barra', 'btn-cerrar-p3', 'btn-abrir'];
// WCAG's minimum contrasts: normal-size text, and focus indicators, boundaries and icons.
const MINIMO_TEXTO = 4.5;
const MINIMO_GRAFICO = 3;

async function infraccionesAxe(pagina) {
  // Through the debugger, which the page's policy does not govern.
  if (!(await pagina.evaluate(() => 'axe' in window))) await pagina.evaluate(AXE);
  const { violations } = await pagina.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
  return violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

// The browser's own accessibility tree: what a screen reader is given.
async function arbolAccesible(pagina) {
  const cdp = await pagina.context().newCDPSession(pagina);
  const { nodes } = await cdp.send('Accessibility.getFullAXTree');
  await cdp.detach();
  return nodes.filter((n) => !n.ignored).map((n) => ({
    rol: n.role?.value,
    nombre: n.name?.value ?? '',
    vivo: n.properties?.find((p) => p.name === 'live')?.value.value,
  }));
}

// Sorted: the tree lists its nodes in no document order.
const nombresDe = (arbol, rol) => arbol.filter((n) => n.rol === rol).map((n) => n.nombre).sort();

// What the tree of a screen must hold, and must not: the texts of the screens not shown.
async function comprobarArbol(pagina, { botones, ausentes }) {
  const arbol = await arbolAccesible(pagina);
  assert.deepEqual(nombresDe(arbol, 'button'), [...botones].sort());
  const nombres = new Set(arbol.map((n) => n.nombre));
  assert.deepEqual(ausentes.filter((t) => nombres.has(t)), [], 'textos de pantallas ocultas en el árbol');
  return arbol;
}

// The ids that Tab visits, once round, from the first control of the page on.
async function ordenDelTabulador(pagina) {
  const vistos = [];
  for (let i = 0; i < 20; i++) {
    await pagina.keyboard.press('Tab');
    const id = await pagina.evaluate(() => document.activeElement.id || document.activeElement.tagName);
    if (vistos.includes(id)) break;
    if (id !== 'BODY') vistos.push(id);
  }
  const inicio = Math.max(0, vistos.indexOf('btn-minimizar'));
  return [...vistos.slice(inicio), ...vistos.slice(0, inicio)];
}

async function tabularHasta(pagina, id) {
  for (let i = 0; i < 20 && await pagina.evaluate(() => document.activeElement.id) !== id; i++) {
    await pagina.keyboard.press('Tab');
  }
  assert.equal(await pagina.evaluate(() => document.activeElement.id), id);
}

const enfocado = (pagina) => pagina.evaluate(() => document.activeElement.id);

// Tries to give the focus to every control of the screens not shown, and presses Enter and
// Space on each: nothing may take the focus, and nothing may be clicked.
async function comprobarOcultosInertes(pagina) {
  await pagina.evaluate(() => {
    window.pulsados = [];
    document.addEventListener('click', (e) => window.pulsados.push(e.target.id || e.target.tagName), true);
    document.activeElement.blur();
  });
  const ids = await pagina.evaluate(() => [...document.querySelectorAll(
    '.pantalla:not(.activa) :is(button, input, [tabindex])')].map((e) => e.id));
  assert.ok(ids.length > 0);
  for (const id of ids) {
    assert.equal(await pagina.evaluate((i) => {
      document.getElementById(i).focus();
      return document.activeElement.id;
    }, id), '', `${id} tomó el foco`);
    await pagina.keyboard.press('Enter');
    await pagina.keyboard.press('Space');
  }
  assert.deepEqual(await pagina.evaluate(() => window.pulsados), []);
  // Once faded they are hidden too: a runtime without `inert` must not reach them either.
  await pagina.waitForFunction(() => [...document.querySelectorAll('.pantalla:not(.activa)')]
    .every((p) => getComputedStyle(p).visibility === 'hidden'), null, { timeout: 5000 });
}

// The polite region's texts, in order, from now on.
async function seguirAnuncios(pagina) {
  await pagina.evaluate(() => {
    const anuncio = document.getElementById('anuncio');
    window.anuncios = [];
    new MutationObserver(() => window.anuncios.push(anuncio.textContent))
      .observe(anuncio, { childList: true, characterData: true, subtree: true });
  });
}

async function recorte(pagina, caja) {
  return leerPng(await pagina.screenshot({ clip: caja }));
}

const caja = (pagina, selector) => pagina.locator(selector).boundingBox();
const inflar = ({ x, y, width, height }, d) => ({ x: x - d, y: y - d, width: width + 2 * d, height: height + 2 * d });

// A text's contrast: its glyphs' fully covered pixels against the colour most of its box has.
async function contrasteDeTexto(pagina, selector) {
  const lista = pixeles(await recorte(pagina, await caja(pagina, selector)));
  return contrasteMaximo(lista, colorComun(lista));
}

// A focus indicator's contrast: around the control, each pixel as `enfocar()` leaves it
// against the same pixel before.
async function contrasteDelFoco(pagina, selector, enfocar) {
  const zona = inflar(await caja(pagina, selector), 5);
  const antes = await recorte(pagina, zona);
  await enfocar();
  const despues = await recorte(pagina, zona);
  let maximo = 1;
  for (let y = 0; y < antes.alto; y++) {
    for (let x = 0; x < antes.ancho; x++) maximo = Math.max(maximo, contraste(antes.pixel(x, y), despues.pixel(x, y)));
  }
  return maximo;
}

// The step in brightness, in any channel, across the glow's top and left edges (its box
// reaches 40% beyond the logo's wrapper): two pixels just outside against two just inside,
// averaged, so that the gradients' dithering does not count.
async function saltoDelResplandor(pagina, envoltura) {
  const c = await caja(pagina, envoltura);
  const columna = await recorte(pagina, { x: c.x + c.width / 2, y: c.y - 0.4 * c.height - 4, width: 1, height: 8 });
  const fila = await recorte(pagina, { x: c.x - 0.4 * c.width - 4, y: c.y + c.height / 2, width: 8, height: 1 });
  const lineas = [
    Array.from({ length: columna.alto }, (_, y) => columna.pixel(0, y)),
    Array.from({ length: fila.ancho }, (_, x) => fila.pixel(x, 0)),
  ];
  let salto = 0;
  for (const linea of lineas) {
    const borde = linea.length / 2;
    const media = (desde) => [0, 1, 2].map((k) => (linea[desde][k] + linea[desde + 1][k]) / 2);
    const fuera = media(borde - 3);
    const dentro = media(borde + 1);
    salto = Math.max(salto, ...fuera.map((v, k) => Math.abs(v - dentro[k])));
  }
  return salto;
}

// The glow fades out inside its box: no step in brightness where the box ends.
const SALTO_MAXIMO = 3;

async function comprobarResplandor(t, pagina, pantalla) {
  const salto = await saltoDelResplandor(pagina, `#${pantalla} .icono-envoltura`);
  t.diagnostic(`resplandor de ${pantalla}: salto de ${salto}`);
  assert.ok(salto <= SALTO_MAXIMO, `resplandor de ${pantalla}: salto de ${salto}`);
}

// Both ways a larger text reaches the page: the browser's default font size, which scales
// rem, and a text scale applied by rasterization, which scales everything and so leaves the
// page a viewport that much smaller. At each, after `repetir()` has brought the state about
// again, the given controls lie whole inside the window and uncovered, nothing overflows
// but into a screen's scrolling area, and the error notice, when shown, has its start in view.
const TAMANOS = [1, 1.25, 1.5, 2];

async function comprobarTamanos(pagina, ids, nombre, repetir = async () => {}) {
  const cdp = await pagina.context().newCDPSession(pagina);
  const letra = (f) => cdp.send('Page.setFontSizes',
    { fontSizes: { standard: Math.round(16 * f), fixed: Math.round(13 * f) } });
  try {
    for (const f of TAMANOS) {
      for (const modo of ['letra', 'escala']) {
        await letra(modo === 'letra' ? f : 1);
        const escala = modo === 'escala' ? f : 1;
        await pagina.setViewportSize({ width: Math.floor(720 / escala), height: Math.floor(480 / escala) });
        await repetir();
        const fallos = await pagina.evaluate((controles) => {
          const r = [];
          for (const id of controles) {
            // A checkbox is drawn, and taken, by its label.
            const control = document.getElementById(id);
            const visible = control.closest('label') ?? control;
            const c = visible.getBoundingClientRect();
            if (c.left < 0 || c.top < 0 || c.right > innerWidth || c.bottom > innerHeight) r.push(`${id} fuera`);
            const encima = document.elementFromPoint(c.left + c.width / 2, c.top + c.height / 2);
            if (!visible.contains(encima)) r.push(`${id} tapado`);
          }
          const raiz = document.documentElement;
          if (raiz.scrollWidth > innerWidth || raiz.scrollHeight > innerHeight) r.push('la página se desborda');
          for (const d of document.querySelectorAll('.pantalla.activa .desplazable, .pantalla.activa.desplazable')) {
            if (d.scrollWidth > d.clientWidth) r.push('desborde horizontal');
          }
          const aviso = document.getElementById('aviso-error');
          if (getComputedStyle(aviso).display !== 'none') {
            const a = aviso.getBoundingClientRect();
            const area = aviso.closest('.desplazable').getBoundingClientRect();
            // Scrolling is by whole pixels.
            if (a.top < area.top - 1 || a.top >= area.bottom || a.right > area.right) r.push(`aviso fuera de la vista: ${a.top}, ${a.right} en ${area.top}-${area.bottom}, ${area.right}`);
          }
          return r;
        }, ids);
        assert.deepEqual(fallos, [], `${nombre} al ${f * 100} % (${modo})`);
        if (f === 2) await capturar(pagina, `${nombre}-${modo}-200`);
      }
    }
  } finally {
    await letra(1);
    await pagina.setViewportSize({ width: 720, height: 480 });
    await cdp.detach();
  }
}

// Contrast of each text of a screen (measured, then kept in the test's diagnostics).
async function comprobarTextos(t, pagina, selectores) {
  for (const selector of selectores) {
    const medido = await contrasteDeTexto(pagina, selector);
    t.diagnostic(`contraste ${selector}: ${medido.toFixed(2)}`);
    assert.ok(medido >= MINIMO_TEXTO, `${selector}: ${medido.toFixed(2)}`);
  }
}

function comprobarGrafico(t, que, medido) {
  t.diagnostic(`contraste ${que}: ${medido.toFixed(2)}`);
  assert.ok(medido >= MINIMO_GRAFICO, `${que}: ${medido.toFixed(2)}`);
}

test('solo con el teclado se instala y se abre Tendora: el tabulador recorre solo lo visible, el foco va a cada pantalla nueva y se anuncia cada etapa', async (t) => {
  const w = await abrirInstalador({ entorno: usuarioNuevo(), escala: 2 });
  const p = w.pagina;
  try {
    await esperarCarga(p);
    await p.evaluate(() => document.fonts.ready);
    assert.deepEqual(await infraccionesAxe(p), []);
    const arbol = await comprobarArbol(p, {
      botones: ['Minimizar', 'Cerrar el instalador', 'Cambiar carpeta', 'Cancelar', 'Instalar'],
      ausentes: ['Instalando Tendora', 'Preparando…', 'Listo', 'Tendora está instalado y listo para trabajar contigo.',
        'Cerrar', 'Abrir Tendora'],
    });
    assert.deepEqual(nombresDe(arbol, 'group'), ['Carpeta de instalación']);
    assert.deepEqual(nombresDe(arbol, 'checkbox'),
      ['Crear acceso directo en el escritorio', 'Crear acceso en el menú inicio']);
    assert.deepEqual(arbol.filter((n) => n.vivo).map((n) => [n.rol, n.vivo]), [['status', 'polite']]);
    await comprobarTextos(t, p, ['.barra-marca span', '.p1-titulos h1', '.p1-titulos p', '#texto-ruta', '#btn-cambiar',
      '.casilla:first-child .texto', '.casilla:last-child .texto', '#version-pie', '#btn-cancelar', '#boton-instalar']);
    for (const icono of ['#btn-minimizar svg', '#btn-cerrar-barra svg', '.campo-ruta > svg']) {
      comprobarGrafico(t, icono, await contrasteDeTexto(p, icono));
    }
    await comprobarResplandor(t, p, 'p1');
    await capturar(p, 'teclado-1-bienvenida');

    // From the page's start, Tab goes through the shown controls in order, each with a
    // visible focus, and then leaves them.
    for (const id of CONTROLES_P1) {
      const zona = id.startsWith('chk-') ? `#${id} + .casilla-caja` : `#${id}`;
      comprobarGrafico(t, `foco de ${id}`, await contrasteDelFoco(p, zona, () => p.keyboard.press('Tab')));
      assert.equal(await enfocado(p), id);
    }
    assert.deepEqual(await ordenDelTabulador(p), CONTROLES_P1);
    await comprobarOcultosInertes(p);

    // Space unticks both choices (so nothing is written outside the folder); an empty
    // box keeps its boundary.
    await tabularHasta(p, 'chk-escritorio');
    await p.keyboard.press('Space');
    await p.keyboard.press('Tab');
    await p.keyboard.press('Space');
    assert.deepEqual(await p.evaluate(() => ['chk-escritorio', 'chk-menu'].map((id) => document.getElementById(id).checked)),
      [false, false]);
    await esperarAnimaciones(p, '#chk-escritorio + .casilla-caja');
    comprobarGrafico(t, 'borde de la casilla vacía', await contrasteDeTexto(p, '#chk-escritorio + .casilla-caja'));

    await seguirAnuncios(p);
    const instalar = await retener(p, 'cmd_instalar');
    await tabularHasta(p, 'boton-instalar');
    await p.keyboard.press('Enter');
    const pedido = await instalar.llegada;
    assert.deepEqual(pedido.argumentos.parametros, { ...pedido.argumentos.parametros, crearEscritorio: false,
      crearMenu: false });
    await esperarPantalla(p, 'p2');
    assert.equal(await enfocado(p), 'titulo-progreso');
    const barra = () => p.evaluate(() => {
      const b = document.getElementById('barra-progreso');
      return [b.getAttribute('role'), b.getAttribute('aria-valuenow'), b.getAttribute('aria-valuetext')];
    });
    assert.deepEqual(await barra(), ['progressbar', '0', 'Preparando…']);
    assert.deepEqual(await infraccionesAxe(p), []);
    await comprobarArbol(p, {
      botones: ['Minimizar', 'Cerrar el instalador'],
      ausentes: ['El Punto de Venta que trabaja contigo', 'Instalar', 'Cancelar', 'Cambiar carpeta', 'Listo',
        'Abrir Tendora'],
    });
    await comprobarTextos(t, p, ['#titulo-progreso', '#estado-progreso']);
    await comprobarResplandor(t, p, 'p2');
    await capturar(p, 'teclado-2-progreso');
    await comprobarTamanos(p, ['btn-minimizar', 'btn-cerrar-barra', 'barra-progreso'], 'teclado-2-progreso');
    assert.deepEqual(await ordenDelTabulador(p), ['btn-minimizar', 'btn-cerrar-barra']);
    await comprobarOcultosInertes(p);

    instalar.soltar();
    await esperarPantalla(p, 'p3');
    assert.equal(await enfocado(p), 'btn-abrir');
    assert.deepEqual(await p.evaluate(() => window.anuncios), ['Preparando…', 'Cerrando Tendora…', 'Copiando archivos…',
      'Registrando en Windows…', 'Casi listo…', LISTO]);
    assert.deepEqual(await barra(), ['progressbar', '100', 'Casi listo…']);
    await esperarAnimaciones(p, '#icono-listo img');
    assert.deepEqual(await infraccionesAxe(p), []);
    await comprobarArbol(p, {
      botones: ['Minimizar', 'Cerrar el instalador', 'Cerrar', 'Abrir Tendora'],
      ausentes: ['El Punto de Venta que trabaja contigo', 'Instalar', 'Instalando Tendora'],
    });
    await comprobarTextos(t, p, ['#titulo-listo', '#frase-listo', '#btn-cerrar-p3', '#btn-abrir']);
    await comprobarResplandor(t, p, 'p3');
    comprobarGrafico(t, 'foco de btn-cerrar-p3',
      await contrasteDelFoco(p, '#btn-cerrar-p3', () => p.keyboard.press('Shift+Tab')));
    comprobarGrafico(t, 'foco de btn-abrir', await contrasteDelFoco(p, '#btn-abrir', () => p.keyboard.press('Tab')));
    await capturar(p, 'teclado-3-listo');
    await comprobarTamanos(p, CONTROLES_P3, 'teclado-3-listo');
    assert.deepEqual(await ordenDelTabulador(p), CONTROLES_P3);
    await comprobarOcultosInertes(p);

    const listo = (await p.evaluate(() => window.recibidos)).find(([e]) => e === 'listo')[1];
    const abrir = p.waitForRequest((r) => r.url().endsWith('/ipc') && r.postDataJSON().comando === 'cmd_abrir_app');
    await tabularHasta(p, 'btn-abrir');
    await p.keyboard.press('Enter');
    assert.deepEqual((await abrir).postDataJSON().argumentos, { carpeta: listo.carpeta });
    assert.equal(await w.fin, 0);
  } finally {
    terminarTendora();
    await w.cerrar();
  }
});

test('tras un error el foco va al aviso, que se anuncia y envuelve una carpeta de 200 caracteres; el campo muestra su final; con letra mayor los botones siguen en la ventana', async (t) => {
  const w = await abrirInstalador({ entorno: usuarioNuevo(CARPETA_LARGA.slice(0, -'\\Tendora'.length)), escala: 2 });
  const p = w.pagina;
  try {
    await esperarCarga(p);
    await p.evaluate(() => document.fonts.ready);
    // The field shows the folder's end and names the whole of it.
    const campo = await p.evaluate((fin) => {
      const ruta = document.getElementById('texto-ruta');
      const texto = ruta.firstElementChild.firstChild;
      const c = ruta.getBoundingClientRect();
      const rango = document.createRange();
      rango.setStart(texto, texto.length - fin.length);
      rango.setEnd(texto, texto.length);
      const final = rango.getBoundingClientRect();
      rango.setStart(texto, 0);
      rango.setEnd(texto, 1);
      const inicio = rango.getBoundingClientRect();
      return { texto: ruta.textContent, titulo: ruta.title, finalVisible: final.left >= c.left && final.right <= c.right,
        inicioOculto: inicio.right <= c.left };
    }, '\\Tendora');
    assert.deepEqual(campo, { texto: CARPETA_LARGA, titulo: CARPETA_LARGA, finalVisible: true, inicioOculto: true });
    assert.ok((await arbolAccesible(p)).some((n) => n.rol === 'StaticText' && n.nombre === CARPETA_LARGA));

    await seguirAnuncios(p);
    await tabularHasta(p, 'boton-instalar');
    await p.keyboard.press('Enter');
    await esperarPantalla(p, 'p1');
    await p.waitForFunction(() => document.activeElement.id === 'aviso-error');
    const aviso = await p.evaluate(() => {
      const caja = document.getElementById('aviso-error').getBoundingClientRect();
      const texto = document.getElementById('texto-error');
      const rango = document.createRange();
      rango.selectNodeContents(texto);
      const letras = [...rango.getClientRects()];
      return {
        rol: document.getElementById('aviso-error').getAttribute('role'),
        texto: texto.textContent,
        dentro: letras.every((r) => r.left >= caja.left && r.right <= caja.right && r.bottom <= caja.bottom),
        enVentana: caja.left >= 0 && caja.right <= innerWidth,
        anuncios: window.anuncios,
      };
    });
    assert.deepEqual(aviso, { ...aviso, rol: 'alert', dentro: true, enVentana: true, anuncios: ['Preparando…', ''] });
    assert.match(aviso.texto, /^No se pudo instalar: no se puede instalar dentro de "Archivos de programa"/);
    assert.ok(aviso.texto.includes(CARPETA_LARGA), aviso.texto);
    const vivos = (await arbolAccesible(p)).filter((n) => n.vivo).map((n) => [n.rol, n.vivo]).sort();
    assert.deepEqual(vivos, [['alert', 'assertive'], ['status', 'polite']]);
    assert.deepEqual(await infraccionesAxe(p), []);
    await comprobarTextos(t, p, ['#texto-error']);
    await capturar(p, 'teclado-1-bienvenida-error');

    // The first Tab after the notice is the shown "Cancelar", never a hidden control.
    await p.keyboard.press('Tab');
    assert.equal(await enfocado(p), 'btn-cancelar');
    assert.deepEqual(await ordenDelTabulador(p), CONTROLES_P1);
    await comprobarOcultosInertes(p);
    // Each size meets the error anew, as a user who had set it before would.
    await comprobarTamanos(p, ['btn-minimizar', 'btn-cerrar-barra', 'btn-cancelar', 'boton-instalar'],
      'teclado-1-bienvenida-error', async () => {
        await p.click('#boton-instalar');
        await esperarPantalla(p, 'p1');
        await p.waitForFunction(() => document.activeElement.id === 'aviso-error');
      });

    await tabularHasta(p, 'btn-cancelar');
    await p.keyboard.press('Enter');
    assert.equal(await w.fin, 0);
  } finally {
    await w.cerrar();
  }
});

// Chromium's emulation of Windows' forced colours, with a light and a dark system theme.
const TEMAS = ['light', 'dark'];

// Sets the forced colours and waits for the transitions the change starts (the endless
// ring's animation aside).
async function forzarColores(pagina, tema) {
  await pagina.emulateMedia(tema ? { forcedColors: 'active', colorScheme: tema } : { forcedColors: 'none' });
  await pagina.evaluate(() => Promise.all(document.getAnimations()
    .filter((a) => a.effect.getComputedTiming().iterations !== Infinity).map((a) => a.finished)).then(() => undefined));
}

// The colour most of a part of a picture has; `parte` picks pixels by their fraction of the
// picture's width and height.
const colorDe = (imagen, parte) => colorComun(pixeles(imagen, (x, y) => parte(x / imagen.ancho, y / imagen.alto)));

test('en colores forzados, claros y oscuros, una casilla marcada se distingue de una vacía, el foco y los botones se ven, y el relleno de la barra se distingue de su pista', async (t) => {
  let soltarEventos;
  const eventos = new Promise((r) => { soltarEventos = r; });
  // The bridge answers "Instalar" without installing; the step comes from this stream.
  const w = await abrirInstalador({
    escala: 2,
    preparar: async (pagina) => {
      await pagina.route('**/eventos', async (ruta) => {
        await eventos;
        await ruta.fulfill({ status: 200, headers: { 'Content-Type': 'text/event-stream' },
          body: 'retry: 3600000\n\nevent: progreso\ndata: "Copiando archivos…"\n\n' });
      });
      await pagina.route('**/ipc', (ruta) => (ruta.request().postDataJSON().comando === 'cmd_instalar'
        ? ruta.fulfill({ status: 200, contentType: 'application/json', body: '{"ok":null}' }) : ruta.continue()));
    },
  });
  const p = w.pagina;
  try {
    await esperarCarga(p);
    await tabularHasta(p, 'chk-menu');
    await p.keyboard.press('Space');
    await esperarAnimaciones(p, '#chk-menu + .casilla-caja');
    await p.keyboard.press('Shift+Tab');
    for (const tema of TEMAS) {
      await forzarColores(p, tema);
      const marcada = await recorte(p, await caja(p, '#chk-escritorio + .casilla-caja'));
      const vacia = await recorte(p, await caja(p, '#chk-menu + .casilla-caja'));
      const fondoMarcada = colorDe(marcada, () => true);
      comprobarGrafico(t, `${tema}: marcada contra vacía`, contraste(fondoMarcada, colorDe(vacia, () => true)));
      comprobarGrafico(t, `${tema}: la marca en su caja`, contrasteMaximo(pixeles(marcada), fondoMarcada));

      // "Instalar" keeps its outline against the page around it.
      // Down its middle column, from the page above it to above its text.
      const boton = await recorte(p, inflar(await caja(p, '#boton-instalar'), 4));
      const fuera = colorDe(boton, (x, y) => y < 0.05);
      const borde = pixeles(boton, (x, y) => x === Math.floor(boton.ancho / 2) && y < boton.alto * 0.3);
      comprobarGrafico(t, `${tema}: borde de Instalar`, contrasteMaximo(borde, fuera));

      comprobarGrafico(t, `${tema}: foco de la casilla`,
        await contrasteDelFoco(p, '#chk-menu + .casilla-caja', () => p.keyboard.press('Tab')));
      comprobarGrafico(t, `${tema}: foco de Cancelar`,
        await contrasteDelFoco(p, '#btn-cancelar', () => p.keyboard.press('Tab')));
      await p.keyboard.press('Shift+Tab');
      await p.keyboard.press('Shift+Tab');
      await capturar(p, `colores-forzados-${tema}-bienvenida`);
    }

    await forzarColores(p, null);
    await tabularHasta(p, 'boton-instalar');
    await p.keyboard.press('Enter');
    await esperarPantalla(p, 'p2');
    soltarEventos();
    await p.waitForFunction(() => document.getElementById('estado-progreso').textContent === 'Copiando archivos…');
    await esperarAnimaciones(p, '#relleno-progreso');
    for (const tema of TEMAS) {
      await forzarColores(p, tema);
      const barra = await recorte(p, await caja(p, '#barra-progreso'));
      const dentro = (y) => y > 0.3 && y < 0.7;
      const relleno = colorDe(barra, (x, y) => x > 0.1 && x < 0.4 && dentro(y));
      const pista = colorDe(barra, (x, y) => x > 0.6 && x < 0.9 && dentro(y));
      comprobarGrafico(t, `${tema}: relleno contra pista`, contraste(relleno, pista));
      await capturar(p, `colores-forzados-${tema}-progreso`);
    }
  } finally {
    await w.cerrar();
  }
});

test('con movimiento reducido ninguna animación ni transición mueve o destella, en ningún estado de la página', async () => {
  const w = await abrirInstalador();
  const p = w.pagina;
  try {
    await esperarCarga(p);
    await p.emulateMedia({ reducedMotion: 'reduce' });
    // Every state a class or a pointer gives: the flash, and every button hovered and pressed.
    await p.evaluate(() => document.getElementById('icono-listo').classList.add('icono-encendido'));
    const cdp = await p.context().newCDPSession(p);
    const { root } = await cdp.send('DOM.getDocument', { depth: -1 });
    const { nodeIds } = await cdp.send('DOM.querySelectorAll', { nodeId: root.nodeId, selector: 'button' });
    await cdp.send('CSS.enable');
    const moviles = [];
    const medir = () => p.evaluate(() => {
      const MUEVEN = /^(all|transform|translate|scale|rotate|width|height|inset|top|left|right|bottom|margin|filter|box-shadow)$/;
      const r = [];
      for (const e of document.querySelectorAll('*')) {
        for (const seudo of [null, '::before', '::after']) {
          const estilo = getComputedStyle(e, seudo);
          const quien = `${e.id || e.className || e.tagName}${seudo ?? ''}`;
          if (estilo.animationName !== 'none') r.push(`${quien}: animación ${estilo.animationName}`);
          const duraciones = estilo.transitionDuration.split(', ');
          estilo.transitionProperty.split(', ').forEach((propiedad, i) => {
            if (MUEVEN.test(propiedad) && parseFloat(duraciones[i % duraciones.length]) > 0) {
              r.push(`${quien}: transición de ${propiedad}`);
            }
          });
          if (e.matches('button') && estilo.transform !== 'none') r.push(`${quien}: ${estilo.transform}`);
        }
      }
      return r;
    });
    for (const estado of [[], ['hover'], ['active']]) {
      for (const nodeId of nodeIds) await cdp.send('CSS.forcePseudoState', { nodeId, forcedPseudoClasses: estado });
      moviles.push(...await medir());
    }
    assert.deepEqual([...new Set(moviles)], []);
  } finally {
    await w.cerrar();
  }
});

// The page's rendered pixels: its pictures decoded, and the contrast between colours as
// WCAG defines it.
import { inflateSync } from 'node:zlib';

// The PNG files the browser writes: 8 bits per channel, RGB or RGBA, not interlaced.
export function leerPng(bytes) {
  let ancho = 0;
  let alto = 0;
  let canales = 0;
  const datos = [];
  for (let pos = 8; pos < bytes.length;) {
    const largo = bytes.readUInt32BE(pos);
    const tipo = bytes.toString('latin1', pos + 4, pos + 8);
    const cuerpo = bytes.subarray(pos + 8, pos + 8 + largo);
    if (tipo === 'IHDR') {
      ancho = cuerpo.readUInt32BE(0);
      alto = cuerpo.readUInt32BE(4);
      if (cuerpo[8] !== 8 || cuerpo[12] !== 0 || (cuerpo[9] !== 2 && cuerpo[9] !== 6)) {
        throw new Error(`PNG no previsto: profundidad ${cuerpo[8]}, tipo ${cuerpo[9]}, entrelazado ${cuerpo[12]}`);
      }
      canales = cuerpo[9] === 6 ? 4 : 3;
    } else if (tipo === 'IDAT') {
      datos.push(cuerpo);
    }
    pos += 12 + largo;
  }
  const filtrado = inflateSync(Buffer.concat(datos));
  const fila = ancho * canales;
  const crudo = Buffer.alloc(alto * fila);
  for (let y = 0; y < alto; y++) {
    const filtro = filtrado[y * (fila + 1)];
    for (let x = 0; x < fila; x++) {
      const a = x >= canales ? crudo[y * fila + x - canales] : 0;
      const b = y > 0 ? crudo[(y - 1) * fila + x] : 0;
      const c = x >= canales && y > 0 ? crudo[(y - 1) * fila + x - canales] : 0;
      const prediccion = [0, a, b, (a + b) >> 1, paeth(a, b, c)][filtro];
      crudo[y * fila + x] = (filtrado[y * (fila + 1) + 1 + x] + prediccion) & 0xff;
    }
  }
  const pixel = (x, y) => {
    const i = (y * ancho + x) * canales;
    return [crudo[i], crudo[i + 1], crudo[i + 2]];
  };
  return { ancho, alto, pixel };
}

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

function luminancia([r, g, b]) {
  const lineal = (v) => {
    const c = v / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * lineal(r) + 0.7152 * lineal(g) + 0.0722 * lineal(b);
}

export function contraste(uno, otro) {
  const [claro, oscuro] = [luminancia(uno), luminancia(otro)].sort((a, b) => b - a);
  return (claro + 0.05) / (oscuro + 0.05);
}

// Every pixel of the picture for which `dentro(x, y)` holds (all of them by default).
export function pixeles(imagen, dentro = () => true) {
  const lista = [];
  for (let y = 0; y < imagen.alto; y++) {
    for (let x = 0; x < imagen.ancho; x++) if (dentro(x, y)) lista.push(imagen.pixel(x, y));
  }
  return lista;
}

// The colour most pixels have: a region's background.
export function colorComun(lista) {
  const cuenta = new Map();
  for (const p of lista) {
    const clave = p.join();
    cuenta.set(clave, (cuenta.get(clave) ?? 0) + 1);
  }
  const [clave] = [...cuenta].reduce((mejor, par) => (par[1] > mejor[1] ? par : mejor));
  return clave.split(',').map(Number);
}

// The highest contrast any pixel of the list has against `fondo`: for text, its glyphs'
// fully covered pixels against the background.
export function contrasteMaximo(lista, fondo) {
  return lista.reduce((maximo, p) => Math.max(maximo, contraste(p, fondo)), 1);
}

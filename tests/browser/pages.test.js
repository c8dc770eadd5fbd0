'use strict';
// Loads map pages in headless Chromium. The CDN requests for Leaflet 1.7.1 are
// answered with the files of the npm package, every other request is blocked,
// and the page's integrity digests stay in force.
// Usage: node pages.test.js PAGE... [--tampered=PAGE]   (NPM_DIR: the npm folder)

const fs = require('fs');
const os = require('os');
const path = require('path');
const crypto = require('crypto');

const npmDir = process.env.NPM_DIR;
const { chromium } = require(path.join(npmDir, 'node_modules', 'playwright-core'));
const leafletDist = path.join(npmDir, 'node_modules', 'leaflet', 'dist');

const cdn = {
  'https://unpkg.com/leaflet@1.7.1/dist/leaflet.js': ['leaflet.js', 'application/javascript'],
  'https://unpkg.com/leaflet@1.7.1/dist/leaflet.css': ['leaflet.css', 'text/css'],
};
const pageOrigin = 'http://pages.drovanta.test/';

let passed = 0;
let failed = 0;
function check(ok, what) {
  if (ok) {
    passed++;
    console.log(`ok - ${what}`);
  } else {
    failed++;
    console.log(`not ok - ${what}`);
  }
}

// What the page text asks for: its addLine calls, its moveToLocation point and
// the digests it pins.
function readPage(file) {
  const text = fs.readFileSync(file, 'latin1');
  const lines = text.split('\r\n');
  const number = '(-?\\d+\\.\\d{12})';
  const addLine = new RegExp(`^addLine\\(${number}, ${number}, ${number}, ${number}, "([^"]+)"\\);$`);
  const moveTo = new RegExp(`^moveToLocation\\(${number}, ${number}\\);$`);
  const segments = [];
  let centre = null;
  for (const line of lines) {
    let m = addLine.exec(line);
    if (m) segments.push({ from: [+m[1], +m[2]], to: [+m[3], +m[4]], color: m[5] });
    m = moveTo.exec(line);
    if (m) centre = [+m[1], +m[2]];
  }
  const digests = {};
  for (const m of text.matchAll(/(?:href|src)="([^"]+)" integrity="([^"]+)"/g)) digests[m[1]] = m[2];
  return { text, segments, centre, digests, lines: lines.filter((l) => l.startsWith('addLine(')).length };
}

function sha512(file) {
  return 'sha512-' + crypto.createHash('sha512').update(fs.readFileSync(file)).digest('base64');
}

async function main() {
  const args = process.argv.slice(2);
  const tampered = args.filter((a) => a.startsWith('--tampered=')).map((a) => a.slice(11));
  const pages = args.filter((a) => !a.startsWith('--'));

  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'drovanta-chromium-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: process.env.DROVANTA_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  const served = [];
  const blocked = [];
  let current = null; // { name, text }
  await context.route('**/*', async (route) => {
    const url = route.request().url();
    if (cdn[url]) {
      const [name, type] = cdn[url];
      served.push(url);
      return route.fulfill({
        status: 200,
        headers: { 'content-type': type, 'access-control-allow-origin': '*' },
        body: fs.readFileSync(path.join(leafletDist, name)),
      });
    }
    if (current && url === pageOrigin + current.name) {
      return route.fulfill({ status: 200, headers: { 'content-type': 'text/html; charset=utf-8' },
        body: current.text });
    }
    blocked.push(url);
    return route.abort('blockedbyclient');
  });

  async function load(file) {
    const page = await context.newPage();
    const consoleLines = [];
    page.on('console', (m) => consoleLines.push(m.text()));
    page.on('pageerror', (e) => consoleLines.push(String(e)));
    current = { name: path.basename(file), text: fs.readFileSync(file) };
    served.length = 0;
    await page.goto(pageOrigin + current.name, { waitUntil: 'load' });
    await page.waitForTimeout(700); // let any view animation settle
    const state = await page.evaluate(() => {
      if (typeof L === 'undefined' || typeof mymap === 'undefined') return { leaflet: false };
      const segments = [];
      mymap.eachLayer((layer) => {
        if (layer instanceof L.Polyline) {
          const ll = layer.getLatLngs();
          segments.push({ color: layer.options.color, points: ll.map((p) => [p.lat, p.lng]) });
        }
      });
      const c = mymap.getCenter();
      return { leaflet: true, version: L.version, segments, centre: [c.lat, c.lng], zoom: mymap.getZoom() };
    });
    await page.close();
    return { state, consoleLines, served: [...served] };
  }

  for (const file of pages) {
    const name = path.basename(file);
    const expected = readPage(file);
    for (const [url, [dist]] of Object.entries(cdn)) {
      check(expected.digests[url] === sha512(path.join(leafletDist, dist)),
        `${name}: the digest of ${dist} is that of the published leaflet@1.7.1 file`);
    }
    const { state, consoleLines } = await load(file);
    check(state.leaflet && state.version === '1.7.1', `${name}: Leaflet 1.7.1 loaded`);
    if (!state.leaflet) {
      console.log(consoleLines.join('\n'));
      continue;
    }
    check(state.segments.length === expected.lines && expected.lines === expected.segments.length,
      `${name}: ${state.segments.length} polylines for ${expected.lines} addLine lines`);
    let same = state.segments.length === expected.segments.length;
    for (let i = 0; same && i < expected.segments.length; i++) {
      const want = expected.segments[i];
      const got = state.segments[i];
      same = got.color === want.color && got.points.length === 2 &&
        got.points[0][0] === want.from[0] && got.points[0][1] === want.from[1] &&
        got.points[1][0] === want.to[0] && got.points[1][1] === want.to[1];
      if (!same) console.log(`segment ${i}: got ${JSON.stringify(got)}, want ${JSON.stringify(want)}`);
    }
    check(same, `${name}: every polyline has its line's colour and end points, in page order`);
    const near = (a, b) => Math.abs(a - b) < 1e-9;
    check(expected.centre && near(state.centre[0], expected.centre[0]) && near(state.centre[1], expected.centre[1]),
      `${name}: the view is centred on the moveToLocation point (${state.centre})`);
    check(state.zoom === 13, `${name}: zoom 13`);
    check(!consoleLines.some((l) => /integrity|Uncaught|Error/.test(l) && !/ERR_BLOCKED_BY_CLIENT|Failed to load resource/.test(l)),
      `${name}: no script error (${consoleLines.length} console lines)`);
  }

  for (const file of tampered) {
    const name = path.basename(file);
    const { state, consoleLines, served: got } = await load(file);
    check(got.includes('https://unpkg.com/leaflet@1.7.1/dist/leaflet.js'),
      `${name}: leaflet.js was fetched and served`);
    check(!state.leaflet, `${name}: the file failing its digest is not run`);
    check(consoleLines.some((l) => /integrity/i.test(l)), `${name}: the browser reports the integrity failure`);
  }

  check(blocked.every((u) => !u.startsWith('https://unpkg.com/')), 'no other CDN request was made');
  console.log(`blocked ${blocked.length} other requests (tiles, favicon), for example ${blocked.slice(0, 2).join(', ')}`);
  await context.close();
  fs.rmSync(userDataDir, { recursive: true, force: true });
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});

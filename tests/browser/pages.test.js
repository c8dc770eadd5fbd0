'use strict';
// Loads map pages in headless Chromium. The CDN requests for Leaflet 1.7.1 are
// answered with the program's shipped copy (SHIPPED_DIR), which must be the
// npm package's files byte for byte; every other request is blocked, and the
// page's integrity digests stay in force.
// Usage: node pages.test.js PAGE... [--tampered=PAGE]
// (NPM_DIR: the npm folder, SHIPPED_DIR: third_party/leaflet)

const fs = require('fs');
const os = require('os');
const path = require('path');
const crypto = require('crypto');

const npmDir = process.env.NPM_DIR;
const { chromium } = require(path.join(npmDir, 'node_modules', 'playwright-core'));
const leafletDist = path.join(npmDir, 'node_modules', 'leaflet', 'dist');
const shippedDir = process.env.SHIPPED_DIR;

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

// The speed of fix i of the test track (run-browser-test.sh), in m/s, and
// the fix a segment starts at, from its latitude.
function speedOfFix(i) {
  return (i % 400) / 10.0 - 2;
}
function fixAt(lat) {
  const jump = lat > 48.3 ? 0.03 : 0;
  return Math.round((lat - 48.137 - jump) / 0.00012);
}

function sha512(file) {
  return 'sha512-' + crypto.createHash('sha512').update(fs.readFileSync(file)).digest('base64');
}

// The page with every addition: fitted view, end markers, legend, scale bar.
function checkAdditions(name, expected, state) {
  check(state.allInView, `${name}: every polyline lies in the fitted view`);
  check(state.zoom === state.tightest, `${name}: the view is the closest that shows them all (zoom ${state.zoom})`);

  // Markers at the first and the last fix, with their clock times.
  const first = expected.segments[0].to; // the first segment runs back to fix 0
  const last = expected.centre;
  const [start, end] = state.markers;
  check(state.markers.length === 2, `${name}: two markers`);
  check(start && start.at[0] === first[0] && start.at[1] === first[1] && start.tooltip === 'Start 2021-06-15 06:00:00',
    `${name}: the start marker on the first fix (${JSON.stringify(start)})`);
  check(end && end.at[0] === last[0] && end.at[1] === last[1] && end.tooltip === 'End 2021-06-15 06:49:59',
    `${name}: the end marker on the last fix (${JSON.stringify(end)})`);
  check(start && end && start.fill !== end.fill, `${name}: start and end in distinct colours`);

  // The legend: seven bands whose colours are those the segments of their
  // speeds were drawn in.
  const rgb = (hex) => `rgb(${parseInt(hex.slice(1, 3), 16)}, ${parseInt(hex.slice(3, 5), 16)}, ${parseInt(hex.slice(5, 7), 16)})`;
  const bands = state.legend.map((row, i) => {
    const numbers = row.text.match(/\d+/g).map(Number);
    // "over 100", "80 – 100", ..., "10 or less": [above, upTo]
    const above = i === 0 ? numbers[0] : /or less/.test(row.text) ? -Infinity : numbers[0];
    const upTo = i === 0 ? Infinity : numbers[numbers.length - 1];
    return { color: row.color, above, upTo };
  });
  check(bands.length === 7 && new Set(bands.map((b) => b.color)).size === 7,
    `${name}: seven bands in seven colours (${state.legend.map((r) => r.text).join(', ')})`);
  let agree = bands.length === 7;
  for (const segment of expected.segments) {
    const kmh = speedOfFix(fixAt(segment.from[0])) * 3.6;
    const band = bands.find((b) => kmh > b.above && kmh <= b.upTo) || bands[bands.length - 1];
    if (band.color !== rgb(segment.color)) {
      console.log(`segment from fix ${fixAt(segment.from[0])} (${kmh} km/h) is ${segment.color}, its band ${band.color}`);
      agree = false;
      break;
    }
  }
  check(agree, `${name}: each of ${expected.segments.length} segments has its speed band's colour`);
  const used = new Set(expected.segments.map((s) => rgb(s.color)));
  check([...used].every((c) => bands.some((b) => b.color === c)) && used.size === 7,
    `${name}: the segments use the legend's colours, all seven`);

  check(state.scales.length === 1 && / k?m$/.test(state.scales[0]), `${name}: a metric scale bar (${state.scales})`);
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
        body: fs.readFileSync(path.join(shippedDir, name)),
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
    blocked.length = 0;
    await page.goto(pageOrigin + current.name, { waitUntil: 'load' });
    await page.waitForTimeout(700); // let any view animation settle
    const state = await page.evaluate(() => {
      if (typeof L === 'undefined' || typeof mymap === 'undefined') return { leaflet: false };
      const segments = [];
      const markers = [];
      mymap.eachLayer((layer) => {
        if (layer instanceof L.Polyline) {
          const ll = layer.getLatLngs();
          segments.push({ color: layer.options.color, points: ll.map((p) => [p.lat, p.lng]) });
        } else if (layer instanceof L.CircleMarker) {
          const p = layer.getLatLng();
          markers.push({ at: [p.lat, p.lng], tooltip: layer.getTooltip() && layer.getTooltip().getContent(),
            fill: layer.options.fillColor });
        }
      });
      const c = mymap.getCenter();
      // Is every polyline in view, and would the next zoom lose some?
      const drawn = L.latLngBounds([]);
      mymap.eachLayer((layer) => {
        if (layer instanceof L.Polyline) drawn.extend(layer.getBounds());
        else if (layer instanceof L.CircleMarker) drawn.extend(layer.getLatLng());
      });
      const view = mymap.getBounds();
      const allInView = segments.length > 0 && (() => {
        let inside = true;
        mymap.eachLayer((layer) => {
          if (layer instanceof L.Polyline && !view.contains(layer.getBounds())) inside = false;
        });
        return inside;
      })();
      const tightest = drawn.isValid() ? Math.min(17, mymap.getBoundsZoom(drawn, false, L.point(48, 48))) : null;
      const legend = [...document.querySelectorAll('.speed-legend i')].map((swatch) => ({
        color: getComputedStyle(swatch).backgroundColor,
        text: swatch.nextSibling ? swatch.nextSibling.textContent : '',
      }));
      const scales = [...document.querySelectorAll('.leaflet-control-scale-line')].map((e) => e.textContent);
      const attribution = (document.querySelector('.leaflet-control-attribution') || {}).textContent || '';
      return { leaflet: true, version: L.version, segments, markers, centre: [c.lat, c.lng], zoom: mymap.getZoom(),
        allInView, tightest, legend, scales, attribution };
    });
    await page.close();
    return { state, consoleLines, served: [...served], blocked: [...blocked] };
  }

  for (const [, [dist]] of Object.entries(cdn)) {
    check(fs.readFileSync(path.join(shippedDir, dist)).equals(fs.readFileSync(path.join(leafletDist, dist))),
      `the shipped ${dist} is the npm package's file, byte for byte`);
  }
  const allBlocked = [];
  for (const file of pages) {
    const name = path.basename(file);
    const expected = readPage(file);
    const additions = expected.text.includes('fitBounds');
    for (const [url, [dist]] of Object.entries(cdn)) {
      check(expected.digests[url] === sha512(path.join(leafletDist, dist)),
        `${name}: the digest of ${dist} is that of the published leaflet@1.7.1 file`);
    }
    const { state, consoleLines, blocked: pageBlocked } = await load(file);
    allBlocked.push(...pageBlocked);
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
    if (!additions) {
      check(expected.centre && near(state.centre[0], expected.centre[0]) && near(state.centre[1], expected.centre[1]),
        `${name}: the view is centred on the moveToLocation point (${state.centre})`);
      check(state.zoom === 13, `${name}: zoom 13`);
      check(state.markers.length === 0 && state.legend.length === 0 && state.scales.length === 0,
        `${name}: no markers, legend or scale bar`);
    } else {
      checkAdditions(name, expected, state);
    }
    // Tiles: the token's service with a token, else OpenStreetMap's standard tiles.
    const tiles = pageBlocked.filter((u) => /\.png|\/tiles\//.test(u));
    const token = /access_token=pk\.test-token/.test(expected.text);
    const want = token ? /^https:\/\/api\.mapbox\.com\/styles\/v1\/mapbox\/streets-v11\/tiles\/\d+\/\d+\/\d+\?access_token=pk\.test-token$/
      : /^https:\/\/tile\.openstreetmap\.org\/\d+\/\d+\/\d+\.png$/;
    check(tiles.length > 0 && tiles.every((u) => want.test(u)),
      `${name}: ${tiles.length} tiles asked of ${token ? 'the token\'s service' : 'OpenStreetMap'}, e.g. ${tiles[0]}`);
    if (!token) {
      check(/© OpenStreetMap contributors/.test(state.attribution),
        `${name}: OpenStreetMap credited ("${state.attribution}")`);
    }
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

  check(allBlocked.every((u) => !u.startsWith('https://unpkg.com/')), 'no other CDN request was made');
  console.log(`blocked ${allBlocked.length} other requests (tiles, favicon), for example ${allBlocked.slice(0, 2).join(', ')}`);
  await context.close();
  fs.rmSync(userDataDir, { recursive: true, force: true });
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});

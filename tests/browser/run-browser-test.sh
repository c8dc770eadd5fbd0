#!/usr/bin/env bash
# Loads map pages made by drovanta-tracks in Debian's headless Chromium and
# checks what Leaflet (the program's shipped copy) drew. Usage: run-browser-test.sh SOURCE_DIR WORK_DIR
# (DROVANTA_CLI names the command-line tool).
set -euo pipefail

src=$1
work=$2
cli=${DROVANTA_CLI:?DROVANTA_CLI must name drovanta-tracks}
browser=${DROVANTA_CHROMIUM:-/usr/bin/chromium}
[ -x "$browser" ] || { echo "Chromium not found at $browser (scripts/install-deps installs it)"; exit 1; }

# playwright-core (which never downloads a browser) and leaflet, exactly as locked.
mkdir -p "$work/npm"
if ! cmp -s "$src/package-lock.json" "$work/npm/package-lock.json" || [ ! -d "$work/npm/node_modules" ]; then
    cp "$src/package.json" "$src/package-lock.json" "$work/npm/"
    (cd "$work/npm" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
fi

pages="$work/pages"
rm -rf "$pages"
mkdir -p "$pages"
db="$pages/track.db"
# No settings file and no credentials but those given below.
export XDG_CONFIG_HOME="$pages/config"
unset DROVANTA_TILE_TOKEN DROVANTA_TILE_URL DROVANTA_TILE_ATTRIBUTION DROVANTA_MAPS_KEY

# A day of 3000 fixes at 1 Hz from 2021-06-15 06:00 UTC: a winding drive with
# speeds over every colour band, a jump of a few km after fix 1200, and one
# lone fix on the next day.
sqlite3 "$db" <<'SQL'
CREATE TABLE points (id INTEGER PRIMARY KEY, battery INTEGER, stamp INTEGER,
                     speedMS REAL, latitude REAL, longitude REAL, altitude REAL);
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2999)
INSERT INTO points (id, battery, stamp, speedMS, latitude, longitude, altitude)
SELECT i + 1, 80, 1623736800000 + i * 1000,
       (i % 400) / 10.0 - 2,
       48.137 + i * 0.00012 + (CASE WHEN i > 1200 THEN 0.03 ELSE 0 END),
       11.575 + 0.004 * ((i % 200) - 100) / 100.0 * ((i / 200) % 2 * 2 - 1),
       520
FROM n;
INSERT INTO points VALUES (3001, 79, 1623834000000, 4.5, 48.2001, 11.6002, 521);
SQL

"$cli" page "$db" --day 2021-06-15 --speed-colors -o "$pages/thinned.html"
"$cli" page "$db" --day 2021-06-15 --no-thinning -o "$pages/unthinned.html"
"$cli" page "$db" --day 2021-06-16 -o "$pages/one-fix.html"
# The window's additions: fitted view, end markers, speed legend, scale bar.
"$cli" page "$db" --day 2021-06-15 --speed-colors --no-thinning --fit --markers --legend --scale \
    -o "$pages/additions.html"
DROVANTA_TILE_TOKEN=pk.test-token "$cli" page "$db" --day 2021-06-16 -o "$pages/token.html"
# The same page with one character of the leaflet.js digest changed.
sed 's/integrity="sha512-XQoY/integrity="sha512-XQoZ/' "$pages/thinned.html" > "$pages/tampered.html"
cmp -s "$pages/thinned.html" "$pages/tampered.html" && { echo "the digest was not tampered with"; exit 1; }

NPM_DIR="$work/npm" SHIPPED_DIR="$src/../../third_party/leaflet" DROVANTA_CHROMIUM="$browser" \
    node "$src/pages.test.js" "$pages/thinned.html" "$pages/unthinned.html" "$pages/one-fix.html" \
    "$pages/additions.html" "$pages/token.html" "--tampered=$pages/tampered.html"

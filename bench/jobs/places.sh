# The places of the whole year read from the file (--no-cache: every fix
# read with its time, speed and position, split into drives, the stops
# gathered into places) against the sqlite3 shell printing those four
# columns of every row as CSV. Then the command's peak memory: the trip in
# progress and the places are held, never the fixes. The names file goes to
# a folder of the job's own. (With the cache, the places come from what the
# one walk of the file kept: the pass job times that.)
_places_config=$(mktemp -d)
bench_time "places: year (drovanta-tracks places --csv)" \
    env XDG_CONFIG_HOME="$_places_config" "$BIN/drovanta-tracks" places "$DATA_YEAR" --csv -o /dev/null --no-cache
bench_time "places: year, sqlite3 -csv stamp, speed, position" \
    sqlite3 -csv "$DATA_YEAR" "SELECT stamp, speedMS, latitude, longitude FROM points ORDER BY id ASC"
bench_ratio "places: places / sqlite3 CSV (target <= 1.0)" \
    "places: year (drovanta-tracks places --csv)" "places: year, sqlite3 -csv stamp, speed, position"
bench_peak_mb "places: year, peak memory (target < 300 MB)" \
    env XDG_CONFIG_HOME="$_places_config" "$BIN/drovanta-tracks" places "$DATA_YEAR" --csv -o /dev/null --no-cache
rm -rf "$_places_config"
unset _places_config

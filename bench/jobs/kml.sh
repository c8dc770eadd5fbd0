# The KML document of the whole year against two floors over the same rows
# (the SELECT of the export, no index on stamp): the sqlite3 shell printing
# only longitude and latitude as CSV, and GDAL's ogr2ogr writing them as one
# KML LineString through SpatiaLite's MakeLine. Then the export's peak memory.
bench_need gdal-bin libsqlite3-mod-spatialite

_kml_stamp() { echo $(($(date -u -d "$1" +%s) * 1000)); }
_kml_where="(stamp >= $(_kml_stamp "$YEAR_FROM")) AND (stamp < $(_kml_stamp "$YEAR_TO +1 day"))"

bench_time "kml: year (drovanta-tracks kml)" \
    "$BIN/drovanta-tracks" kml "$DATA_YEAR" --from "$YEAR_FROM" --to "$YEAR_TO" -o /dev/null
bench_time "kml: year, sqlite3 -csv longitude, latitude" \
    sqlite3 -csv "$DATA_YEAR" "SELECT longitude, latitude FROM points where $_kml_where ORDER BY id ASC"
# ogr2ogr needs one to two minutes a run and is twenty times slower than the
# export: one timed run after the warm-up is enough (KML_OGR_RUNS=3 for a median).
BENCH_RUNS=${KML_OGR_RUNS:-1} bench_time "kml: year, ogr2ogr KML LineString" \
    ogr2ogr -f KML /dev/null "$DATA_YEAR" -dialect sqlite \
    -sql "SELECT MakeLine(MakePoint(longitude, latitude, 4326)) FROM (SELECT * FROM points WHERE $_kml_where ORDER BY id)"

bench_ratio "kml: export / sqlite3 CSV (target <= 1.0)" \
    "kml: year (drovanta-tracks kml)" "kml: year, sqlite3 -csv longitude, latitude"
bench_ratio "kml: export / ogr2ogr (target <= 0.25)" \
    "kml: year (drovanta-tracks kml)" "kml: year, ogr2ogr KML LineString"
bench_peak_mb "kml: year, peak memory (target < 300 MB)" \
    "$BIN/drovanta-tracks" kml "$DATA_YEAR" --from "$YEAR_FROM" --to "$YEAR_TO" -o /dev/null
unset _kml_where
unset -f _kml_stamp

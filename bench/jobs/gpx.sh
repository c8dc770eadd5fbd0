# The GPX document of the whole year (every fix with its time, altitude and
# speed) against the sqlite3 shell printing the same rows' seven columns as
# CSV: both run the export's SELECT over a file without an index on stamp.
# Then the export's peak memory: the document is streamed, never held.
_gpx_stamp() { echo $(($(date -u -d "$1" +%s) * 1000)); }
_gpx_where="(stamp >= $(_gpx_stamp "$YEAR_FROM")) AND (stamp < $(_gpx_stamp "$YEAR_TO +1 day"))"

bench_time "gpx: year (drovanta-tracks gpx)" \
    "$BIN/drovanta-tracks" gpx "$DATA_YEAR" --from "$YEAR_FROM" --to "$YEAR_TO" -o /dev/null
bench_time "gpx: year, sqlite3 -csv of the seven columns" \
    sqlite3 -csv "$DATA_YEAR" \
    "SELECT id, battery, stamp, speedMS, latitude, longitude, altitude FROM points where $_gpx_where ORDER BY id ASC"
bench_ratio "gpx: export / sqlite3 CSV (target <= 1.0)" \
    "gpx: year (drovanta-tracks gpx)" "gpx: year, sqlite3 -csv of the seven columns"
bench_peak_mb "gpx: year, peak memory (target < 300 MB)" \
    "$BIN/drovanta-tracks" gpx "$DATA_YEAR" --from "$YEAR_FROM" --to "$YEAR_TO" -o /dev/null
unset _gpx_where
unset -f _gpx_stamp

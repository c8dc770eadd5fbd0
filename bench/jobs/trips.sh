# The trips of the whole year as a mileage log (every fix read with its time,
# speed and position, split into drives) against the sqlite3 shell printing
# those four columns of the same rows as CSV: both run the trips' SELECT over
# a file without an index on stamp. Then the command's peak memory: only the
# trip in progress is held, never the fixes.
_trips_stamp() { echo $(($(date -u -d "$1" +%s) * 1000)); }
_trips_where="(stamp >= $(_trips_stamp "$YEAR_FROM")) AND (stamp < $(_trips_stamp "$YEAR_TO +1 day"))"

bench_time "trips: year (drovanta-tracks trips --csv)" \
    "$BIN/drovanta-tracks" trips "$DATA_YEAR" --from "$YEAR_FROM" --to "$YEAR_TO" --csv -o /dev/null
bench_time "trips: year, sqlite3 -csv stamp, speed, position" \
    sqlite3 -csv "$DATA_YEAR" \
    "SELECT stamp, speedMS, latitude, longitude FROM points where $_trips_where ORDER BY id ASC"
bench_ratio "trips: trips / sqlite3 CSV (target <= 1.0)" \
    "trips: year (drovanta-tracks trips --csv)" "trips: year, sqlite3 -csv stamp, speed, position"
bench_peak_mb "trips: year, peak memory (target < 300 MB)" \
    "$BIN/drovanta-tracks" trips "$DATA_YEAR" --from "$YEAR_FROM" --to "$YEAR_TO" --csv -o /dev/null
unset _trips_where
unset -f _trips_stamp

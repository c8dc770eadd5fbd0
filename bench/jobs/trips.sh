# The trips of the whole year as a mileage log (every fix read with its time,
# speed and position, split into drives, the stops gathered into the places
# the log names) against the sqlite3 shell printing those four columns of
# the same rows as CSV: both run the trips' SELECT over a file without an
# index on stamp. Then the command's peak memory: only the trip in progress
# and the places are held, never the fixes. The place names are read from a
# folder of the job's own.
_trips_stamp() { echo $(($(date -u -d "$1" +%s) * 1000)); }
_trips_where="(stamp >= $(_trips_stamp "$YEAR_FROM")) AND (stamp < $(_trips_stamp "$YEAR_TO +1 day"))"

_trips_config=$(mktemp -d)
bench_time "trips: year (drovanta-tracks trips --csv)" \
    env XDG_CONFIG_HOME="$_trips_config" "$BIN/drovanta-tracks" trips "$DATA_YEAR" --from "$YEAR_FROM" --to "$YEAR_TO" --csv -o /dev/null
bench_time "trips: year, sqlite3 -csv stamp, speed, position" \
    sqlite3 -csv "$DATA_YEAR" \
    "SELECT stamp, speedMS, latitude, longitude FROM points where $_trips_where ORDER BY id ASC"
bench_ratio "trips: trips / sqlite3 CSV (target <= 1.0)" \
    "trips: year (drovanta-tracks trips --csv)" "trips: year, sqlite3 -csv stamp, speed, position"
bench_peak_mb "trips: year, peak memory (target < 300 MB)" \
    env XDG_CONFIG_HOME="$_trips_config" "$BIN/drovanta-tracks" trips "$DATA_YEAR" --from "$YEAR_FROM" --to "$YEAR_TO" --csv -o /dev/null
rm -rf "$_trips_config"
unset _trips_where _trips_config
unset -f _trips_stamp

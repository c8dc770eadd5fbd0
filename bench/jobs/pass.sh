# One walk of each file learns the history: the map of Everywhere with its
# visits' index, the places' stops and the summary's days, all kept.
# - a year, empty cache: the summary, Everywhere (density) and places one
#   after the other (the first walks, the others read what it kept), against
#   density alone (the walk itself) and one full count scan by the sqlite3
#   shell;
# - warm: places and the summary of that year, and of five years
#   (build/bench-data/history, as the history job writes it), each alone.
# - a year that grew by a day since it was learnt: density (the walk from
#   the last time the phone slept, not of the whole file), with the
#   day's rows added first, against adding them alone and the cold density.
# The outputs with the cache and without are compared byte for byte.
bench_own_cache pass
_pass_cache=$BENCH_CACHE
_pass_config=$(mktemp -d)
_pass_dir=$BENCH_ROOT/build/bench-data/history
_pass_tracks() {
    XDG_CONFIG_HOME="$_pass_config" "$BIN/drovanta-tracks" "$@"
}
_pass_all_cold() {
    rm -rf "$_pass_cache/drovanta" &&
        _pass_tracks density "$DATA_YEAR" && _pass_tracks summary "$DATA_YEAR" &&
        _pass_tracks places "$DATA_YEAR" --csv
}
_pass_density_cold() {
    rm -rf "$_pass_cache/drovanta" && _pass_tracks density "$DATA_YEAR"
}
bench_time "pass: sqlite3 full count scan of one year" \
    sqlite3 "$DATA_YEAR" "SELECT count(*) FROM points WHERE stamp >= 0"
bench_time "pass: a year, density alone, cold" _pass_density_cold
bench_time "pass: a year, density + summary + places, cold" _pass_all_cold
bench_ratio "pass: all three / density alone (target <= 1.2)" \
    "pass: a year, density + summary + places, cold" "pass: a year, density alone, cold"
bench_ratio "pass: all three / scan" \
    "pass: a year, density + summary + places, cold" "pass: sqlite3 full count scan of one year"
bench_time "pass: a year, places, warm" _pass_tracks places "$DATA_YEAR" --csv
bench_time "pass: a year, summary, warm" _pass_tracks summary "$DATA_YEAR"
bench_same_csv "pass: a year, places answer = walked" places places "$DATA_YEAR" --csv
bench_same_csv "pass: a year, summary answer = walked" days summary "$DATA_YEAR" --by day --csv
_pass_grown=$(mktemp -d)
cp "$DATA_YEAR" "$_pass_grown/year.db"
_pass_tracks density "$_pass_grown/year.db" >/dev/null
# The last day again, an hour after the last fix and a day on: the phone
# slept in between.
_pass_add_day() {
    sqlite3 "$_pass_grown/year.db" "INSERT INTO points (battery, stamp, speedMS, latitude,
        longitude, altitude, accuracy) SELECT battery, stamp + 90000000, speedMS, latitude,
        longitude, altitude, accuracy FROM points WHERE stamp > (SELECT max(stamp) FROM points)
        - 86400000 ORDER BY rowid"
}
_pass_grown_density() { _pass_add_day && _pass_tracks density "$_pass_grown/year.db"; }
bench_time "pass: a day's rows added by sqlite3" _pass_add_day
bench_time "pass: a year grown by a day, density" _pass_grown_density
bench_ratio "pass: grown by a day / density alone, cold" \
    "pass: a year grown by a day, density" "pass: a year, density alone, cold"
_pass_add_day
bench_same_csv "pass: a grown year, density answer = walked" density density "$_pass_grown/year.db"
rm -rf "$_pass_grown"
if [[ -f $_pass_dir/2021.db && -f $_pass_dir/2025.db ]]; then
    _pass_tracks density "$_pass_dir" >/dev/null
    bench_time "pass: five years, places, warm (target <= 0.2 s)" \
        _pass_tracks places "$_pass_dir" --csv
    bench_time "pass: five years, summary, warm (target <= 0.2 s)" \
        _pass_tracks summary "$_pass_dir" --by day --csv
    bench_peak_mb "pass: five years, places, warm, peak memory" \
        env XDG_CONFIG_HOME="$_pass_config" "$BIN/drovanta-tracks" places "$_pass_dir" --csv
fi
rm -rf "$_pass_config"
unset -f _pass_tracks _pass_all_cold _pass_density_cold _pass_add_day _pass_grown_density
unset _pass_cache _pass_config _pass_dir _pass_grown
bench_cache_done

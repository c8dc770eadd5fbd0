# When the car was at home, over five years: drovanta-tracks visits on the
# folder of five year files of 5,000,000 fixes each (build/bench-data/history/,
# written once as the history job writes it).
# - --no-cache: every fix read with its time, speed and position, split into
#   trips and tested against the circle, against the sqlite3 shell printing
#   those four columns of every row of the five files as CSV: the full scan
#   any answer without a spatial index needs.
# - cold: the cache of the job emptied before each run: the day index of each
#   file and its history map (cells, the quarters of an hour of each place,
#   the trips) made by a walk of each file and kept.
# - warm: the history map read from the cache, and only the quarters of an
#   hour near the place read.
# The answers of all three are compared byte for byte. Then the peak memory.
# The place is the demo's home, visited most days.
_visits_dir=$BENCH_ROOT/build/bench-data/history
_visits_at=48.2082,16.3738
mkdir -p "$_visits_dir"
[[ -f $_visits_dir/2025.db ]] || ln "$DATA_YEAR" "$_visits_dir/2025.db" 2>/dev/null ||
    cp "$DATA_YEAR" "$_visits_dir/2025.db"
bench_year_files "$_visits_dir" 2021 2022 2023 2024
bench_own_cache visits
_visits_cache=$BENCH_CACHE

_visits_scan() { # every row of the five files, as CSV
    local file
    for file in "$_visits_dir"/2021.db "$_visits_dir"/2022.db "$_visits_dir"/2023.db \
        "$_visits_dir"/2024.db "$_visits_dir"/2025.db; do
        sqlite3 -csv "$file" "SELECT stamp, speedMS, latitude, longitude FROM points ORDER BY id ASC" ||
            return 1
    done
}
_visits_cold() { # TRACK: with an empty cache
    rm -rf "$_visits_cache/drovanta" &&
        "$BIN/drovanta-tracks" visits "$1" --at "$_visits_at" --csv -o /dev/null
}

bench_time "visits: five years, --no-cache (every fix read)" \
    "$BIN/drovanta-tracks" visits "$_visits_dir" --at "$_visits_at" --csv -o /dev/null --no-cache
bench_time "visits: five years, sqlite3 -csv stamp, speed, position" _visits_scan
bench_ratio "visits: five years, --no-cache / sqlite3 CSV (target <= 1.5)" \
    "visits: five years, --no-cache (every fix read)" \
    "visits: five years, sqlite3 -csv stamp, speed, position"
bench_time "visits: five years, cold cache (index and map made)" _visits_cold "$_visits_dir"
bench_ratio "visits: five years, cold / sqlite3 CSV" \
    "visits: five years, cold cache (index and map made)" \
    "visits: five years, sqlite3 -csv stamp, speed, position"
bench_time "visits: five years, warm (target <= 1 s)" \
    "$BIN/drovanta-tracks" visits "$_visits_dir" --at "$_visits_at" --csv -o /dev/null
bench_ratio "visits: five years, warm / sqlite3 CSV" \
    "visits: five years, warm (target <= 1 s)" \
    "visits: five years, sqlite3 -csv stamp, speed, position"
bench_time "visits: year, --no-cache" \
    "$BIN/drovanta-tracks" visits "$DATA_YEAR" --at "$_visits_at" --csv -o /dev/null --no-cache
bench_time "visits: year, sqlite3 -csv stamp, speed, position" \
    sqlite3 -csv "$DATA_YEAR" "SELECT stamp, speedMS, latitude, longitude FROM points ORDER BY id ASC"
bench_ratio "visits: year, --no-cache / sqlite3 CSV (target <= 1.0)" \
    "visits: year, --no-cache" "visits: year, sqlite3 -csv stamp, speed, position"
bench_time "visits: year, warm" \
    "$BIN/drovanta-tracks" visits "$DATA_YEAR" --at "$_visits_at" --csv -o /dev/null

# The same visits, with the cache and without.
bench_same_csv "visits: five years, warm answer = every fix's" visits \
    visits "$_visits_dir" --at "$_visits_at" --csv

bench_peak_mb "visits: five years, --no-cache, peak memory (target < 300 MB)" \
    "$BIN/drovanta-tracks" visits "$_visits_dir" --at "$_visits_at" --csv -o /dev/null --no-cache
bench_peak_mb "visits: five years, warm, peak memory" \
    "$BIN/drovanta-tracks" visits "$_visits_dir" --at "$_visits_at" --csv -o /dev/null
bench_cache_done
unset _visits_dir _visits_at _year _visits_cache
unset -f _visits_scan _visits_cold

# When the car was at home, over five years: drovanta-tracks visits on the
# folder of five year files of 5,000,000 fixes each (build/bench-data/history/,
# written once as the history job writes it), every fix read with its time,
# speed and position, split into trips and tested against the circle, against
# the sqlite3 shell printing those four columns of every row of the five
# files as CSV: the full scan any answer without a spatial index needs.
# Opening a folder also builds the day index of each file, a pass of its own;
# the same command on the single year has none. Then the command's peak
# memory: the trip in progress and the visits are held, never the fixes.
# The place is the demo's home, visited most days.
_visits_dir=$BENCH_ROOT/build/bench-data/history
_visits_at=48.2082,16.3738
mkdir -p "$_visits_dir"
[[ -f $_visits_dir/2025.db ]] || ln "$DATA_YEAR" "$_visits_dir/2025.db" 2>/dev/null ||
    cp "$DATA_YEAR" "$_visits_dir/2025.db"
for _year in 2021 2022 2023 2024; do
    if [[ ! -f $_visits_dir/$_year.db ]]; then
        echo "bench: writing $_visits_dir/$_year.db (once)" >&2
        "$BIN/drovanta-tracks" demo "$_visits_dir/$_year.db.part" --fixes 5000000 \
            --end "$_year-12-31" >&2 && mv "$_visits_dir/$_year.db.part" "$_visits_dir/$_year.db"
    fi
done

_visits_scan() { # every row of the five files, as CSV
    local file
    for file in "$_visits_dir"/2021.db "$_visits_dir"/2022.db "$_visits_dir"/2023.db \
        "$_visits_dir"/2024.db "$_visits_dir"/2025.db; do
        sqlite3 -csv "$file" "SELECT stamp, speedMS, latitude, longitude FROM points ORDER BY id ASC" ||
            return 1
    done
}

bench_time "visits: five years (drovanta-tracks visits FOLDER --csv)" \
    "$BIN/drovanta-tracks" visits "$_visits_dir" --at "$_visits_at" --csv -o /dev/null
bench_time "visits: five years, sqlite3 -csv stamp, speed, position" _visits_scan
bench_ratio "visits: five years / sqlite3 CSV (target <= 1.5)" \
    "visits: five years (drovanta-tracks visits FOLDER --csv)" \
    "visits: five years, sqlite3 -csv stamp, speed, position"
bench_time "visits: year (drovanta-tracks visits FILE --csv)" \
    "$BIN/drovanta-tracks" visits "$DATA_YEAR" --at "$_visits_at" --csv -o /dev/null
bench_time "visits: year, sqlite3 -csv stamp, speed, position" \
    sqlite3 -csv "$DATA_YEAR" "SELECT stamp, speedMS, latitude, longitude FROM points ORDER BY id ASC"
bench_ratio "visits: year / sqlite3 CSV (target <= 1.0)" \
    "visits: year (drovanta-tracks visits FILE --csv)" \
    "visits: year, sqlite3 -csv stamp, speed, position"
bench_peak_mb "visits: five years, peak memory (target < 300 MB)" \
    "$BIN/drovanta-tracks" visits "$_visits_dir" --at "$_visits_at" --csv -o /dev/null
unset _visits_dir _visits_at _year
unset -f _visits_scan

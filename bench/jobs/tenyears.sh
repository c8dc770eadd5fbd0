# Ten years of 5,000,000 fixes each (build/bench-data/history10: the five of
# build/bench-data/history linked in, and 2016 to 2020 written once), as one
# folder: what the one walk of each file learns and how much memory the
# history then takes.
# - cold: every view's cache emptied: density (the walk of each file), then
#   places and the summary (read from what it kept); one run, it takes
#   minutes;
# - warm: density (the first screen of Everywhere: the kept maps read and
#   the coarse levels added up), places and the summary, each alone;
# - peak memory of density, cold and warm, and of the window showing
#   Everywhere (drovanta-viewer-screenshot of build/, SHOT_EVERYWHERE=1).
# Quoted against one full count scan of one year by the sqlite3 shell.
_ten_dir=$BENCH_ROOT/build/bench-data/history10
_five_dir=$BENCH_ROOT/build/bench-data/history
if [[ -f $_five_dir/2021.db && -f $_five_dir/2025.db ]]; then
    mkdir -p "$_ten_dir"
    for _year in 2021 2022 2023 2024 2025; do
        [[ -f $_ten_dir/$_year.db ]] || ln "$_five_dir/$_year.db" "$_ten_dir/$_year.db" 2>/dev/null ||
            cp "$_five_dir/$_year.db" "$_ten_dir/$_year.db"
    done
    bench_year_files "$_ten_dir" 2016 2017 2018 2019 2020
    bench_own_cache tenyears
    _ten_cache=$BENCH_CACHE
    _ten_config=$(mktemp -d)
    _ten_tracks() {
        XDG_CONFIG_HOME="$_ten_config" "$BIN/drovanta-tracks" "$@"
    }
    bench_time "ten years: sqlite3 full count scan of one year" \
        sqlite3 "$DATA_YEAR" "SELECT count(*) FROM points WHERE stamp >= 0"
    _ten_start=$(date +%s.%N)
    if _ten_tracks density "$_ten_dir" >/dev/null && _ten_tracks places "$_ten_dir" --csv >/dev/null &&
        _ten_tracks summary "$_ten_dir" >/dev/null; then
        bench_record "ten years: cold, density + places + summary (one run)" \
            "$(awk -v a="$_ten_start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }')" s
    else
        bench_record "ten years: cold, density + places + summary (one run)" failed ""
    fi
    bench_time "ten years: density, warm (target <= 2 s)" _ten_tracks density "$_ten_dir"
    bench_time "ten years: places, warm" _ten_tracks places "$_ten_dir" --csv
    bench_time "ten years: summary, warm" _ten_tracks summary "$_ten_dir" --by day --csv
    bench_ratio "ten years: density warm / scan of one year" \
        "ten years: density, warm (target <= 2 s)" "ten years: sqlite3 full count scan of one year"
    bench_peak_mb "ten years: density, warm, peak memory (target <= 400)" \
        env XDG_CONFIG_HOME="$_ten_config" "$BIN/drovanta-tracks" density "$_ten_dir"
    bench_peak_mb "ten years: places, warm, peak memory" \
        env XDG_CONFIG_HOME="$_ten_config" "$BIN/drovanta-tracks" places "$_ten_dir" --csv
    _ten_shot=$BENCH_ROOT/build/bin/drovanta-viewer-screenshot
    if [[ -x $_ten_shot ]]; then
        _ten_out=$(mktemp -d)
        # The warm cache of the command line is the window's too.
        if QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 SHOT_CACHE="$_ten_cache/drovanta/index" \
            SHOT_SIZE=1366x768 SHOT_EVERYWHERE=1 SHOT_REPORT=1 \
            timeout 600 "$_ten_shot" "$_ten_dir" "$_ten_out/shot.png" >"$_ten_out/run" 2>"$_ten_out/err"; then
            bench_record "ten years: window with Everywhere, viewer and web processes (target <= 600)" \
                "$(awk '$1 == "memory:" { gsub(/[^0-9.]/, "", $17); print $17 }' "$_ten_out/run")" MB
        else
            _bench_failed "ten years: window with Everywhere" "$_ten_out/err" "$_ten_shot" "$_ten_dir"
        fi
        rm -rf "$_ten_out"
    fi
    rm -rf "$_ten_config"
    unset -f _ten_tracks
    unset _ten_cache _ten_config _ten_start _ten_shot _ten_out
    bench_cache_done
else
    echo "bench: ten years needs build/bench-data/history (the history job writes it)" >&2
fi
unset _ten_dir _five_dir _year

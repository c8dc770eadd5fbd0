# The window itself on the year file: the whole year picked on the Advanced
# tab, from the click on "View selected dates" to the page asked (the walk
# done) and to the page loaded with its tiles, and the resident memory of the
# viewer and of its web processes, peak and at the end. Measured by
# drovanta-viewer-screenshot (SHOT_REPORT=1) of the RelWithDebInfo build in
# build/ (the one the tests use; its target is built here when it is
# missing), offscreen, its tiles from the test suite's own server. The day
# index comes from a cache folder of the job's own, warm after the warm-up.
# Quoted against one full count scan by the sqlite3 shell in the same run.
# Then a day picked while the history is learnt: the year opened with an
# empty cache, so that the one walk of the history runs in the background,
# and a day of June picked half a second into that walk (SHOT_LEARNING=1),
# from the click to the day's page asked.
window_shot=$BENCH_ROOT/build/bin/drovanta-viewer-screenshot
if [[ ! -x $window_shot ]] && [[ -f $BENCH_ROOT/build/CMakeCache.txt ]]; then
    cmake --build "$BENCH_ROOT/build" -j2 --target drovanta-viewer-screenshot \
        >>"$BENCH_ROOT/build/bench-build.log" 2>&1
fi
if [[ ! -x $window_shot ]]; then
    bench_record "window: not measured" "-" "" "(no build/bin/drovanta-viewer-screenshot: run the test command first)"
else
    bench_time "window: sqlite3 full count scan" \
        sqlite3 "$DATA_YEAR" "SELECT count(*) FROM points WHERE stamp >= 0"
    bench_own_cache window
    window_out=$(mktemp -d)
    window_ok=1
    for ((i = 0; i <= BENCH_RUNS; i++)); do # run 0 is the warm-up
        if ! QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 SHOT_CACHE="$BENCH_CACHE" \
            SHOT_SIZE=1366x768 SHOT_FROM="$YEAR_FROM" SHOT_TO="$YEAR_TO" SHOT_REPORT=1 \
            timeout 300 "$window_shot" "$DATA_YEAR" "$window_out/shot.png" \
            >"$window_out/run.$i" 2>"$window_out/err"; then
            _bench_failed "window: year range" "$window_out/err" "$window_shot" "$DATA_YEAR"
            window_ok=0
            break
        fi
    done
    if ((window_ok)); then
        # The figure of each timed run: field N of its line that starts with
        # PREFIX.
        window_median() { # prefix field
            for ((i = 1; i <= BENCH_RUNS; i++)); do
                awk -v p="$1" -v f="$2" 'index($0, p) == 1 { gsub(/[^0-9.]/, "", $f); print $f }' \
                    "$window_out/run.$i"
            done | _bench_median
        }
        bench_record "window: click to the walk done (page asked)" "$(window_median "page: asked" 4)" s
        bench_record "window: click to the year drawn (page and tiles)" "$(window_median "drawn:" 2)" s
        bench_ratio "window: year drawn / scan (target <= 2.5)" \
            "window: click to the year drawn (page and tiles)" "window: sqlite3 full count scan"
        bench_ratio "window: walk done / scan" \
            "window: click to the walk done (page asked)" "window: sqlite3 full count scan"
        # "memory: viewer A MB (peak B MB), N web processes C MB (peaks D MB),
        # together E MB": E is field 17, B field 6 and D field 14.
        bench_record "window: viewer and web processes at the end (target <= 600)" \
            "$(window_median "memory:" 17)" MB
        for ((i = 1; i <= BENCH_RUNS; i++)); do
            awk '$1 == "memory:" { gsub(/[^0-9.]/, "", $6); gsub(/[^0-9.]/, "", $14); print $6 + $14 }' \
                "$window_out/run.$i"
        done | _bench_median >"$window_out/peak"
        bench_record "window: viewer and web processes, sum of peaks (target <= 600)" \
            "$(cat "$window_out/peak")" MB
    fi
    # A Tuesday of June: a working day, with drives.
    for window_day in "${YEAR_FROM:0:4}"-06-{16..22}; do
        [[ $(date -d "$window_day" +%u) == 2 ]] && break
    done
    window_cold=$(mktemp -d)
    window_ok=1
    for ((i = 0; i <= BENCH_RUNS; i++)); do # run 0 is the warm-up
        rm -rf "$window_cold" && mkdir "$window_cold"
        if ! QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 SHOT_CACHE="$window_cold" \
            SHOT_SIZE=1366x768 SHOT_FROM="$window_day" SHOT_TO="$window_day" SHOT_REPORT=1 \
            SHOT_LEARNING=1 timeout 300 "$window_shot" "$DATA_YEAR" "$window_out/shot.png" \
            >"$window_out/run.$i" 2>"$window_out/err"; then
            _bench_failed "window: a day while learning" "$window_out/err" "$window_shot" "$DATA_YEAR"
            window_ok=0
            break
        fi
    done
    if ((window_ok)); then
        bench_record "window: a day picked while the history is learnt (page asked)" \
            "$(window_median "page: asked" 4)" s
        bench_ratio "window: a day while learning / scan (target <= 0.15)" \
            "window: a day picked while the history is learnt (page asked)" \
            "window: sqlite3 full count scan"
        bench_record "window: the history was being learnt at the click" \
            "$(for ((i = 1; i <= BENCH_RUNS; i++)); do grep -c "^learning: yes" "$window_out/run.$i"; done | paste -sd+ | bc)" \
            "of $BENCH_RUNS runs"
    fi
    unset -f window_median
    rm -rf "$window_out" "$window_cold"
    bench_cache_done
fi

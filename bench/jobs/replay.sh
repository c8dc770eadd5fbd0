# The replay of a day in the window: DATA_DAY (86,400 fixes, one a second)
# opened by drovanta-viewer-screenshot of the RelWithDebInfo build in build/
# (as the window job does; its target is built here when it is missing),
# under Xvfb at 1366x768 when xvfb-run is there (offscreen otherwise). Each
# run opens the day four times:
#   drawn   the day drawn, no replay (the memory it takes);
#   day     Play at 300 times for five seconds (SHOT_REPLAY=5) with the whole
#           day in view: the seconds from the click on Play to the first
#           answer of the page with the car moved (the track went to the page
#           when it loaded), and the memory then;
#   follow  the same with the map zoomed in by three levels (SHOT_ZOOM=3), so
#           that Follow keeps moving the map after the car;
#   free    the same with Follow off.
# Recorded: Play to moving, the frames a second the page drew while playing
# (it counts its own animation frames) with Follow on and off, and the
# memory of the viewer and its web processes above the day drawn, from the
# "together" of the screenshot tool's memory line.
replay_shot=$BENCH_ROOT/build/bin/drovanta-viewer-screenshot
if [[ ! -x $replay_shot ]] && [[ -f $BENCH_ROOT/build/CMakeCache.txt ]]; then
    cmake --build "$BENCH_ROOT/build" -j2 --target drovanta-viewer-screenshot \
        >>"$BENCH_ROOT/build/bench-build.log" 2>&1
fi
if [[ ! -x $replay_shot ]]; then
    bench_record "replay: not measured" "-" "" "(no build/bin/drovanta-viewer-screenshot: run the test command first)"
else
    bench_own_cache replay
    replay_out=$(mktemp -d)
    replay_ok=1
    replay_display=offscreen
    replay_run=(env QT_QPA_PLATFORM=offscreen)
    if command -v xvfb-run >/dev/null; then
        replay_display=Xvfb
        replay_run=(xvfb-run -a -s "-screen 0 1366x768x24")
    fi
    # One opening of the day: NAME, then the variables that set it up.
    replay_open() { # name i env...
        local name=$1 i=$2
        shift 2
        if ! env QTWEBENGINE_DISABLE_SANDBOX=1 SHOT_CACHE="$BENCH_CACHE" SHOT_SIZE=1366x768 \
            SHOT_REPORT=1 "$@" \
            timeout 300 "${replay_run[@]}" "$replay_shot" "$DATA_DAY" "$replay_out/shot.png" \
            >"$replay_out/$name.$i" 2>"$replay_out/err" \
            || ! grep -q "^memory:" "$replay_out/$name.$i"; then
            _bench_failed "replay: a day at 300x ($name)" "$replay_out/err" "$replay_shot" "$DATA_DAY"
            return 1
        fi
    }
    for ((i = 0; i <= BENCH_RUNS; i++)); do # run 0 is the warm-up
        if ! replay_open drawn "$i" ||
            ! replay_open day "$i" SHOT_REPLAY=5 SHOT_REPLAY_SPEED=300 ||
            ! replay_open follow "$i" SHOT_REPLAY=5 SHOT_REPLAY_SPEED=300 SHOT_ZOOM=3 ||
            ! replay_open free "$i" SHOT_REPLAY=5 SHOT_REPLAY_SPEED=300 SHOT_ZOOM=3 \
                SHOT_REPLAY_FOLLOW=0; then
            replay_ok=0
            break
        fi
    done
    if ((replay_ok)); then
        # The number after WORD on the line of NAME's run I that starts with
        # PATTERN.
        replay_field() { # name i pattern word
            awk -v p="$3" -v w="$4" '$0 ~ p {
                for (k = 1; k < NF; k++) if ($k == w) { gsub(/[^0-9.]/, "", $(k + 1)); print $(k + 1); exit } }' \
                "$replay_out/$1.$2"
        }
        # Its median over the timed runs.
        replay_median() { # name pattern word
            for ((i = 1; i <= BENCH_RUNS; i++)); do
                replay_field "$1" "$i" "$2" "$3"
            done | _bench_median
        }
        # The frames a second are the line's first number.
        replay_fps() { # name
            for ((i = 1; i <= BENCH_RUNS; i++)); do
                awk '/^replay: .* frames a second/ { print $2 }' "$replay_out/$1.$i"
            done | _bench_median
        }
        bench_record "replay: Play to the car moving, a day of 86,400 points (target <= 0.1 s)" \
            "$(printf '%.2f' "$(replay_median day "^replay: moving" moving)")" s
        bench_record "replay: frames a second at 300x, Follow on, $replay_display (target >= 30)" \
            "$(printf '%.1f' "$(replay_fps follow)")" fps "(zoomed in 3 levels: the map moves after the car)"
        bench_record "replay: frames a second at 300x, Follow off, $replay_display (target >= 30)" \
            "$(printf '%.1f' "$(replay_fps free)")" fps "(zoomed in 3 levels)"
        # Memory above the day drawn, run by run, as the median.
        replay_memory=$(for ((i = 1; i <= BENCH_RUNS; i++)); do
            echo "$(replay_field day "$i" "^memory:" together) $(replay_field drawn "$i" "^memory:" together)"
        done | awk '{ print $1 - $2 }' | _bench_median)
        bench_record "replay: memory above the day drawn, viewer and web processes (target <= 30)" \
            "$(printf '%.0f' "$replay_memory")" MB \
            "(the day drawn: $(replay_median drawn "^memory:" together | xargs printf '%.0f') MB)"
    fi
    rm -rf "$replay_out"
    bench_cache_done
fi

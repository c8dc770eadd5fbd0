# The replay of a day in the window: DATA_DAY (86,400 fixes, one a second)
# opened by drovanta-viewer-screenshot of the RelWithDebInfo build in build/
# (as the window job does; its target is built here when it is missing),
# Play at 1,000 times for five seconds (SHOT_REPLAY=5). Recorded: the seconds
# from the click on Play to the first answer of the page with the car moved
# (the day's points handed to the page in one call and drawn), and the frames
# a second the page drew while playing, under Xvfb at 1366x768 when xvfb-run
# is there (offscreen otherwise). The page counts its own animation frames.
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
    for ((i = 0; i <= BENCH_RUNS; i++)); do # run 0 is the warm-up
        if ! QTWEBENGINE_DISABLE_SANDBOX=1 SHOT_CACHE="$BENCH_CACHE" SHOT_SIZE=1366x768 \
            SHOT_REPLAY=5 SHOT_REPLAY_SPEED=1000 SHOT_REPORT=1 \
            timeout 300 "${replay_run[@]}" "$replay_shot" "$DATA_DAY" "$replay_out/shot.png" \
            >"$replay_out/run.$i" 2>"$replay_out/err" \
            || ! grep -q "frames a second" "$replay_out/run.$i"; then
            _bench_failed "replay: a day at 1,000x" "$replay_out/err" "$replay_shot" "$DATA_DAY"
            replay_ok=0
            break
        fi
    done
    if ((replay_ok)); then
        # Field N of the line of each timed run that matches PATTERN.
        replay_median() { # pattern field
            for ((i = 1; i <= BENCH_RUNS; i++)); do
                awk -v p="$1" -v f="$2" '$0 ~ p { gsub(/[^0-9.]/, "", $f); print $f }' \
                    "$replay_out/run.$i"
            done | _bench_median
        }
        bench_record "replay: Play to the car moving, a day of 86,400 points" \
            "$(replay_median "^replay: moving" 3)" s
        bench_record "replay: frames a second at 1,000x, $replay_display (target >= 30)" \
            "$(replay_median "^replay: .* frames a second" 2)" fps
    fi
    rm -rf "$replay_out"
    bench_cache_done
fi

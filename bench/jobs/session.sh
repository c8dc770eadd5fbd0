# A browsing session on the year file, through the core calls the window's
# worker makes (store::Session with its day index and change check, nav, map):
# opening to the first page, the twelve months listed, 30 single days picked
# across the year, the whole span drawn as one range. drovanta-session-bench
# times each step itself; every figure is the median of BENCH_RUNS sessions
# (after one warm-up) and is quoted against one full count scan by the
# sqlite3 shell, measured in the same run.
bench_time "session: sqlite3 full count scan" \
    sqlite3 "$DATA_YEAR" "SELECT count(*) FROM points WHERE stamp >= 0"

if bench_session "session: drovanta-session-bench" "$DATA_YEAR"; then
    bench_record "session: opening to the first page" "$(bench_session_median opening)" s
    bench_record "session: 12 month lists" "$(bench_session_median months)" s
    bench_record "session: a later day page (median of 30)" "$(bench_session_days)" s
    bench_record "session: whole-year range" "$(bench_session_median range)" s
    bench_record "session: whole session" "$(bench_session_median session)" s
    bench_ratio "session: opening / scan (target <= 1.5)" \
        "session: opening to the first page" "session: sqlite3 full count scan"
    bench_ratio "session: day page / scan (target <= 0.05)" \
        "session: a later day page (median of 30)" "session: sqlite3 full count scan"
    bench_ratio "session: whole-year range / scan" \
        "session: whole-year range" "session: sqlite3 full count scan"
    bench_ratio "session: whole session / scan (target <= 4)" \
        "session: whole session" "session: sqlite3 full count scan"
    bench_record "session: day index memory (target < 5 MB)" \
        "$(awk -v b="$(bench_session_first index_bytes)" 'BEGIN { printf "%.2f", b / 1048576 }')" \
        MB "($(bench_session_first index_slots) quarter hours)"
fi
bench_session_done

# A browsing session on the year file, through the core calls the window's
# worker makes (store::Session with its day index and change check, nav, map):
# opening to the first page, the twelve months listed, 30 single days picked
# across the year, the whole span drawn as one range. drovanta-session-bench
# times each step itself; every figure is the median of BENCH_RUNS sessions
# (after one warm-up) and is quoted against one full count scan by the
# sqlite3 shell, measured in the same run.
bench_time "session: sqlite3 full count scan" \
    sqlite3 "$DATA_YEAR" "SELECT count(*) FROM points WHERE stamp >= 0"

_session_out=$(mktemp)
_session_err=$(mktemp)
_session_ok=1
for ((_i = 0; _i <= BENCH_RUNS; _i++)); do # run 0 is the warm-up
    if ! "$BIN/drovanta-session-bench" "$DATA_YEAR" >"$_session_out.$_i" 2>"$_session_err"; then
        _bench_failed "session: drovanta-session-bench" "$_session_err" \
            "$BIN/drovanta-session-bench" "$DATA_YEAR"
        _session_ok=0
        break
    fi
done

_session_median() { # figure name: the median over the timed runs
    local i
    for ((i = 1; i <= BENCH_RUNS; i++)); do
        awk -v k="$1" '$1 == k { print $2 }' "$_session_out.$i"
    done | sort -g | awk '{ v[NR] = $1 } END {
        if (NR == 0) exit 1
        printf "%.6f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

if ((_session_ok)); then
    # The median day of each session, then the median over the sessions.
    _session_days=$(for ((_i = 1; _i <= BENCH_RUNS; _i++)); do
        awk '$1 == "day" { print $2 }' "$_session_out.$_i" | sort -g |
            awk '{ v[NR] = $1 } END { printf "%.6f\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
    done | sort -g | awk '{ v[NR] = $1 } END { printf "%.6f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
    bench_record "session: opening to the first page" "$(_session_median opening)" s
    bench_record "session: 12 month lists" "$(_session_median months)" s
    bench_record "session: a later day page (median of 30)" "$_session_days" s
    bench_record "session: whole-year range" "$(_session_median range)" s
    bench_record "session: whole session" "$(_session_median session)" s
    bench_ratio "session: opening / scan (target <= 1.5)" \
        "session: opening to the first page" "session: sqlite3 full count scan"
    bench_ratio "session: day page / scan (target <= 0.05)" \
        "session: a later day page (median of 30)" "session: sqlite3 full count scan"
    bench_ratio "session: whole-year range / scan" \
        "session: whole-year range" "session: sqlite3 full count scan"
    bench_ratio "session: whole session / scan (target <= 4)" \
        "session: whole session" "session: sqlite3 full count scan"
    bench_record "session: day index memory (target < 5 MB)" \
        "$(awk '$1 == "index_bytes" { printf "%.2f", $2 / 1048576 }' "$_session_out.1")" MB \
        "($(awk '$1 == "index_slots" { print $2 }' "$_session_out.1") quarter hours)"
fi
rm -f "$_session_out" "$_session_out".* "$_session_err"
unset _session_out _session_err _session_ok _session_days _i
unset -f _session_median

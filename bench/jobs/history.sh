# A folder of five year files of 5,000,000 fixes each (2021 to 2025; the
# 2025 file is DATA_YEAR itself, linked in), browsed as the window browses a
# folder: opening every file with its day index and the first page, the
# twelve months of the last year listed, 30 single days picked across the
# five years, the whole span drawn as one range. drovanta-session-bench times
# each step itself; every figure is the median of BENCH_RUNS sessions (after
# one warm-up), quoted against one full count scan of one year by the sqlite3
# shell, measured in the same run. The folder is written once, into
# build/bench-data/history/.
_history_dir=$BENCH_ROOT/build/bench-data/history
mkdir -p "$_history_dir"
[[ -f $_history_dir/2025.db ]] || ln "$DATA_YEAR" "$_history_dir/2025.db" 2>/dev/null ||
    cp "$DATA_YEAR" "$_history_dir/2025.db"
bench_year_files "$_history_dir" 2021 2022 2023 2024

bench_time "history: sqlite3 full count scan of one year" \
    sqlite3 "$DATA_YEAR" "SELECT count(*) FROM points WHERE stamp >= 0"

if bench_session "history: drovanta-session-bench" "$_history_dir"; then
    _history_files=$(bench_session_first files)
    _history_opening=$(bench_session_median opening)
    bench_record "history: opening $_history_files files to the first page" "$_history_opening" s
    bench_record "history: opening per file" \
        "$(awk -v t="$_history_opening" -v n="$_history_files" 'BEGIN { printf "%.6f", t / n }')" s
    bench_record "history: 12 month lists" "$(bench_session_median months)" s
    bench_record "history: a later day page (median of 30)" "$(bench_session_days)" s
    bench_record "history: five-year range" "$(bench_session_median range)" s
    bench_record "history: whole session" "$(bench_session_median session)" s
    bench_ratio "history: opening per file / scan (target <= 1.5)" \
        "history: opening per file" "history: sqlite3 full count scan of one year"
    bench_ratio "history: day page / scan (target <= 0.05)" \
        "history: a later day page (median of 30)" "history: sqlite3 full count scan of one year"
    bench_ratio "history: five-year range / scan" \
        "history: five-year range" "history: sqlite3 full count scan of one year"
fi
bench_session_done
unset _history_dir _history_files _history_opening _year

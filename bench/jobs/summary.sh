# Every year at a glance: drovanta-tracks summary.
# - cold, a year: without the cache, one walk of the 5,000,000-fix year,
#   against the command line's whole-year stats of the same file.
# - warm, five years: the folder of five such years (build/bench-data/history,
#   as the history job writes it) with the figures of each day read from the
#   cache (the warm-up run keeps them), against one full count scan of one
#   year by the sqlite3 shell.
# The outputs with the cache and without are compared byte for byte.
bench_own_cache summary
_sum_dir=$BENCH_ROOT/build/bench-data/history
bench_time "summary: sqlite3 full count scan of one year" \
    sqlite3 "$DATA_YEAR" "SELECT count(*) FROM points WHERE stamp >= 0"
bench_time "summary: stats of the whole year" \
    "$BIN/drovanta-tracks" stats "$DATA_YEAR" --from "$YEAR_FROM" --to "$YEAR_TO" --no-cache
bench_time "summary: a year, cold (--no-cache)" \
    "$BIN/drovanta-tracks" summary "$DATA_YEAR" --no-cache
bench_ratio "summary: a year, cold / stats (target <= 1.0)" \
    "summary: a year, cold (--no-cache)" "summary: stats of the whole year"
if [[ -f $_sum_dir/2021.db && -f $_sum_dir/2025.db ]]; then
    bench_time "summary: five years, warm (target <= 0.2 s)" \
        "$BIN/drovanta-tracks" summary "$_sum_dir" --by day --csv
    bench_ratio "summary: five years, warm / scan of one year" \
        "summary: five years, warm (target <= 0.2 s)" "summary: sqlite3 full count scan of one year"
    bench_same_csv "summary: five years, warm answer = walked" days \
        summary "$_sum_dir" --by day --csv
fi
bench_cache_done
unset _sum_dir

# The countries of each day: drovanta-tracks countries.
# - a year, cold (--no-cache): one walk of the 5,000,000-fix year that tells
#   the countries with the summary's day figures, against the command line's
#   whole-year stats of the same file (the reader's floor);
# - five years (build/bench-data/history, as the history job writes it):
#   cold with an empty cache, and warm, with each day's countries read from
#   the cache, against one full count scan of one year by the sqlite3 shell.
# The outputs with the cache and without are compared byte for byte.
bench_own_cache countries
_cty_dir=$BENCH_ROOT/build/bench-data/history
_cty_cold() {
    rm -rf "$BENCH_CACHE/drovanta" && "$BIN/drovanta-tracks" countries "$_cty_dir"
}
bench_time "countries: sqlite3 full count scan of one year" \
    sqlite3 "$DATA_YEAR" "SELECT count(*) FROM points WHERE stamp >= 0"
bench_time "countries: stats of the whole year" \
    "$BIN/drovanta-tracks" stats "$DATA_YEAR" --from "$YEAR_FROM" --to "$YEAR_TO" --no-cache
bench_time "countries: a year, cold (--no-cache)" \
    "$BIN/drovanta-tracks" countries "$DATA_YEAR" --no-cache
bench_ratio "countries: a year, cold / stats" \
    "countries: a year, cold (--no-cache)" "countries: stats of the whole year"
if [[ -f $_cty_dir/2021.db && -f $_cty_dir/2025.db ]]; then
    bench_time "countries: five years, cold" _cty_cold
    bench_time "countries: five years, warm (target <= 0.5 s)" \
        "$BIN/drovanta-tracks" countries "$_cty_dir"
    bench_ratio "countries: five years, warm / scan of one year" \
        "countries: five years, warm (target <= 0.5 s)" \
        "countries: sqlite3 full count scan of one year"
    bench_same_csv "countries: five years, answer = walked" countries \
        countries "$_cty_dir" --csv
fi
bench_cache_done
unset -f _cty_cold
unset _cty_dir

# The map page of a whole year, thinned (counter 200), against the sqlite3
# shell fetching the same rows as CSV: both run the same SELECT over a file
# without an index on stamp; what is left is converting the rows, the walk and
# writing the page. Then the unthinned page of a day at 1 Hz (the walk stops at
# the 60001st segment, about 6 MB of page), and the peak memory of the year.
_page_stamp() { echo $(($(date -u -d "$1" +%s) * 1000)); }
_page_select="SELECT * FROM points where (stamp >= $(_page_stamp "$YEAR_FROM")) AND (stamp < $(_page_stamp "$YEAR_TO +1 day")) ORDER BY id ASC"

bench_time "page: year, thinned (drovanta-tracks page)" \
    "$BIN/drovanta-tracks" page "$DATA_YEAR" --from "$YEAR_FROM" --to "$YEAR_TO" -o /dev/null
bench_time "page: year, sqlite3 -csv of the same SELECT" \
    sqlite3 -csv "$DATA_YEAR" "$_page_select"
bench_ratio "page: year page / sqlite3 CSV (target <= 0.5)" \
    "page: year, thinned (drovanta-tracks page)" "page: year, sqlite3 -csv of the same SELECT"

_page_day_select="SELECT * FROM points where (stamp >= $(_page_stamp "$DAY")) AND (stamp < $(_page_stamp "$DAY +1 day")) ORDER BY id ASC"
bench_time "page: day of 86400 fixes, unthinned" \
    "$BIN/drovanta-tracks" page "$DATA_DAY" --day "$DAY" --no-thinning --speed-colors -o /dev/null
bench_time "page: day, sqlite3 -csv of the same SELECT" \
    sqlite3 -csv "$DATA_DAY" "$_page_day_select"
bench_ratio "page: day page / sqlite3 CSV" \
    "page: day of 86400 fixes, unthinned" "page: day, sqlite3 -csv of the same SELECT"

bench_peak_mb "page: year page, peak memory (target < 300 MB)" \
    "$BIN/drovanta-tracks" page "$DATA_YEAR" --from "$YEAR_FROM" --to "$YEAR_TO" -o /dev/null
unset _page_select _page_day_select
unset -f _page_stamp

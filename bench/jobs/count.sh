# Opening a year of fixes and counting them, against the sqlite3 shell running
# the same count. Both pay for starting a process and for SQLite walking every
# page of the table; what is left is our start-up and opening.
bench_time "count: drovanta-tracks count" "$BIN/drovanta-tracks" count "$DATA_YEAR"
bench_time "count: sqlite3 Count(*)" sqlite3 "$DATA_YEAR" "SELECT Count(*) FROM points"
bench_ratio "count: drovanta-tracks / sqlite3" "count: drovanta-tracks count" "count: sqlite3 Count(*)"

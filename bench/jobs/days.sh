# Listing a month: one grouped pass over the file, against one full scan by
# the sqlite3 shell (no index on stamp, so every listing reads the whole file).
month=${YEAR_TO%-*}
bench_time "days: drovanta-tracks days (one month)" "$BIN/drovanta-tracks" days "$DATA_YEAR" "$month"
bench_time "days: sqlite3 full scan" sqlite3 "$DATA_YEAR" "SELECT count(*) FROM points WHERE stamp >= 0"
bench_ratio "days: listing / full scan" "days: drovanta-tracks days (one month)" "days: sqlite3 full scan"

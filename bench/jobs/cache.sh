# The day index cache. Reopening the year file as the window opens it
# (drovanta-session-bench --open-only: the opening alone, in one process, no
# start-up in it) without the cache and with a warm one; `days` on the
# command line without the cache and with a warm one; `days` on a copy of the
# year that grew by a day of fixes since its entry was written (that entry is
# put back before every run, so every run counts the day in); the entry's
# size against the file's. Quoted against one full count scan by the sqlite3
# shell and against the tool's own start-up (drovanta-tracks --version),
# both measured in the same run. The job's cache and its copy of the year
# (as large as DATA_YEAR) live in a folder of its own, removed at the end.
_cache_dir=$(mktemp -d "$BENCH_ROOT/build/bench-data/cache-job.XXXXXX")
_cache_home_before=${XDG_CACHE_HOME-}
export XDG_CACHE_HOME=$_cache_dir/home
_cache_month=${YEAR_TO%-*}
_cache_scan="cache: sqlite3 full count scan"
_cache_startup="cache: start-up (drovanta-tracks --version)"

# The entry file of a track file, as store::IndexCache::entryPath() names it.
_cache_entry_of() {
    printf '%s/drovanta/index/%s.dayindex' "$XDG_CACHE_HOME" \
        "$(printf '%s' "$(realpath "$1")" | sha256sum | cut -c1-32)"
}

# LABEL FIGURE: (FIGURE - start-up) / scan, the cost beyond starting the tool.
_cache_beyond_startup() {
    local num=${BENCH_VALUE[$2]:-} up=${BENCH_VALUE[$_cache_startup]:-}
    local scan=${BENCH_VALUE[$_cache_scan]:-}
    if [[ -z $num || -z $up || -z $scan ]]; then
        BENCH_VALUE[$1]=""
        _bench_row "$1" n/a "" "(needs \"$2\")"
        return 0
    fi
    bench_record "$1" "$(awk -v n="$num" -v u="$up" -v s="$scan" \
        'BEGIN { printf "%.3f", (n - u) / s }')" x "(($num s - $up s) / $scan s)"
}

# Whether drovanta-tracks ARGS... took the day index from the cache.
_cache_was_used() {
    "$BIN/drovanta-tracks" "$@" --debug 2>&1 >/dev/null | grep -q ': from the cache'
}

bench_time "$_cache_scan" sqlite3 "$DATA_YEAR" "SELECT count(*) FROM points WHERE stamp >= 0"
bench_time "$_cache_startup" "$BIN/drovanta-tracks" --version

# Reopening, in one process. With --cache, the warm-up run writes the entry
# and the timed runs find it.
if bench_session "cache: reopening, no cache" "$DATA_YEAR" --open-only; then
    bench_record "cache: reopening, no cache" "$(bench_session_median open)" s \
        "(index: $(bench_session_first index_from))"
fi
bench_session_done
if bench_session "cache: reopening, warm cache" "$DATA_YEAR" --open-only --cache; then
    bench_record "cache: reopening, warm cache" "$(bench_session_median open)" s \
        "(index: $(bench_session_first index_from))"
fi
bench_session_done
bench_ratio "cache: reopening without cache / scan" \
    "cache: reopening, no cache" "$_cache_scan"
bench_ratio "cache: reopening, warm / scan (target <= 0.1)" \
    "cache: reopening, warm cache" "$_cache_scan"

_cache_entry=$(_cache_entry_of "$DATA_YEAR")
if [[ -f $_cache_entry ]]; then
    _cache_bytes=$(stat -c %s "$_cache_entry")
    _cache_file_bytes=$(stat -L -c %s "$DATA_YEAR")
    bench_record "cache: entry size" "$(awk -v b="$_cache_bytes" 'BEGIN { printf "%.1f", b / 1024 }')" \
        KB "($_cache_bytes bytes)"
    bench_record "cache: entry / file size (target <= 2 %)" \
        "$(awk -v b="$_cache_bytes" -v f="$_cache_file_bytes" 'BEGIN { printf "%.3f", 100 * b / f }')" \
        % "(of $_cache_file_bytes bytes)"
else
    BENCH_VALUE["cache: entry size"]=""
    _bench_row "cache: entry size" failed "" "(no entry $_cache_entry)"
fi

# The command line: one month's day list.
bench_time "cache: days, --no-cache" "$BIN/drovanta-tracks" days "$DATA_YEAR" "$_cache_month" --no-cache
_cache_was_used days "$DATA_YEAR" "$_cache_month" ||
    echo "bench: \"days\" did not take the day index from the cache" >&2
bench_time "cache: days, warm cache" "$BIN/drovanta-tracks" days "$DATA_YEAR" "$_cache_month"
bench_ratio "cache: days, no cache / scan" "cache: days, --no-cache" "$_cache_scan"
bench_ratio "cache: days, warm / scan (target <= 0.1)" "cache: days, warm cache" "$_cache_scan"
_cache_beyond_startup "cache: days, warm, beyond start-up / scan" "cache: days, warm cache"

# A copy of the year, its entry as a session leaves it, then a day of fixes
# more as the phone adds them: the last day's rows again a day later, with
# the next rowids.
_cache_copy=$_cache_dir/year.db
_cache_copy_entry=""
_cache_grow() {
    cp "$DATA_YEAR" "$_cache_copy" &&
        "$BIN/drovanta-session-bench" "$_cache_copy" --open-only --cache >/dev/null &&
        _cache_copy_entry=$(_cache_entry_of "$_cache_copy") &&
        cp "$_cache_copy_entry" "$_cache_dir/entry.before" || return 1
    local before after
    before=$(sqlite3 "$_cache_copy" "SELECT max(rowid) FROM points") &&
        sqlite3 "$_cache_copy" "INSERT INTO points (battery, stamp, speedMS, latitude,
            longitude, altitude, accuracy) SELECT battery, stamp + 86400000, speedMS, latitude,
            longitude, altitude, accuracy FROM points
            WHERE stamp > (SELECT max(stamp) FROM points) - 86400000 ORDER BY id" &&
        after=$(sqlite3 "$_cache_copy" "SELECT max(rowid) FROM points") || return 1
    _cache_added=$((after - before))
}
_cache_grown_days() {
    cp "$_cache_dir/entry.before" "$_cache_copy_entry" &&
        "$BIN/drovanta-tracks" days "$_cache_copy" "$_cache_month"
}
if _cache_grow; then
    _cache_grown="cache: days, file grown by a day ($_cache_added fixes)"
    cp "$_cache_dir/entry.before" "$_cache_copy_entry"
    "$BIN/drovanta-tracks" days "$_cache_copy" "$_cache_month" --debug 2>&1 >/dev/null |
        grep -q 'row(s) added since' ||
        echo "bench: \"days\" on the grown copy did not take its entry and the new rows" >&2
    bench_time "$_cache_grown" _cache_grown_days
    bench_ratio "cache: days, grown / scan (target <= 0.2)" "$_cache_grown" "$_cache_scan"
    _cache_beyond_startup "cache: days, grown, beyond start-up / scan" "$_cache_grown"
else
    BENCH_VALUE["cache: days, file grown by a day"]=""
    _bench_row "cache: days, file grown by a day" failed "" "(the grown copy could not be made)"
fi

rm -rf "$_cache_dir"
if [[ -n $_cache_home_before ]]; then
    export XDG_CACHE_HOME=$_cache_home_before
else
    unset XDG_CACHE_HOME
fi
unset _cache_dir _cache_home_before _cache_month _cache_scan _cache_startup _cache_entry \
    _cache_bytes _cache_file_bytes _cache_copy _cache_copy_entry _cache_added _cache_grown
unset -f _cache_entry_of _cache_beyond_startup _cache_was_used _cache_grow _cache_grown_days

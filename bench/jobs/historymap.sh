# Everywhere the car has been, over five years: drovanta-tracks density on the
# folder of five year files of 5,000,000 fixes each (build/bench-data/history/,
# as the history job writes it): the history map the window's "Everywhere"
# draws, its cells counted for the whole history and added up from the
# finest level to every other.
# - cold: the job's cache emptied before each run: each file's day index and
#   history map made by a walk of the file, and kept.
# - warm: every file's map read from the cache and merged (what the window
#   does before the first tile; a tile is then a few milliseconds).
# Quoted against one full count scan of the five files by the sqlite3 shell.
# Then the peak memory, and the size of the cache's maps against the files'.
_hmap_dir=$BENCH_ROOT/build/bench-data/history
bench_own_cache hmap
_hmap_cache=$BENCH_CACHE
if [[ -f $_hmap_dir/2021.db && -f $_hmap_dir/2025.db ]]; then
    _hmap_scan() {
        local file
        for file in "$_hmap_dir"/20*.db; do
            sqlite3 "$file" "SELECT count(*) FROM points WHERE stamp >= 0" || return 1
        done
    }
    _hmap_cold() {
        rm -rf "$_hmap_cache/drovanta" && "$BIN/drovanta-tracks" density "$_hmap_dir"
    }
    bench_time "history map: sqlite3 full count scan of five years" _hmap_scan
    bench_time "history map: five years, cold (maps made and kept)" _hmap_cold
    bench_time "history map: five years, warm (target <= 2 s)" \
        "$BIN/drovanta-tracks" density "$_hmap_dir"
    bench_ratio "history map: cold / scan" \
        "history map: five years, cold (maps made and kept)" \
        "history map: sqlite3 full count scan of five years"
    bench_ratio "history map: warm / scan" \
        "history map: five years, warm (target <= 2 s)" \
        "history map: sqlite3 full count scan of five years"
    bench_peak_mb "history map: five years, warm, peak memory" \
        "$BIN/drovanta-tracks" density "$_hmap_dir"
    _hmap_maps=$(cat "$_hmap_cache"/drovanta/index/*.grid "$_hmap_cache"/drovanta/index/*.cells | wc -c)
    _hmap_files=$(cat "$_hmap_dir"/20*.db | wc -c)
    bench_record "history map: maps and cells kept / files (five years)" \
        "$(awk -v m="$_hmap_maps" -v f="$_hmap_files" 'BEGIN { printf "%.2f", 100 * m / f }')" % \
        "($_hmap_maps of $_hmap_files bytes)"
    unset -f _hmap_scan _hmap_cold
else
    echo "bench: history map needs build/bench-data/history (the history job writes it)" >&2
fi
bench_cache_done
unset _hmap_dir _hmap_cache _hmap_maps _hmap_files

# The shipped borders (drovanta-countries-bench): their first reading and
# memory, and the points placed a second well inside countries, near
# borders and coasts, and along a drive across three borders, quoted
# against a look into a flat table of a byte per cell made in the same run.
_countries_out=$(mktemp)
if "$BIN/drovanta-countries-bench" >"$_countries_out" 2>/dev/null; then
    _countries_value() { awk -v k="$1" '$1 == k { print $2 }' "$_countries_out"; }
    bench_record "countries: first reading (target < 0.5 s)" "$(_countries_value load)" s
    bench_record "countries: memory" \
        "$(awk -v b="$(_countries_value memory_bytes)" 'BEGIN { printf "%.1f", b / 1048576 }')" MB
    for _countries_kind in interior border track floor; do
        bench_record "countries: $_countries_kind, points a second" \
            "$(awk -v n="$(_countries_value $_countries_kind)" 'BEGIN { printf "%.1f", n / 1e6 }')" M
    done
    bench_record "countries: interior / flat table" \
        "$(awk -v a="$(_countries_value interior)" -v f="$(_countries_value floor)" 'BEGIN { printf "%.3f", a / f }')" x
    bench_record "countries: near borders, as every ring places them" "$(_countries_value agree)" ""
    unset -f _countries_value
else
    BENCH_VALUE["countries: first reading (target < 0.5 s)"]=""
    _bench_row "countries: first reading (target < 0.5 s)" failed ""
fi
rm -f "$_countries_out"
unset _countries_out _countries_kind

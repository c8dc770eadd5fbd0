# Timing helpers for the jobs in bench/jobs/*.sh; bench/run sources this file
# and then every job, in one shell, so the recorded figures can be compared.
#
#   bench_time LABEL CMD...             one warm-up run, then BENCH_RUNS timed runs
#                                       (default 5); prints and records the median
#                                       wall-clock seconds under LABEL
#   bench_ratio LABEL NUM_LABEL DEN_LABEL
#                                       prints and records NUM/DEN of two medians
#   bench_peak_mb LABEL CMD...          peak resident memory of one run, in MB
#   bench_record LABEL VALUE UNIT [DETAIL]
#                                       records a figure a program measured itself
#   bench_need PACKAGE...               installs those Debian packages that are missing
#   bench_year_files DIR YEAR...         writes DIR/YEAR.db (5,000,000 fixes of that
#                                       year) for each YEAR it is missing for
#   bench_same_csv LABEL UNIT ARGS...   drovanta-tracks ARGS -o FILE with --no-cache
#                                       and with the cache, compared byte for byte:
#                                       records the CSV's rows under LABEL, or DIFFERS
#   bench_session LABEL ARGS...         runs drovanta-session-bench ARGS once to warm
#                                       up, then BENCH_RUNS times; a failure is
#                                       recorded under LABEL and returns 1
#   bench_session_median FIGURE         the median of FIGURE over those runs
#   bench_session_days                  the median over the runs of each run's
#                                       median "day"
#   bench_session_first FIGURE          FIGURE of the first timed run
#   bench_session_done                  removes what the runs printed
#
# CMD's standard output is thrown away (so a command "writing to /dev/null"
# needs no redirection of its own); its standard error is shown only when it
# fails. A failing command records "failed" and the run goes on.
# The machine is shared and noisy: compare medians, and quote them as ratios
# against a floor (the sqlite3 shell) measured in the same run.

BENCH_RUNS=${BENCH_RUNS:-5}
declare -gA BENCH_VALUE=()
declare -ga BENCH_ROWS=()

_bench_row() { # label value unit detail
    BENCH_ROWS+=("$(printf '%-58s %12s %-3s %s' "$1" "$2" "$3" "${4:-}")")
    printf '%-58s %12s %-3s %s\n' "$1" "$2" "$3" "${4:-}"
}

_bench_failed() { # label errfile command...
    local label=$1 err=$2
    shift 2
    echo "bench: \"$label\" failed: $*" >&2
    sed 's/^/    /' "$err" | head -20 >&2
    BENCH_VALUE[$label]=""
    _bench_row "$label" failed ""
}

bench_time() {
    local label=$1
    shift
    local err
    err=$(mktemp)
    if ! "$@" >/dev/null 2>"$err"; then # warm-up: file in the page cache
        _bench_failed "$label" "$err" "$@"
        rm -f "$err"
        return 0
    fi
    local times=() i t0 t1
    for ((i = 0; i < BENCH_RUNS; i++)); do
        t0=$EPOCHREALTIME
        if ! "$@" >/dev/null 2>"$err"; then
            _bench_failed "$label" "$err" "$@"
            rm -f "$err"
            return 0
        fi
        t1=$EPOCHREALTIME
        times+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }')")
    done
    rm -f "$err"
    local stats
    stats=$(printf '%s\n' "${times[@]}" | sort -g | awk '
        { v[NR] = $1 }
        END {
            m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            printf "%.3f %.3f %.3f %d", m, v[1], v[NR], NR
        }')
    local median min max n
    read -r median min max n <<<"$stats"
    BENCH_VALUE[$label]=$median
    _bench_row "$label" "$median" s "(min $min, max $max, n=$n)"
}

bench_ratio() {
    local label=$1 num=${BENCH_VALUE[$2]:-} den=${BENCH_VALUE[$3]:-}
    if [[ -z $num || -z $den ]] || awk -v d="$den" 'BEGIN { exit !(d == 0) }'; then
        BENCH_VALUE[$label]=""
        _bench_row "$label" n/a "" "(needs \"$2\" and \"$3\")"
        return 0
    fi
    local ratio
    ratio=$(awk -v n="$num" -v d="$den" 'BEGIN { printf "%.2f", n / d }')
    BENCH_VALUE[$label]=$ratio
    _bench_row "$label" "$ratio" x "($num s / $den s)"
}

bench_peak_mb() {
    local label=$1
    shift
    local report err
    report=$(mktemp)
    err=$(mktemp)
    if ! /usr/bin/time -v -o "$report" "$@" >/dev/null 2>"$err"; then
        _bench_failed "$label" "$err" "$@"
        rm -f "$report" "$err"
        return 0
    fi
    local kb
    kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$report")
    rm -f "$report" "$err"
    local mb
    mb=$(awk -v k="$kb" 'BEGIN { printf "%.1f", k / 1024 }')
    BENCH_VALUE[$label]=$mb
    _bench_row "$label" "$mb" MB "(peak resident set)"
}

bench_record() {
    BENCH_VALUE[$1]=$2
    _bench_row "$1" "$2" "$3" "${4:-}"
}

bench_need() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    ((${#missing[@]} == 0)) && return 0
    local sudo=""
    [[ $(id -u) -eq 0 ]] || sudo=sudo
    echo "bench: installing ${missing[*]}" >&2
    $sudo apt-get update -q >&2 && DEBIAN_FRONTEND=noninteractive \
        $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
}

# The figures of the timed runs of drovanta-session-bench: "$_BENCH_SESSION.N".
_BENCH_SESSION=""

_bench_median() { # the median of the numbers on standard input
    sort -g | awk '{ v[NR] = $1 } END {
        if (NR == 0) exit 1
        printf "%.6f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

bench_session() {
    local label=$1 err i
    shift
    _BENCH_SESSION=$(mktemp)
    err=$(mktemp)
    for ((i = 0; i <= BENCH_RUNS; i++)); do # run 0 is the warm-up
        if ! "$BIN/drovanta-session-bench" "$@" >"$_BENCH_SESSION.$i" 2>"$err"; then
            _bench_failed "$label" "$err" "$BIN/drovanta-session-bench" "$@"
            rm -f "$err"
            return 1
        fi
    done
    rm -f "$err"
}

bench_session_median() {
    local i
    for ((i = 1; i <= BENCH_RUNS; i++)); do
        awk -v k="$1" '$1 == k { print $2 }' "$_BENCH_SESSION.$i"
    done | _bench_median
}

bench_session_days() {
    local i
    for ((i = 1; i <= BENCH_RUNS; i++)); do
        awk '$1 == "day" { print $2 }' "$_BENCH_SESSION.$i" | _bench_median
        echo
    done | _bench_median
}

bench_session_first() {
    awk -v k="$1" '$1 == k { print $2 }' "$_BENCH_SESSION.1"
}

bench_session_done() {
    rm -f "$_BENCH_SESSION" "$_BENCH_SESSION".*
}

# A cache folder of the job's own as XDG_CACHE_HOME, in BENCH_CACHE, made
# under build/bench-data/ (NAME-cache.XXXXXX); bench_cache_done removes it and
# puts the caller's XDG_CACHE_HOME back.
bench_own_cache() { # NAME
    _bench_cache_before=${XDG_CACHE_HOME-}
    _bench_cache_was_set=${XDG_CACHE_HOME+set}
    BENCH_CACHE=$(mktemp -d "$BENCH_ROOT/build/bench-data/$1-cache.XXXXXX")
    export XDG_CACHE_HOME=$BENCH_CACHE
}

bench_cache_done() {
    rm -rf "$BENCH_CACHE"
    if [[ -n $_bench_cache_was_set ]]; then
        export XDG_CACHE_HOME=$_bench_cache_before
    else
        unset XDG_CACHE_HOME
    fi
    unset BENCH_CACHE _bench_cache_before _bench_cache_was_set
}

# The year files of the history jobs, written once each: YEAR.db in DIR,
# 5,000,000 fixes of the twelve months up to 31 December of YEAR.
bench_year_files() { # DIR YEAR...
    local dir=$1 year
    shift
    mkdir -p "$dir"
    for year in "$@"; do
        if [[ ! -f $dir/$year.db ]]; then
            echo "bench: writing $dir/$year.db (once)" >&2
            "$BIN/drovanta-tracks" demo "$dir/$year.db.part" --fixes 5000000 \
                --end "$year-12-31" >&2 && mv "$dir/$year.db.part" "$dir/$year.db"
        fi
    done
}

bench_same_csv() { # LABEL UNIT ARGS...
    local label=$1 unit=$2 plain kept
    shift 2
    plain=$(mktemp)
    kept=$(mktemp)
    "$BIN/drovanta-tracks" "$@" -o "$plain" --no-cache &&
        "$BIN/drovanta-tracks" "$@" -o "$kept"
    if cmp -s "$plain" "$kept"; then
        bench_record "$label" "$(($(wc -l <"$plain") - 1))" "$unit" "(byte for byte the same CSV)"
    else
        bench_record "$label" DIFFERS "" "($plain, $kept)"
    fi
    rm -f "$plain" "$kept"
}

#!/bin/sh
# Runs the whole test suite several times on a loaded machine: a busy loop on every processor
# this script may use, for as long as the runs last, and some of the runs pinned to a few
# processors, where the suite then shares each of them with a loop. Prints one line a run (how
# it ended, the tests that failed) and a summary; the whole output of each run is kept in a log.
#
# Usage: under_load.sh [-r RUNS] [-p PINNED] [-c CPUS] [-j JOBS] [-l LOGS] [BUILD_FOLDER]
#        under_load.sh [-r RUNS] [-p PINNED] [-c CPUS] [-l LOGS] -- COMMAND [ARGUMENT...]
#   -r RUNS     how many runs (6)
#   -p PINNED   how many of them run pinned with taskset -c CPUS, spread among the others (3)
#   -c CPUS     the processors of a pinned run, as taskset -c takes them (0,1)
#   -j JOBS     tests at once, for ctest (4, as the test presets run them)
#   -l LOGS     the folder of the runs' logs (BUILD_FOLDER/under_load, or a new temporary one)
#   BUILD_FOLDER  a configured and built test folder, whose ctest each run calls (build/test)
#   COMMAND     run instead of ctest, e.g. cmake --workflow --preset release; the tests that
#               failed are read from the "The following tests FAILED:" list that ctest prints
# The exit status is 0 when every run passed.
set -u

runs=6
pinned=3
cpus=0,1
jobs=4
logs=
usage() {
    sed -n '7,17p' "$0" >&2
    exit 2
}
while getopts r:p:c:j:l: option; do
    case $option in
    r) runs=$OPTARG ;;
    p) pinned=$OPTARG ;;
    c) cpus=$OPTARG ;;
    j) jobs=$OPTARG ;;
    l) logs=$OPTARG ;;
    *) usage ;;
    esac
done
shift $((OPTIND - 1))
case $runs$pinned$jobs in *[!0-9]*) usage ;; esac
[ "$pinned" -le "$runs" ] || usage

command_given=no
if [ "${1-}" = "--" ] || [ $# -gt 1 ]; then
    [ "${1-}" = "--" ] && shift
    [ $# -gt 0 ] || usage
    command_given=yes
    [ -n "$logs" ] || logs=$(mktemp -d "${TMPDIR:-/tmp}/under_load.XXXXXX") || exit 1
else
    build=${1:-build/test}
    [ -f "$build/CTestTestfile.cmake" ] || {
        echo "under_load: $build is no configured test folder" >&2
        exit 2
    }
    [ -n "$logs" ] || logs=$build/under_load
fi
mkdir -p "$logs" || exit 1
if [ "$pinned" -gt 0 ] && ! command -v taskset >/dev/null; then
    echo "under_load: pinned runs need taskset (util-linux)" >&2
    exit 2
fi

# The processors this script may run on, one a line: its affinity list ("0-3,8") expanded, or
# every online one where taskset is missing.
processors() {
    if command -v taskset >/dev/null; then
        taskset -c -p $$ | sed 's/.*: *//' | tr ',' '\n' | while IFS=- read -r first last; do
            seq "$first" "${last:-$first}"
        done
    else
        seq 0 $(($(getconf _NPROCESSORS_ONLN) - 1))
    fi
}

# Every process this script starts is remembered by its id and ended on every way out.
loops=
suite=
stop_all() {
    trap - EXIT INT TERM HUP
    # The suite runs as a process group of its own (setsid), so that its tests end with it.
    if [ -n "$suite" ]; then
        kill -TERM "-$suite" 2>/dev/null || kill -TERM "$suite" 2>/dev/null
    fi
    for loop in $loops; do kill "$loop" 2>/dev/null; done
    for loop in $loops; do wait "$loop" 2>/dev/null; done
}
trap stop_all EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

count=0
for processor in $(processors); do
    if command -v taskset >/dev/null; then
        taskset -c "$processor" sh -c 'while :; do :; done' </dev/null &
    else
        sh -c 'while :; do :; done' </dev/null &
    fi
    loops="$loops $!"
    count=$((count + 1))
done

# The tests that failed in a run's log, "name (how)" separated by commas.
failed_tests() {
    sed -n '/^The following tests FAILED:/,/^[^[:space:]]/s/^[[:space:]]*[0-9]* - //p' "$1" | paste -sd, - |
        sed 's/,/, /g'
}

# The suite runs in a process group of its own, and with every signal at its default: a
# shell starts an asynchronous command with SIGINT and SIGQUIT ignored, which the tests of the
# stops would inherit.
in_group=
command -v setsid >/dev/null && in_group=setsid
env --default-signal true 2>/dev/null && in_group="$in_group env --default-signal"
passed=0
all_failed=
run=1
while [ "$run" -le "$runs" ]; do
    # The pinned runs spread evenly among the others: run i is pinned when i * PINNED / RUNS
    # reaches a new whole number.
    if [ $((run * pinned / runs)) -gt $(((run - 1) * pinned / runs)) ]; then
        pin="taskset -c $cpus"
        where="pinned to $cpus"
    else
        pin=
        where="on every processor"
    fi
    log=$logs/run_$run.log
    started=$(date +%s)
    if [ "$command_given" = yes ]; then
        $in_group $pin "$@" >"$log" 2>&1 </dev/null &
    else
        $in_group $pin ctest --test-dir "$build" -j "$jobs" --output-on-failure >"$log" 2>&1 </dev/null &
    fi
    suite=$!
    wait "$suite"
    status=$?
    suite=
    seconds=$(($(date +%s) - started))
    summary=$(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1)
    if [ "$status" -eq 0 ]; then
        passed=$((passed + 1))
        echo "run $run/$runs, suite $where, $count busy loops: passed in ${seconds} s (${summary:-no ctest summary})"
    else
        failures=$(failed_tests "$log")
        all_failed="$all_failed${failures:+$failures, }"
        echo "run $run/$runs, suite $where, $count busy loops: FAILED (status $status) in ${seconds} s:" \
            "${failures:-no failed test listed, see the log}"
    fi
    run=$((run + 1))
done

echo "under load: $passed of $runs runs passed; logs in $logs"
if [ -n "$all_failed" ]; then
    echo "failed tests, with the number of runs each failed in:"
    printf '%s' "$all_failed" | sed 's/, /\n/g' | sed 's/ (.*//' | sort | uniq -c | sort -rn
fi
[ "$passed" -eq "$runs" ]

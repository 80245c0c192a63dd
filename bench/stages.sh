#!/bin/sh
# The three retiming requests per design, in don't-care mode at half the
# period the placed design analyses at: early retiming of the placed
# design, a post-fit retime after routing it, a post-fit retime of the
# routed import alone, and retiming for the router of the routed import.
# One markdown table row per design and request: fmax before and after,
# the summary's register line, wall-clock seconds.
#
#   bench/stages.sh [BLIF...]     (default examples/iscas89/*.blif)
#   RTM_HOST=path/to/rtm-host    (default build/bin/rtm-host)
#   RTM_THREADS=N                (default all cores)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
rtm_host=${RTM_HOST:-$root/build/bin/rtm-host}
host() { "$rtm_host" ${RTM_THREADS:+--threads "$RTM_THREADS"} "$@"; }
ini=$root/examples/power_up_dont_care.ini
[ $# -gt 0 ] || set -- "$root"/examples/iscas89/*.blif
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
# fmax of the first line of $1 that starts with $2.
fmax() { grep "^$2" "$1" | head -1 | sed 's/.*fmax \([0-9.]*\) MHz.*/\1/'; }
registers() { grep '^summary: registers: ' "$1" | sed 's/^summary: registers: //; s/, [0-9]* in routing.*//'; }
row() { # design request output seconds
    printf '| %s | %s | %s | %s | %s | %.1f |\n' "$1" "$2" "$(fmax "$3" 'before: ')" "$(fmax "$3" 'after: ')" \
        "$(registers "$3")" "$4"
}
timed() { # output command...
    out=$1
    shift
    t0=$(now)
    "$@" >"$out" 2>"$out.err" || { echo "failed: $*" >&2; cat "$out.err" >&2; exit 1; }
    t1=$(now)
    echo "$t1 - $t0" | bc
}

echo '| design | request | fmax before (MHz) | fmax after (MHz) | registers | time (s) |'
echo '|---|---|---|---|---|---|'
for blif in "$@"; do
    name=$(basename "$blif" .blif)
    d=$work/$name
    mkdir -p "$d"
    host -q import "$blif" --stage placed -o "$d/p.design.json" 2>/dev/null
    host -q import "$blif" -o "$d/r.design.json" 2>/dev/null
    # Every clock at half the period of its fmax.
    clocks=$(host analyze "$d/p.design.json" 2>/dev/null |
        sed -n 's/^clock \([^:]*\): fmax \([0-9.]*\) MHz.*/\1 \2/p' |
        while read -r c f; do echo "--clock $c=$(echo "1000000 / $f / 2" | bc)ps"; done)
    # shellcheck disable=SC2086
    s=$(timed "$d/early.txt" host --ini "$ini" retime "$d/p.design.json" --early $clocks --db "$d/db" \
        --out "$d/e.design.json")
    row "$name" early "$d/early.txt" "$s"
    host -q route "$d/e.design.json" -o "$d/er.design.json"
    # shellcheck disable=SC2086
    s=$(timed "$d/after_early.txt" host --ini "$ini" retime "$d/er.design.json" $clocks --db "$d/db")
    row "$name" "post-fit after early" "$d/after_early.txt" "$s"
    # shellcheck disable=SC2086
    s=$(timed "$d/post.txt" host --ini "$ini" retime "$d/r.design.json" $clocks --db "$d/db")
    row "$name" "post-fit alone" "$d/post.txt" "$s"
    # shellcheck disable=SC2086
    s=$(timed "$d/router.txt" host --ini "$ini" retime "$d/r.design.json" --router $clocks --db "$d/db")
    row "$name" router "$d/router.txt" "$s"
done

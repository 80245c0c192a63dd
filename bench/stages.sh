#!/bin/sh
# The three retiming requests per design, in don't-care mode at half the
# period the placed design analyses at: early retiming of the placed
# design, a post-fit retime after routing it, a post-fit retime of the
# routed import alone, and retiming for the router of the routed import.
# One markdown table row per design and request: fmax before and after,
# the summary's register line, whether the written design analyses as the
# request's after: lines say, whether one thread writes the same file
# (with RTM_COMPARE_THREADS=1), wall-clock seconds. A request that fails
# gets its exit status in place of the figures; the script goes on.
#
#   bench/stages.sh [BLIF...]     (default examples/iscas89/*.blif)
#   RTM_HOST=path/to/rtm-host    (default build/bin/rtm-host)
#   RTM_THREADS=N                (default all cores)
#   RTM_COMPARE_THREADS=1        (default off: rerun each request with one thread)
#   RTM_KEEP=DIR                 (default: a temporary directory, removed) keep
#                                the designs and outputs in DIR/NAME/
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
rtm_host=${RTM_HOST:-$root/build/bin/rtm-host}
host() { "$rtm_host" ${RTM_THREADS:+--threads "$RTM_THREADS"} "$@"; }
ini=$root/examples/power_up_dont_care.ini
[ $# -gt 0 ] || set -- "$root"/examples/iscas89/*.blif
if [ -n "${RTM_KEEP:-}" ]; then
    work=$RTM_KEEP
    mkdir -p "$work"
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi

now() { date +%s.%N; }
# fmax of the first line of $1 that starts with $2.
fmax() { grep "^$2" "$1" | head -1 | sed 's/.*fmax \([0-9.]*\) MHz.*/\1/'; }
registers() { grep '^summary: registers: ' "$1" | sed 's/^summary: registers: //; s/, [0-9]* in routing.*//'; }
# Whether design $1 analyses as the after: lines of output $2 say.
as_after() {
    # shellcheck disable=SC2086
    host analyze "$1" $clocks 2>/dev/null | grep '^clock ' >"$1.clocks" || true
    sed -n 's/^after: \(clock .*\)/\1/p' "$2" >"$1.after"
    if [ -s "$1.after" ] && cmp -s "$1.clocks" "$1.after"; then echo yes; else echo NO; fi
}
# design request output seconds written-check thread-check
row() {
    printf '| %s | %s | %s | %s | %s | %s | %s | %.1f |\n' "$1" "$2" "$(fmax "$3" 'before: ')" "$(fmax "$3" 'after: ')" \
        "$(registers "$3")" "$5" "$6" "$4"
}
# request: output design-out command... ; sets s (seconds) and rc (exit status)
timed() {
    out=$1
    shift
    t0=$(now)
    rc=0
    "$@" >"$out" 2>"$out.err" || rc=$?
    t1=$(now)
    s=$(echo "$t1 - $t0" | bc)
}
# One request on input $3 written to $4: its row.
request() { # name label input out extra-args...
    name=$1 label=$2 input=$3 written=$4
    shift 4
    # shellcheck disable=SC2086
    timed "$written.txt" host --ini "$ini" retime "$input" "$@" $clocks --db "$d/db" --out "$written"
    if [ "$rc" -ne 0 ]; then
        printf '| %s | %s | exit %s | | | | | %.1f |\n' "$name" "$label" "$rc" "$s"
        return
    fi
    same=-
    if [ "${RTM_COMPARE_THREADS:-0}" = 1 ]; then
        # shellcheck disable=SC2086
        "$rtm_host" --threads 1 --ini "$ini" retime "$input" "$@" $clocks --db "$d/db" --out "$written.1.design.json" \
            >/dev/null 2>&1 && cmp -s "$written" "$written.1.design.json" && same=yes || same=NO
    fi
    row "$name" "$label" "$written.txt" "$s" "$(as_after "$written" "$written.txt")" "$same"
}

echo '| design | request | fmax before (MHz) | fmax after (MHz) | registers | written = after | 1 thread same | time (s) |'
echo '|---|---|---|---|---|---|---|---|'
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
    request "$name" early "$d/p.design.json" "$d/e.design.json" --early
    if [ -f "$d/e.design.json" ]; then
        host -q route "$d/e.design.json" -o "$d/er.design.json"
        request "$name" "post-fit after early" "$d/er.design.json" "$d/f.design.json"
    fi
    request "$name" "post-fit alone" "$d/r.design.json" "$d/g.design.json"
    request "$name" router "$d/r.design.json" "$d/k.design.json" --router
done

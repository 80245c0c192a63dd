#!/bin/sh
# The post-fit retime against synthesis-time retiming with ABC (`retime -M 4`,
# `5` and `6` on the mapped BLIF, the mapping kept), each result placed and
# routed by the stand-in and analysed. The retime runs in don't-care mode with
# the clock at half its analysed period; single-clock designs only. One
# markdown row per design: fmax of the design as placed, of ABC's best mode
# and of the retime, and retime / ABC; then the geometric mean over the
# designs ABC could retime and the count of designs each is ahead on
# (by more than 0.5%).
#
#   bench/retime_vs_abc.sh DESIGN.blif...
#   RTM_HOST=path/to/rtm-host        (default build/bin/rtm-host)
#   ABC=path/to/abc                  (default berkeley-abc, else abc, on PATH)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
rtm_host=${RTM_HOST:-$root/build/bin/rtm-host}
abc=${ABC:-$(command -v berkeley-abc || command -v abc || true)}
[ -n "$abc" ] || { echo "retime_vs_abc.sh: no ABC found (set ABC=path/to/abc)" >&2; exit 2; }
ini=$root/examples/power_up_dont_care.ini
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The fmax of the first clock of a design file ("" when it has not one clock).
fmax() {
    "$rtm_host" analyze "$1" 2>/dev/null | sed -n 's/^clock [^:]*: fmax \([0-9.]*\) MHz.*/\1/p' >"$work/f"
    [ "$(wc -l <"$work/f")" -eq 1 ] && cat "$work/f" || true
}

echo '| design | as placed (MHz) | ABC best (MHz) | retime (MHz) | retime / ABC |'
echo '|---|---|---|---|---|'
: >"$work/ratios"
for design in "$@"; do
    name=$(basename "$design" .blif)
    "$rtm_host" import "$design" -o "$work/x.design.json" >/dev/null 2>&1 || { echo "| $name | import failed | | | |"; continue; }
    base=$(fmax "$work/x.design.json")
    [ -n "$base" ] || { echo "| $name | not one clock | | | |"; continue; }
    clock=$("$rtm_host" analyze "$work/x.design.json" 2>/dev/null | sed -n 's/^clock \([^:]*\):.*/\1/p')
    period=$(echo "1000000 / $base / 2" | bc)
    rm -rf "$work/db"
    "$rtm_host" --ini "$ini" retime "$work/x.design.json" --clock "$clock=${period}ps" --db "$work/db" >"$work/r" 2>&1 ||
        { echo "| $name | $base | | retime failed | |"; continue; }
    ours=$(sed -n 's/^after: clock [^:]*: fmax \([0-9.]*\) MHz.*/\1/p' "$work/r" | head -1)
    best=
    for mode in 4 5 6; do
        rm -f "$work/abc.blif"
        "$abc" -c "read_blif $design; retime -M $mode; write_blif $work/abc.blif" >/dev/null 2>&1 || continue
        [ -s "$work/abc.blif" ] || continue
        "$rtm_host" import "$work/abc.blif" -o "$work/abc.design.json" >/dev/null 2>&1 || continue
        f=$(fmax "$work/abc.design.json")
        [ -n "$f" ] || continue
        if [ -z "$best" ] || [ "$(echo "$f > $best" | bc)" -eq 1 ]; then best=$f; fi
    done
    if [ -z "$best" ]; then
        echo "| $name | $base | ABC failed | $ours | |"
        continue
    fi
    ratio=$(echo "scale=6; $ours / $best" | bc)
    echo "$ratio" >>"$work/ratios"
    printf '| %s | %s | %s | %s | %.3f |\n' "$name" "$base" "$best" "$ours" "$ratio"
done
awk '{ s += log($1); n++; a += ($1 > 1.005); b += ($1 < 0.995) }
     END { if (n) printf "\nretime / ABC, geometric mean over %d designs: %.3f; retime ahead on %d, ABC ahead on %d\n", n, exp(s / n), a, b }' \
    "$work/ratios"

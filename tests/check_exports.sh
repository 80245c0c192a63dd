#!/usr/bin/env bash
# The engine library exports exactly the functions marked RTM_EXPORT.
# Usage: check_exports.sh LIBRARY SOURCE_DIR
set -euo pipefail
lib=$1
src=$2
expected=$(grep -rhE --include='*.h' 'RTM_EXPORT' "$src/rtm" | grep -v '#define' |
  grep -oE 'RTM_EXPORT[^(]*\(' |
  sed -E 's/\($//; s/.*[ *&]([A-Za-z_][A-Za-z0-9_]*)$/\1/' | sort -u)
actual=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TW]$/ { print $3 }' |
  c++filt | sed -E 's/\(.*//' | sort -u)
if [ "$expected" != "$actual" ]; then
  echo "exports of $lib differ from the RTM_EXPORT declarations:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
echo "$(echo "$actual" | wc -l) exports as declared"

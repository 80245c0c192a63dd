#!/usr/bin/env bash
# Sets up the dependencies, builds the project and runs every test: first the
# plain build (the engine, rtm-host and the benchmarks, built but not run; the
# Tcl-level tests), then the C++ tests under AddressSanitizer +
# UndefinedBehaviorSanitizer, then the thread-safety stress tests under
# ThreadSanitizer. The C++ tests run once, instrumented: their build costs more
# than all the test runs together.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)

"$root/scripts/setup.sh"

echo "== plain build"
cmake -S "$root" -B "$root/build" -G Ninja -DRTM_BUILD_BENCH=ON -DRTM_BUILD_CPP_TESTS=OFF >/dev/null
cmake --build "$root/build" -j "$jobs"
ctest --test-dir "$root/build" -j "$jobs" --output-on-failure --timeout 600 --no-tests=error

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$root/build-asan" -G Ninja -DRTM_SANITIZE=address -DRTM_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build-asan" -j "$jobs"
# An uninstrumented tclsh cannot load an ASan-built library: Tcl-level tests
# run in the plain build only.
# LeakSanitizer's exit check itself crashes now and then on a process's
# dynamic thread-local storage ("Tracer caught signal 11", "LeakSanitizer has
# encountered a fatal error"): when that is the only way tests failed, they
# run once more; any other failure fails the run.
asan_log=$(mktemp)
trap 'rm -f "$asan_log"' EXIT
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1
if ! ctest --test-dir "$root/build-asan" -j "$jobs" --output-on-failure --timeout 900 -L cpp --no-tests=error |
  tee "$asan_log"; then
  failed=$(grep -E '^[[:space:]]+[0-9]+ - ' "$asan_log" | grep -vc '(Skipped)$' || true)
  tracer=$(grep -c '^==[0-9]*==LeakSanitizer has encountered a fatal error' "$asan_log" || true)
  if [ "$failed" -eq 0 ] || [ "$tracer" -lt "$failed" ] || grep -q 'ERROR: \(Address\|Leak\)Sanitizer\|runtime error:' "$asan_log"; then
    exit 1
  fi
  echo "== $failed test(s) failed only in LeakSanitizer's exit check: once more"
  ctest --test-dir "$root/build-asan" --output-on-failure --timeout 900 --rerun-failed
fi
unset ASAN_OPTIONS UBSAN_OPTIONS

echo "== ThreadSanitizer (stress tests)"
cmake -S "$root" -B "$root/build-tsan" -G Ninja -DRTM_SANITIZE=thread -DRTM_BUILD_BENCH=OFF >/dev/null
stress_targets=()
while IFS= read -r f; do
  stress_targets+=("$(basename "$f" .cpp)")
done < <(find "$root/tests" -name 'test_*_stress.cpp' | sort)
if [ ${#stress_targets[@]} -gt 0 ]; then
  cmake --build "$root/build-tsan" -j "$jobs" --target "${stress_targets[@]}"
  TSAN_OPTIONS="halt_on_error=1 suppressions=$root/scripts/tsan.supp" \
    ctest --test-dir "$root/build-tsan" -j "$jobs" --output-on-failure --timeout 900 -L stress --no-tests=error
fi

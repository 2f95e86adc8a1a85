#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ (clang, libFuzzer) and runs each for a bounded time over its committed
# corpus (fuzz/corpus/<target>/). New corpus entries and crash inputs go to a scratch folder, never into the
# repository; a crash fails the run and names the input that caused it.
# Usage: fuzz.sh [--brief] [target...]
#   --brief        what `make test` runs: the corpus, then FUZZ_SECONDS (default 10) of mutation per target
#   FUZZ_SECONDS   mutation time per target (default 60)
#   FUZZ_WORK      scratch folder (default: a new folder under /tmp, removed after a clean --brief run)
# Replay one input: build/fuzz/fuzz_<target> <file>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
brief=0
if [ "${1:-}" = --brief ]; then brief=1; shift; fi
seconds=${FUZZ_SECONDS:-$([ $brief = 1 ] && echo 10 || echo 60)}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(http_request json_input import_json time_parse event_blocks)

build="$root/build/fuzz"
cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
# ninja prints compile and link errors on stdout: keep them when the build fails
cmake --build "$build" -j2 >"$build/build.log" 2>&1 || { tail -40 "$build/build.log" >&2; exit 1; }

work=${FUZZ_WORK:-$(mktemp -d /tmp/orvella-fuzz.XXXXXX)}
mkdir -p "$work"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

failed=()
for t in "${targets[@]}"; do
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$work/$t-")
  case $t in
    http_request) args+=(-dict="$root/fuzz/http.dict" -max_len=20000) ;;  # room to pass the 16 KiB header limit
    json_input|import_json) args+=(-dict="$root/fuzz/json.dict" -max_len=8192) ;;
    time_parse) args+=(-dict="$root/fuzz/time.dict" -max_len=256) ;;
  esac
  mkdir -p "$work/$t"
  log="$work/$t.log"
  # The first folder takes the new entries; the committed corpus is only read.
  if "$build/fuzz_$t" "${args[@]}" "$work/$t" "$root/fuzz/corpus/$t" >"$log" 2>&1; then
    runs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 || true)
    echo "fuzz $t: ok (${runs:-?} runs in ${seconds} s, $cov)"
  else
    echo "fuzz $t: FAILED, log $log"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|broken:|.*runtime error:|artifact_prefix|Test unit written)' "$log" | head -20 || true
    failed+=("$t")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzzing found failures in: ${failed[*]} (inputs and logs in $work)"
  exit 1
fi
if [ $brief = 1 ] && [ -z "${FUZZ_WORK:-}" ]; then rm -rf "$work"; else echo "New corpus entries and logs: $work"; fi

#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer, the libraries instrumented for coverage too),
# replays every seed corpus and regression input through them, then runs each
# target for a bounded time.
#
#   tools/fuzz.sh [SECONDS [TARGET...]]
#
# SECONDS is each target's run time (default 60; 0 only replays). TARGET
# names pick targets (default: all). Each run grows a scratch copy of the
# seed corpus, so the committed one stays small; findings are saved under
# BUILD/fuzz-findings/ and end the script with status 1.
# ZXCONV_FUZZ_BUILD_DIR picks the build folder (default build-fuzz);
# ZXCONV_FUZZ_PARALLEL=1 runs the targets at the same time.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
need_packages cmake clang libclang-rt-14-dev ninja-build libgtest-dev libedit-dev

seconds=${1:-60}
[ $# -gt 0 ] && shift
all_targets=(hobeta_header snapshot snapshot_path qtz_convert tape_walk disk_image scl_read
  trd_read tzx_walk tzx_split)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")
build=${ZXCONV_FUZZ_BUILD_DIR:-build-fuzz}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZXCONV_WERROR=ON \
  -DCMAKE_CXX_COMPILER=clang++ -DZXCONV_FUZZ=ON -DZXCONV_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$build" --target "${targets[@]/%/_fuzz}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
findings="$build/fuzz-findings"
logs="$build/fuzz-logs"
mkdir -p "$findings" "$logs"

# The directories of saved inputs of a target that exist.
inputs_of() {
  local dir
  for dir in "fuzz/corpus/$1" "tests/regression/$1"; do
    [ -d "$dir" ] && printf '%s\n' "$dir"
  done
  return 0
}

replay() {
  local target=$1 dirs
  mapfile -t dirs < <(inputs_of "$target")
  [ ${#dirs[@]} -gt 0 ] || return 0
  echo "== replay $target"
  "$build/fuzz/${target}_fuzz" -runs=0 "${dirs[@]}" >"$logs/$target.replay.log" 2>&1 || {
    tail -n 40 "$logs/$target.replay.log" >&2
    return 1
  }
}

run() {
  local target=$1 dirs scratch status=0
  mapfile -t dirs < <(inputs_of "$target")
  scratch=$(mktemp -d)
  # New inputs land in the first directory: the scratch one.
  "$build/fuzz/${target}_fuzz" "$scratch" "${dirs[@]}" -max_total_time="$seconds" \
    -max_len=8192 -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$findings/$target-" >"$logs/$target.log" 2>&1 || status=$?
  local found
  found=$(find "$scratch" -type f | wc -l)
  rm -rf "$scratch"
  if [ $status -ne 0 ]; then
    echo "== $target: FINDING (status $status), see $logs/$target.log and $findings/" >&2
    tail -n 40 "$logs/$target.log" >&2
    return 1
  fi
  local stats
  stats=$(grep -E '^stat::(number_of_executed_units|peak_rss_mb|new_units_added)' "$logs/$target.log" |
    sed 's/^stat:://' | tr '\n' ' ')
  local last
  last=$(grep -E '^#[0-9]+' "$logs/$target.log" | tail -n 1 || true)
  echo "== $target: ${seconds}s, $stats, scratch corpus $found inputs; last: $last"
}

status=0
for target in "${targets[@]}"; do
  replay "$target" || status=1
done
[ $status -eq 0 ] || exit 1
[ "$seconds" -gt 0 ] || exit 0

if [ "${ZXCONV_FUZZ_PARALLEL:-0}" = 1 ]; then
  pids=()
  for target in "${targets[@]}"; do
    run "$target" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
else
  for target in "${targets[@]}"; do run "$target" || status=1; done
fi
exit $status

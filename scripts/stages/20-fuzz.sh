#!/usr/bin/env bash
# Fuzzes the value helpers, the file naming and the picture reader with libFuzzer: builds fuzz/
# with clang (ASan and UBSan on), runs every input in fuzz/regressions/<target>/
# once, then fuzzes every target at the same time for FUZZ_SECONDS seconds
# each (default 20), starting from fuzz/seeds/<target>/ and the regressions.
#
# A crash, a failed property, a time-out or running out of memory fails the
# stage; the input is copied into fuzz/regressions/<target>/, to be committed
# with the fix so that it is run first from then on.
#
# Longer runs: FUZZ_SECONDS=600 bash scripts/stages/20-fuzz.sh
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${FUZZ_SECONDS:-20}
build=build/fuzz
targets=(parse_typed_number money fmt date_to_display date_to_storage parse_whole_number safe_name
  image)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

CXX=clang++ cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -- -j"${FAKTURI_JOBS:-$(nproc)}"

# The dictionary of a target, when it has one.
dictionary() {
  case $1 in
    parse_typed_number | money | fmt) echo "-dict=fuzz/dictionaries/decimal.dict" ;;
    date_to_display | date_to_storage) echo "-dict=fuzz/dictionaries/dates.dict" ;;
    parse_whole_number) echo "-dict=fuzz/dictionaries/whole_number.dict" ;;
    safe_name) echo "-dict=fuzz/dictionaries/safe_name.dict" ;;
  esac
}

# The longest input of a target: pictures need room for their headers.
max_len() {
  case $1 in
    image) echo 8192 ;;
    *) echo 256 ;;
  esac
}

# Keeps the inputs that failed, under the target's regressions.
keep_failures() {
  local target=$1 input
  mkdir -p "fuzz/regressions/$target"
  for input in "$work/$target"-crash-* "$work/$target"-timeout-* "$work/$target"-oom-* \
    "$work/$target"-leak-*; do
    [[ -e $input ]] || continue
    cp "$input" "fuzz/regressions/$target/${input##*/$target-}"
    echo "20-fuzz: kept fuzz/regressions/$target/${input##*/$target-}; commit it with the fix" >&2
  done
}

failed=()
for target in "${targets[@]}"; do
  mkdir -p "$work/corpus/$target"
  regressions=fuzz/regressions/$target
  if compgen -G "$regressions/*" >/dev/null; then
    if ! "$build/fuzz_$target" -runs=0 "$regressions" >"$work/$target.regressions.log" 2>&1; then
      echo "20-fuzz: $target fails a regression input:" >&2
      tail -n 40 "$work/$target.regressions.log" >&2
      failed+=("$target")
    fi
  fi
done

pids=()
for target in "${targets[@]}"; do
  seeds=()
  for folder in "fuzz/seeds/$target" "fuzz/regressions/$target"; do
    [[ -d $folder ]] && seeds+=("$folder")
  done
  # shellcheck disable=SC2046
  "$build/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="$(max_len "$target")" -print_final_stats=1 -artifact_prefix="$work/$target-" $(dictionary "$target") \
    "$work/corpus/$target" "${seeds[@]}" >"$work/$target.log" 2>&1 &
  pids+=($!)
done

for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$target.log" | grep -o '[0-9]*$' || true)
    echo "20-fuzz: $target: ${runs:-?} inputs in ${seconds}s, no failure"
  else
    echo "20-fuzz: $target FAILED:" >&2
    grep -v '^#' "$work/$target.log" | tail -n 60 >&2
    keep_failures "$target"
    failed+=("$target")
  fi
done

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "20-fuzz: failures in ${failed[*]}" >&2
  exit 1
fi

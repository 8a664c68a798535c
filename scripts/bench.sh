#!/usr/bin/env bash
# The benchmarks (make bench): makes the sample databases of 0, 1 000, 10 000
# and 100 000 invoices once (cached in build/bench-data), runs every benchmark
# with repetitions, compares adding an item with Python's decimal module and
# the invoice PDF with ReportLab drawing the same page, measures the peak
# memory of a batch of 1 000 PDFs, and prints the medians against the targets.
#
#   FAKTURI_BUILD_DIR   the build to take the binaries from (build/dev)
#   FAKTURI_BENCH_DATA  the folder of the sample databases (build/bench-data)
#   BENCH_REPETITIONS   repetitions of every benchmark (10)
#   BENCH_FILTER        a --benchmark_filter regex to run only some
#   FAKTURI_CAIRO_BUILD a build of the program as it was before its own PDF
#                       writer, on cairo (its bench folder with reports_bench
#                       and pdf_batch_memory): its batch is then measured in
#                       this run, alternating with ours, and compared with
#                       instead of the figures recorded for it
set -euo pipefail
cd "$(dirname "$0")/.."

build=${FAKTURI_BUILD_DIR:-build/dev}
data=${FAKTURI_BENCH_DATA:-build/bench-data}
repetitions=${BENCH_REPETITIONS:-10}
filter=${BENCH_FILTER:-.}
bin=$build/bench
results=$build/bench-results

if [[ ! -x $bin/make_db || ! -x $bin/window_bench || ! -x $bin/completion_bench ||
  ! -x $bin/reports_bench || ! -x $bin/receivables_bench || ! -x $bin/server_bench ]]; then
  echo "bench.sh: no benchmarks in $bin (they need libbenchmark-dev and the tests)" >&2
  exit 1
fi

mkdir -p "$data" "$results"
data=$(cd "$data" && pwd)
export FAKTURI_BENCH_DATA=$data
export QT_QPA_PLATFORM=offscreen
runtime=$(mktemp -d "${TMPDIR:-/tmp}/fakturi-bench-runtime-XXXXXX")
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR=$runtime

# The databases are made again when the generator has changed.
stamp=$(cat bench/sample_data.h bench/sample_data.cpp bench/make_db.cpp | sha256sum | cut -c1-16)
if [[ "$(cat "$data/generator" 2>/dev/null)" != "$stamp" ]]; then
  rm -f "$data"/fakturi-*.db
  echo "$stamp" >"$data/generator"
fi
# Made on a memory file system where there is one: the program commits every
# invoice on its own, and a synced commit per invoice would dominate.
scratch=$data
[[ -d /dev/shm && -w /dev/shm ]] && scratch=/dev/shm
for n in 0 1000 10000 100000; do
  file=$data/fakturi-$n.db
  [[ -f $file ]] && continue
  tmp=$(mktemp -d "$scratch/fakturi-bench-XXXXXX")
  if "$bin/make_db" "$n" "$tmp/fakturi.db"; then
    mv "$tmp/fakturi.db" "$file"
  fi
  rm -rf "$tmp"
  [[ -f $file ]] || exit 1
done

run() {
  local name=$1
  shift
  echo "== $name"
  "$bin/$name" --benchmark_filter="$filter" --benchmark_repetitions="$repetitions" \
    --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/$name.json" --benchmark_out_format=json "$@"
}

rm -f "$results"/*.json
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
run amounts_bench
# Interleaved, so that the store and its floor see the same state of the machine.
run database_bench --benchmark_enable_random_interleaving=true
run payments_bench --benchmark_enable_random_interleaving=true
run pdf_bench
echo "== reportlab_invoice.py"
for n in 20 300; do
  "$bin/pdf_bench" --dump "$n" "$results/invoice-$n.json" "$runtime/reportlab-$n.pdf"
  /usr/bin/python3 bench/reportlab_invoice.py "$results/invoice-$n.json" \
    --repetitions "$repetitions" --json "$results/reportlab-$n.json"
done
cairo=${FAKTURI_CAIRO_BUILD:+$FAKTURI_CAIRO_BUILD/bench}
if [[ -n $cairo && ! -x $cairo/pdf_batch_memory ]]; then
  echo "bench.sh: no pdf_batch_memory in $cairo" >&2
  exit 1
fi
echo "== pdf_batch_memory"
# Its peak varies from run to run by some megabytes: three rounds, and the
# cairo writer's between ours where it runs too.
for round in 1 2 3; do
  "$bin/pdf_batch_memory" "$data/fakturi-100000.db" 1000 "$results/pdf_batch_memory-$round.json"
  if [[ -n $cairo ]]; then
    echo -n "the cairo writer: "
    "$cairo/pdf_batch_memory" "$data/fakturi-100000.db" 1000 \
      "$results/cairo-pdf_batch_memory-$round.json"
  fi
done
run reports_bench
if [[ -n $cairo ]]; then
  # The batch on every core, right after ours.
  echo "== the cairo writer's BM_PdfBatch"
  "$cairo/reports_bench" --benchmark_filter='BM_PdfBatch/threads:0' \
    --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/cairo-reports-1.json" --benchmark_out_format=json
fi
run receivables_bench
run window_bench
run completion_bench
# The server store, on a PostgreSQL server of its own over loopback with its
# commits synced to disk as a real server's are; test-cluster.sh run stops
# and deletes it afterwards.
echo "== server_bench"
FAKTURI_TEST_FSYNC=on bash scripts/server/test-cluster.sh run "$bin/server_bench" \
  --benchmark_filter="$filter" --benchmark_repetitions="$repetitions" \
  --benchmark_report_aggregates_only=true \
  --benchmark_out="$results/server_bench.json" --benchmark_out_format=json

echo "== compare_decimal.py"
python3 bench/compare_decimal.py "$bin/amounts_bench" --repetitions "$repetitions" \
  --json "$results/compare_decimal.json"

echo
echo "== Summary: medians of $repetitions repetitions on $(nproc) CPUs;" \
  "load average $load_before before, $(cut -d' ' -f1-3 /proc/loadavg) after"
python3 bench/summary.py "$results"

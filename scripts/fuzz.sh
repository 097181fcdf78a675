#!/usr/bin/env bash
# Fuzzes the stream probe, the private frame parser and the stream parser stand-in with clang's
# libFuzzer (AddressSanitizer and UBSan), each for SECONDS (default 60), starting from the
# corpora in tests/fuzz/corpus. New inputs go to a scratch folder; an input that crashes a target
# is written into its corpus folder (crash-*), where the test run replays it from then on.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
OUT=${FUZZ_BUILD_DIR:-build/fuzz}
mkdir -p "$OUT"
FLAGS=(-std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I.)
declare -A EXTRA=(
  [probe]="adapters/uniview/VideoProbe.cpp"
  [privframe]=""
  [lumbrix]="platform/lumbrix/Lumbrix.cpp -DLUMBRIX_BUILD"
)
status=0
for t in probe privframe lumbrix; do
  # shellcheck disable=SC2086
  clang++ "${FLAGS[@]}" tests/fuzz/fuzz_$t.cpp ${EXTRA[$t]} -o "$OUT/fuzz_$t"
  mkdir -p "$OUT/corpus_$t"
  if ! "$OUT/fuzz_$t" -max_total_time="$SECONDS_EACH" -artifact_prefix="tests/fuzz/corpus/$t/crash-" \
       "$OUT/corpus_$t" "tests/fuzz/corpus/$t"; then
    echo "fuzz_$t found a crash; the input is in tests/fuzz/corpus/$t" >&2
    status=1
  fi
done
exit $status

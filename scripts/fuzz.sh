#!/usr/bin/env bash
# Fuzzes every fuzz target of tests/fuzz (stream probe, private frame parser, stream parser
# stand-in, the round trip of the XML stores) with clang's libFuzzer under AddressSanitizer and
# UBSan, each for SECONDS (default 60), starting from its corpus in tests/fuzz/corpus. The targets
# come from the CMake project: a clang build with MIREO_FUZZ=ON in FUZZ_BUILD_DIR (default
# build-fuzz) builds fuzz_<name> from the same sources and libraries as the replay tests and lists
# them with their environment in tests/fuzz/fuzz_targets.txt. New inputs go to a scratch folder;
# an input that crashes a target is written into its corpus folder (crash-*), where the test run
# replays it from then on. FUZZ_JOBS sets the build's parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
DIR=${FUZZ_BUILD_DIR:-build-fuzz}
if [ ! -f "$DIR/CMakeCache.txt" ]; then
  GEN=()
  if command -v ninja >/dev/null 2>&1; then GEN=(-G Ninja); fi
  cmake -S . -B "$DIR" "${GEN[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Sanitize -DMIREO_FUZZ=ON
fi
cmake --build "$DIR" -j "${FUZZ_JOBS:-$(nproc)}" --target fuzz_all
LIST="$DIR/tests/fuzz/fuzz_targets.txt"
[ -s "$LIST" ] || { echo "no fuzz targets listed in $LIST" >&2; exit 1; }
status=0
while read -r t envs; do
  [ -n "$t" ] || continue
  mkdir -p "$DIR/tests/fuzz/corpus_$t"
  # shellcheck disable=SC2086
  if ! env $envs "$DIR/tests/fuzz/fuzz_$t" -max_total_time="$SECONDS_EACH" \
       -artifact_prefix="tests/fuzz/corpus/$t/crash-" "$DIR/tests/fuzz/corpus_$t" "tests/fuzz/corpus/$t" </dev/null; then
    echo "fuzz_$t found a crash; the input is in tests/fuzz/corpus/$t" >&2
    status=1
  fi
done < "$LIST"
exit $status

#!/usr/bin/env bash
# Fuzzes the stream probe, the private frame parser, the stream parser stand-in and the round
# trip of the XML stores with clang's libFuzzer (AddressSanitizer and UBSan), each for SECONDS
# (default 60), starting from the corpora in tests/fuzz/corpus. New inputs go to a scratch folder; an input that crashes a target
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
# The stores with what they use of the client, Qt and tinyxml2; the split store's meta-object
# comes from moc.
MOC=$(command -v moc || ls /usr/lib/qt5/bin/moc /usr/lib/x86_64-linux-gnu/qt5/bin/moc 2>/dev/null | head -1)
"$MOC" vistrel/XMLSplitInfo.h -o "$OUT/moc_XMLSplitInfo.cpp"
EXTRA[stores]="-Iclient -fPIC $(pkg-config --cflags Qt5Core Qt5Gui Qt5Widgets tinyxml2)
  client/store/StoreXmlFile.cpp client/store/XMLAlarmLink.cpp client/store/XMLDeviceInfo.cpp
  client/store/XMLDrivesInfo.cpp client/store/XMLMonitorScheme.cpp client/store/XMLUserList.cpp
  client/store/XmlBackUpManager.cpp client/store/XmlBackupPeriodTimeManager.cpp client/store/StoreText.cpp
  client/store/DeviceRecord.cpp client/core/IniFile.cpp client/core/InitLanguage.cpp platform/os/CrashDump.cpp
  vistrel/XMLSplitInfo.cpp vistrel/SplitConfig.cpp $OUT/moc_XMLSplitInfo.cpp
  $(pkg-config --libs Qt5Core Qt5Gui Qt5Widgets tinyxml2)"
status=0
for t in probe privframe lumbrix stores; do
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

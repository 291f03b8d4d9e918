#!/usr/bin/env bash
# Builds a libFuzzer target with clang and runs it for the given number of seconds.
# usage: run.sh SOURCE_DIR BUILD_DIR NAME SECONDS
set -euo pipefail
src=$1 out=$2/fuzz name=$3 seconds=$4
mkdir -p "$out/$name-corpus"
case $name in
  number_text) sources=("$src/settings/number_text.cpp") ;;
  reg_import) sources=("$src/tools/reg_file.cpp" "$src/tools/reg_data.cpp" "$src/tools/reg_keys.cpp"
                      "$src/tools/reg_text.cpp" "$src/tools/utf_codec.cpp" "$src/platform/registry.cpp"
                      "$src/platform/hive.cpp" "$src/platform/hive_listing.cpp" "$src/platform/hive_file.cpp" "$src/platform/hive_layout.cpp"
                      "$src/platform/hive_sql.cpp" "$src/platform/hive_stamp.cpp"
                      "$src/platform/lock_holders.cpp" "$src/platform/xdg_paths.cpp"
                      "$src/platform/autostart.cpp" "$src/platform/log.cpp") ;;
  *) echo "unknown fuzz target $name" >&2; exit 2 ;;
esac
bin=$out/$name-fuzz
stale=$([[ -x $bin ]] || echo yes)
for f in "$src/tests/fuzz/${name}_fuzz.cpp" "${sources[@]}" "${sources[@]/%.cpp/.h}"; do
  [[ $f -nt $bin ]] && stale=yes
done
if [[ -n $stale ]]; then
  clang++ -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -I"$src" \
    $(pkg-config --cflags Qt6Core) "$src/tests/fuzz/${name}_fuzz.cpp" "${sources[@]}" \
    $(pkg-config --libs Qt6Core sqlite3) -o "$bin"
fi
seeds=$src/tests/fuzz/seeds/$name
"$bin" -artifact_prefix="$out/" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 "$out/$name-corpus" \
  ${seeds:+$( [[ -d $seeds ]] && echo "$seeds")} 2>&1 | tail -n 12

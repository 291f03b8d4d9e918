#!/usr/bin/env bash
# Checks that built programs carry the distribution's hardening: position-independent,
# read-only relocations bound at start, the stack protector and (in optimised builds)
# the fortified C library calls.
# Usage: check-hardening.sh fortify|no-fortify PROGRAM...
set -euo pipefail
fortify=$1
shift
failed=0
for bin in "$@"; do
  fail() { echo "FAIL: $(basename "$bin"): $*" >&2; failed=1; }
  readelf -hW "$bin" | grep -q 'Type: *DYN' || fail "not position-independent"
  readelf -lW "$bin" | grep -q GNU_RELRO || fail "no read-only relocations (-z relro)"
  readelf -dW "$bin" | grep -qE 'BIND_NOW|FLAGS_1.* NOW' || fail "not bound at start (-z now)"
  symbols=$(readelf --dyn-syms -W "$bin")
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "no stack protector"
  if [[ $fortify == fortify ]]; then
    grep -qE '__[a-z0-9_]+_chk@' <<<"$(grep -v __stack_chk_fail <<<"$symbols")" ||
      fail "no fortified calls (-D_FORTIFY_SOURCE)"
  fi
done
exit $failed

#!/usr/bin/env bash
# The AArch64 section of `./dev bench`: instructions executed per byte on the target CPU,
# counted under qemu-aarch64 by our plugin, ours next to OpenSSL's arm64 libcrypto.
#
#   bench/insn_bench.sh PLUGIN PROGRAM
#
# PLUGIN is the host's libvemo_qemu_insn_count.so, PROGRAM the cross-built vemo_insn_bench.
# Each routine runs twice, over 64 KiB and over 0 bytes; the difference divided by 65,536
# is its count per byte, without loading, start-up and key setup. The counts are
# deterministic, so one run each is enough. They count instructions, not cycles: they do
# not see latency, pipelining or cache behaviour.
set -euo pipefail

plugin=$(realpath "$1")
program=$(realpath "$2")
bytes=65536
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# Instructions executed by one run of ROUTINE over BYTES.
count() {
  : > "$log"
  qemu-aarch64 -L / -plugin "$plugin" -d plugin -D "$log" "$program" "$1" "$2" > /dev/null
  sed -n 's/^insns: \([0-9]*\)$/\1/p' "$log"
}

per_byte() {
  local full empty
  full=$(count "$1" "$bytes")
  empty=$(count "$1" 0)
  awk -v f="$full" -v e="$empty" -v n="$bytes" 'BEGIN { printf "%.2f", (f - e) / n }'
}

qemu-aarch64 -L / "$program" --check

echo "AArch64 under qemu-aarch64: instructions executed per byte on 64 KiB (fewer is better)"
printf '  %-28s %9s %9s %9s\n' "" "ours" "OpenSSL" "ratio"
# Routine, target for ours/OpenSSL.
while read -r routine target; do
  ours=$(per_byte "Sm4/$routine/Ours")
  theirs=$(per_byte "Sm4/$routine/OpenSSL")
  awk -v r="SM4 $routine" -v a="$ours" -v b="$theirs" -v t="$target" \
    'BEGIN { printf "  %-28s %9.2f %9.2f %9.2f  (target <= %.2f)\n", r, a, b, a / b, t }'
done <<'EOF'
EcbEncrypt 0.4
EcbDecrypt 0.4
CbcEncrypt 0.9
CbcDecrypt 0.4
EOF
printf '  %-28s %9.2f %9s %9s  (target <= 20)\n' "TEA VemoCardEF8H9UJD" "$(per_byte Tea/Decrypt/VemoCardEF8H9UJD)" "" ""
printf '  %-28s %9.2f %9s %9s  (progress lines included)\n' "TEA VemoCardA6DJMK4U" "$(per_byte Tea/Encrypt/VemoCardA6DJMK4U)" "" ""

#!/usr/bin/env bash
# The counted section of `./dev bench`: instructions executed per byte, counted under
# qemu-user by our plugin, for every SM4 path of each CPU family next to OpenSSL's
# libcrypto for that CPU (Debian's arm64, amd64, armhf and i386 builds).
#
#   bench/insn_bench.sh PLUGIN AARCH64_PROGRAM X86_64_PROGRAM ARMHF_PROGRAM I686_PROGRAM
#
# PLUGIN is the host's libvemo_qemu_insn_count.so, the programs are vemo_insn_bench built
# for AArch64, x86-64, 32-bit ARM and 32-bit x86. qemu runs them with `-cpu max`, which
# offers the SM4 instructions on AArch64, AES and PMULL on 32-bit ARM, and AES-NI and AVX2
# on x86; each table has a column for every path the program offers there (--paths, the
# CPU's choice first; it names the others as skipped), and VEMO_SM4_PATH picks the path.
# Each routine runs over 64 KiB, over 16 bytes and over 0 bytes; the first difference
# divided by 65,536 is its count per byte, the second the count of one call on one block:
# what a short message costs, the call's fixed part included; both without loading,
# start-up and key setup. The counts are deterministic, so one run each is enough. They
# count instructions, not cycles: they do not see latency, pipelining or cache behaviour
# (the timed section does).
set -euo pipefail

plugin=$(realpath "$1")
aarch64_program=$(realpath "$2")
x86_64_program=$(realpath "$3")
armhf_program=$(realpath "$4")
i686_program=$(realpath "$5")
bytes=65536
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# The CPU qemu emulates (max: every extension it has).
cpu=max

# Instructions executed by one run: QEMU PROGRAM PATH ROUTINE BYTES.
count() {
  : > "$log"
  VEMO_SM4_PATH=$3 "$1" -L / -cpu "$cpu" -plugin "$plugin" -d plugin -D "$log" "$2" "$4" "$5" > /dev/null
  sed -n 's/^insns: \([0-9]*\)$/\1/p' "$log"
}

per_byte() {
  local full empty
  full=$(count "$@" "$bytes")
  empty=$(count "$@" 0)
  awk -v f="$full" -v e="$empty" -v n="$bytes" 'BEGIN { printf "%.2f", (f - e) / n }'
}

# Instructions of one call on one block.
per_block() {
  local one empty
  one=$(count "$@" 16)
  empty=$(count "$@" 0)
  echo $((one - empty))
}

# One table: QEMU PROGRAM TITLE, for every SM4 path the program offers under that CPU, then
# lines "routine path=target..." on stdin, a path without a target having none and a target
# of "openssl" meaning OpenSSL's count in the same run. Then the same routines on one block,
# per call.
table() {
  local qemu=$1 program=$2 title=$3
  local -a paths
  mapfile -t paths < <("$qemu" -L / -cpu max "$program" --paths)
  for path in "${paths[@]}"; do
    VEMO_SM4_PATH=$path "$qemu" -L / -cpu max "$program" --check
  done
  echo "$title: SM4 instructions executed per byte on 64 KiB, and per call on one block (16 B)"
  echo "  (fewer is better; target in brackets)"
  printf '  %-14s' ""
  for path in "${paths[@]}"; do printf ' %18s' "$path"; done
  printf ' %10s\n' "OpenSSL"
  local routine targets routines=()
  while read -r routine targets; do
    routines+=("$routine")
    local openssl
    openssl=$(per_byte "$qemu" "$program" "${paths[0]}" "Sm4/$routine/OpenSSL")
    printf '  %-14s' "$routine"
    for path in "${paths[@]}"; do
      local ours target
      ours=$(per_byte "$qemu" "$program" "$path" "Sm4/$routine/Ours")
      target=$(tr ' ' '\n' <<< "$targets" | sed -n "s/^$path=//p")
      [[ $target == openssl ]] && target=$openssl
      if [[ -z $target ]]; then
        printf ' %18s' "$ours"
      else
        printf ' %18s' "$ours (<= $target)"
      fi
    done
    printf ' %10s\n' "$openssl"
  done
  echo "  one 16-byte call, instructions:"
  for routine in "${routines[@]}"; do
    printf '  %-14s' "$routine"
    for path in "${paths[@]}"; do printf ' %18s' "$(per_block "$qemu" "$program" "$path" "Sm4/$routine/Ours")"; done
    printf ' %10s\n' "$(per_block "$qemu" "$program" "${paths[0]}" "Sm4/$routine/OpenSSL")"
  done
}

table qemu-aarch64 "$aarch64_program" "AArch64 (qemu-aarch64 -cpu max)" <<'EOF'
EcbEncrypt neon=11.0 sm4e=1.0
EcbDecrypt neon=11.0 sm4e=1.0
CbcEncrypt neon=34.0 sm4e=1.0
CbcDecrypt neon=11.3 sm4e=1.0
EOF
# TEA per byte: on `-cpu max`, which has the SHA3 instructions, the EOR3 variant; on a
# Cortex-A72, which has not, the plain NEON one.
for cpu in max cortex-a72; do
  variant=$([[ $cpu == max ]] && echo "EOR3, -cpu max" || echo "NEON, -cpu cortex-a72")
  printf '  %-44s %9.2f  (target <= 16.3)\n' "TEA VemoCardEF8H9UJD ($variant)" \
    "$(per_byte qemu-aarch64 "$aarch64_program" neon Tea/Decrypt/VemoCardEF8H9UJD)"
  printf '  %-44s %9.2f  (progress lines included)\n' "TEA VemoCardA6DJMK4U ($variant)" \
    "$(per_byte qemu-aarch64 "$aarch64_program" neon Tea/Encrypt/VemoCardA6DJMK4U)"
done
cpu=max

table qemu-x86_64 "$x86_64_program" "x86-64 (qemu-x86_64 -cpu max)" <<'EOF'
EcbEncrypt aesni-avx2=12
EcbDecrypt aesni-avx2=12
CbcEncrypt
CbcDecrypt aesni-avx2=12
EOF

# 32-bit ARM and x86: the path the CPU chooses (the first column) must beat OpenSSL's.
table qemu-arm "$armhf_program" "32-bit ARM (qemu-arm -cpu max)" <<'EOF'
EcbEncrypt neon-aes=openssl neon=openssl
EcbDecrypt neon-aes=openssl neon=openssl
CbcEncrypt neon-aes=openssl
CbcDecrypt neon-aes=openssl neon=openssl
EOF

table qemu-i386 "$i686_program" "32-bit x86 (qemu-i386 -cpu max)" <<'EOF'
EcbEncrypt aesni-avx2=openssl aesni=openssl
EcbDecrypt aesni-avx2=openssl aesni=openssl
CbcEncrypt aesni-avx2=openssl
CbcDecrypt aesni-avx2=openssl aesni=openssl
EOF

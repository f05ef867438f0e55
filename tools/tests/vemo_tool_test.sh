#!/usr/bin/env bash
# Command-line tests of vemo-tool: vemo_tool_test.sh PATH_OF_VEMO_TOOL
# VEMO_TOOL_LAUNCHER, when set, is the emulator that runs the tool (cross builds).
set -uo pipefail
tool_binary=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passed=0

tool() { ${VEMO_TOOL_LAUNCHER:-} "$tool_binary" "$@"; }

pass() { passed=$((passed + 1)); }
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# expect_error STATUS PATTERN STDIN_FILE ARGS...: the tool exits with STATUS and says PATTERN.
expect_error() {
  local status=$1 pattern=$2 input=$3
  shift 3
  local err actual
  err=$(tool "$@" <"$input" 2>&1 >/dev/null)
  actual=$?
  if [[ $actual -ne $status ]]; then
    fail "vemo-tool $* exited $actual, expected $status: $err"
  elif ! grep -qE -- "$pattern" <<<"$err"; then
    fail "vemo-tool $* said '$err', expected /$pattern/"
  else
    pass
  fi
}

# ---- bundles ---------------------------------------------------------------------

printf 'id-1\nkey-2\n3C 5A 0E 17\n' >"$work/creds"
printf 'id-1\r\nkey-2\r\n3C 5A 0E 17\r\n' >"$work/creds-crlf"
printf '中文标识\n key with spaces \nsecret' >"$work/creds-text"

expected_full=$'appId: id-1\nappKey: key-2\nappSecret: 3C 5A 0E 17'
for source in creds creds-crlf; do
  if bundle=$(tool bundle make <"$work/$source") && [[ $bundle =~ ^[0-9A-F]+$ ]] && ((${#bundle} % 16 == 0)); then
    out=$(printf '%s\n' "$bundle" | tool bundle read --show-secret)
    [[ $out == "$expected_full" ]] && pass || fail "$source: read back '$out'"
  else
    fail "$source: bundle make gave '$bundle'"
  fi
done

# From files, in place of standard input and output; text kept byte for byte.
if tool bundle make --in "$work/creds-text" --out "$work/bundle-text"; then
  out=$(tool bundle read --in "$work/bundle-text" --show-secret)
  [[ $out == $'appId: 中文标识\nappKey:  key with spaces \nappSecret: secret' ]] && pass || fail "text read back '$out'"
else
  fail "bundle make --in/--out failed"
fi

# A credentials file that other users may read is used, with a warning.
chmod 644 "$work/creds"
err=$(tool bundle make --in "$work/creds" 2>&1 >/dev/null) && [[ $err == *"readable by other users"* ]] && pass ||
  fail "no warning for a world-readable credentials file: '$err'"
chmod 600 "$work/creds"
err=$(tool bundle make --in "$work/creds" 2>&1 >/dev/null) && [[ -z $err ]] && pass || fail "warning for a private file: '$err'"

# A bundle file is its owner's alone (it gives the credentials to anyone with the tool),
# whatever the umask and whatever the mode of a file it replaces; a module file is not a
# secret and gets the usual mode.
expect_mode() {
  local want=$1 file=$2 what=$3 got
  got=$(stat -c %a "$file" 2>/dev/null)
  [[ $got == "$want" ]] && pass || fail "$what: mode '$got', expected $want"
}
for mask in 022 000; do
  for existing in none 644 666; do
    rm -f "$work/bundle-mode"
    if [[ $existing != none ]]; then : >"$work/bundle-mode"; chmod "$existing" "$work/bundle-mode"; fi
    (umask "$mask" && tool bundle make --in "$work/creds" --out "$work/bundle-mode") ||
      fail "bundle make --out (umask $mask, existing $existing)"
    expect_mode 600 "$work/bundle-mode" "bundle (umask $mask, existing file $existing)"
  done
done
(umask 022 && tool module pack "$work/creds" "$work/module-mode") && expect_mode 644 "$work/module-mode" "module asset"

# Hex case does not matter, and a bundle read without --show-secret keeps the secret off the screen.
bundle=$(tool bundle make <"$work/creds")
out=$(tr 'A-F' 'a-f' <<<"$bundle" | tool bundle read)
if [[ $out == *"appId: id-1"* && $out == *"hidden"* && $out != *"3C 5A"* ]]; then pass; else fail "hidden read gave '$out'"; fi

# Credentials that a bundle cannot carry, and secrets on the command line.
bad() { printf "$1" >"$work/bad"; expect_error 1 "$2" "$work/bad" bundle make; }
bad 'id\nkey\n' 'expected 3 lines'
bad 'id\nkey\nsecret\nextra\n' 'expected 3 lines'
bad 'id\n\nsecret\n' 'appKey is empty'
bad 'id\nkey\nsec#ret\n' "appSecret holds '#'"
bad 'id\xff\nkey\nsecret\n' 'appId is not UTF-8'
bad 'id\nkey\n\xed\xa0\xbd\xed\xb8\x80\n' 'appSecret is not UTF-8'  # surrogate halves
bad 'id\xf4\x90\x80\x80\nkey\nsecret\n' 'appId is not UTF-8'            # beyond U+10FFFF

# Characters beyond U+FFFF travel as the UTF-8 they are given.
printf 'id\xf0\x9f\x98\x80\nkey\xf0\xa0\x80\x80\nsecret\n' >"$work/wide"
out=$(tool bundle make --in "$work/wide" | tool bundle read --show-secret)
if [[ $out == $(printf 'appId: id\xf0\x9f\x98\x80\nappKey: key\xf0\xa0\x80\x80\nappSecret: secret') ]]; then pass
else fail "characters beyond U+FFFF read back as '$out'"; fi
expect_error 2 'expected 0 file name' /dev/null bundle make id key secret
expect_error 2 'unknown option --secret' /dev/null bundle make --secret s
expect_error 1 'cannot open .*missing' /dev/null bundle make --in "$work/missing"

# Bundles that buildEncodeKey would refuse.
bad_bundle() { printf "$1" >"$work/bad"; expect_error 1 "$2" "$work/bad" bundle read; }
bad_bundle '' 'empty'
bad_bundle "${bundle:1}" 'odd number'
bad_bundle "${bundle:0:14}zz" 'not a hex digit at position 15'
bad_bundle '0011223344' 'not a whole number of 8-byte blocks'
# Bytes that do not decipher to three credentials under this build's key.
bad_bundle '0000000000000000' 'does not decipher|not 3'

# ---- modules ---------------------------------------------------------------------

head -c 3000 /dev/urandom >"$work/payload"
if tool module pack "$work/payload" "$work/asset"; then
  [[ $(stat -c %s "$work/asset") -eq 5048 ]] && pass || fail "asset size $(stat -c %s "$work/asset")"
  cmp -s <(head -c 1024 /dev/zero) <(head -c 1024 "$work/asset") && pass || fail "header is not 1,024 zero bytes"
  cmp -s <(head -c 1024 /dev/zero) <(tail -c 1024 "$work/asset") && pass || fail "trailer is not 1,024 zero bytes"
  tool module unpack "$work/asset" "$work/unpacked" && cmp -s "$work/payload" "$work/unpacked" && pass ||
    fail "unpack did not give the payload back"
else
  fail "module pack failed"
fi

# The loader ignores header and trailer: unpack takes whatever stands there.
{ head -c 1024 /dev/urandom; printf 'PAYLOAD'; head -c 1024 /dev/urandom; } >"$work/foreign"
tool module unpack "$work/foreign" "$work/foreign-payload" && [[ $(cat "$work/foreign-payload") == PAYLOAD ]] && pass ||
  fail "unpack of an asset with a non-zero header and trailer"

: >"$work/empty"
tool module pack "$work/empty" "$work/empty-asset" && [[ $(stat -c %s "$work/empty-asset") -eq 2048 ]] && pass ||
  fail "an empty payload does not give a 2,048-byte asset"
tool module unpack "$work/empty-asset" "$work/empty-payload" && [[ ! -s "$work/empty-payload" ]] && pass ||
  fail "a 2,048-byte asset does not give an empty payload"

# A short asset is refused, and the file already at the output path stays as it was.
head -c 2047 /dev/zero >"$work/short"
printf 'keep me' >"$work/existing"
expect_error 1 'not a packaged module: 2047 bytes' /dev/null module unpack "$work/short" "$work/existing"
[[ $(cat "$work/existing") == 'keep me' ]] && pass || fail "a failed unpack changed the output file"
[[ -z $(find "$work" -name 'existing.*') ]] && pass || fail "a failed unpack left a temporary file"
expect_error 1 'cannot open' /dev/null module pack "$work/missing" "$work/out"
expect_error 1 'cannot create a file beside' /dev/null module pack "$work/payload" "$work/no-such-dir/out"
expect_error 2 'expected 2 file name' /dev/null module pack "$work/payload"
expect_error 2 'unknown command' /dev/null module squash a b

echo "vemo-tool: $passed passed, $failures failed"
((failures == 0))

#!/usr/bin/env bash
# Command-line tests of vemo-tool: vemo_tool_test.sh PATH_OF_VEMO_TOOL PATH_OF_JAR
# VEMO_TOOL_LAUNCHER, when set, is the emulator that runs the tool (cross builds). The JDK's
# jar tool makes the zip archives that module payloads are.
set -uo pipefail
tool_binary=$1
jar_tool=$2
work=$(mktemp -d)
holder_pid=
trap '[[ -n $holder_pid ]] && kill "$holder_pid" 2>/dev/null; rm -rf "$work"' EXIT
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
# A module payload: a jar (a zip archive), as on the desktop.
mkdir -p "$work/classes/com/example"
head -c 3000 /dev/urandom >"$work/classes/com/example/Data.bin"
(cd "$work/classes" && "$jar_tool" cf "$work/payload" com) || fail "cannot make a jar with $jar_tool"
(umask 022 && tool module pack "$work/payload" "$work/module-mode") && expect_mode 644 "$work/module-mode" "module asset"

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
expect_error 2 '^vemo-tool: error: expected 0 file name' /dev/null bundle make id key secret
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

payload_size=$(stat -c %s "$work/payload")
if tool module pack "$work/payload" "$work/asset"; then
  [[ $(stat -c %s "$work/asset") -eq $((payload_size + 2048)) ]] && pass || fail "asset size $(stat -c %s "$work/asset")"
  cmp -s <(head -c 1024 /dev/zero) <(head -c 1024 "$work/asset") && pass || fail "header is not 1,024 zero bytes"
  cmp -s <(head -c 1024 /dev/zero) <(tail -c 1024 "$work/asset") && pass || fail "trailer is not 1,024 zero bytes"
  tool module unpack "$work/asset" "$work/unpacked" && cmp -s "$work/payload" "$work/unpacked" && pass ||
    fail "unpack did not give the payload back"
else
  fail "module pack failed"
fi

# The loader ignores header and trailer: unpack takes whatever stands there.
{ head -c 1024 /dev/urandom; cat "$work/payload"; head -c 1024 /dev/urandom; } >"$work/foreign"
tool module unpack "$work/foreign" "$work/foreign-payload" && cmp -s "$work/payload" "$work/foreign-payload" && pass ||
  fail "unpack of an asset with a non-zero header and trailer"

# A payload is what ART can load: a zip archive (an empty one too) or a dex file. Anything
# else is refused on pack, and an asset holding anything else on unpack, writing nothing.
printf 'PK\x05\x06%018d' 0 | tr 0 '\0' >"$work/empty-zip"
{ printf 'dex\n035\0'; head -c 24 /dev/zero; printf '\x70\0\0\0'; head -c 76 /dev/zero; } >"$work/dex"
for payload in empty-zip dex; do
  tool module pack "$work/$payload" "$work/$payload.asset" && tool module unpack "$work/$payload.asset" "$work/$payload.back" &&
    cmp -s "$work/$payload" "$work/$payload.back" && pass || fail "$payload: not packed and unpacked whole"
done
head -c 3000 /dev/urandom >"$work/random"
: >"$work/empty"
printf 'PK\x03\x04 but no end record' >"$work/zip-start-only"
for payload in random empty zip-start-only; do
  expect_error 1 "neither a zip archive nor a dex file" /dev/null module pack "$work/$payload" "$work/$payload.asset"
  [[ ! -e $work/$payload.asset ]] && pass || fail "module pack of $payload wrote an asset"
  { head -c 1024 /dev/zero; cat "$work/$payload"; head -c 1024 /dev/zero; } >"$work/$payload.asset"
  expect_error 1 "payload of .*neither a zip archive nor a dex file" /dev/null module unpack "$work/$payload.asset" \
    "$work/$payload.out"
  [[ ! -e $work/$payload.out ]] && pass || fail "module unpack of an asset holding $payload wrote it"
done

# A short asset is refused, and the file already at the output path stays as it was.
head -c 2047 /dev/zero >"$work/short"
printf 'keep me' >"$work/existing"
expect_error 1 'not a packaged module: 2047 bytes' /dev/null module unpack "$work/short" "$work/existing"
[[ $(cat "$work/existing") == 'keep me' ]] && pass || fail "a failed unpack changed the output file"
[[ -z $(find "$work" -name '.vemoCpp-*') ]] && pass || fail "a failed unpack left a temporary file"
expect_error 1 'cannot open' /dev/null module pack "$work/missing" "$work/out"
expect_error 1 'cannot write .*no-such-dir/out: No such file or directory' /dev/null module pack "$work/payload" \
  "$work/no-such-dir/out"

# ---- output paths ------------------------------------------------------------------
# Only a regular file is written, as a shell redirection would write it; anything else is
# refused and left as it was. Device nodes of the test's own stand in for /dev/null and
# /dev/full where it may make them (as root), which no run of the tool can harm.
mkdir "$work/targets"
if mknod "$work/targets/null" c 1 3 2>/dev/null && mknod "$work/targets/full" c 1 7 2>/dev/null; then
  devices=("$work/targets/null" "$work/targets/full")
else
  devices=(/dev/null /dev/full)  # a user who may not make them may not replace these either
fi
mkfifo "$work/targets/fifo"
mkdir "$work/targets/dir"
ln -s "${devices[1]}" "$work/targets/link-to-device"
ln -s /dev/stdout "$work/targets/link-to-stdout"
ln -s "$work/targets/absent" "$work/targets/link-to-nothing"
describe() { stat -L -c '%F' "$1" 2>/dev/null; [[ -L $1 ]] && echo link; }
expect_refused() {
  local target=$1 pattern=$2 before
  before=$(describe "$target")
  expect_error 1 "cannot write .*$pattern" "$work/creds" bundle make --out "$target"
  [[ $(describe "$target") == "$before" ]] && pass || fail "$target changed: '$(describe "$target")', was '$before'"
}
for device in "${devices[@]}"; do expect_refused "$device" 'a device, not a regular file'; done
expect_refused "$work/targets/fifo" 'a FIFO, not a regular file'
expect_refused "$work/targets/dir" 'a directory, not a regular file'
expect_refused "$work/targets/link-to-device" 'a device, not a regular file'
# Through the link the test's standard output, a pipe here.
tool bundle make --in "$work/creds" --out "$work/targets/link-to-stdout" 2>"$work/err" | cat >/dev/null
status=${PIPESTATUS[0]}
err=$(cat "$work/err")
[[ $status -eq 1 && $err == *"a FIFO, not a regular file"* && -L $work/targets/link-to-stdout ]] && pass ||
  fail "the link to standard output: exit $status, '$err'"
expect_refused "$work/targets/link-to-nothing" 'a symbolic link to a file that does not exist'
[[ -z $(find "$work/targets" -name '.vemoCpp-*') ]] && pass || fail "a refused write left a temporary file"

# A symbolic link to a regular file: the file is written, the link stays a link.
printf 'old' >"$work/targets/real"
ln -s real "$work/targets/link-to-file"
tool bundle make --in "$work/creds" --out "$work/targets/link-to-file" && [[ -L $work/targets/link-to-file ]] &&
  [[ $(cat "$work/targets/real") == "$(tool bundle make --in "$work/creds")" ]] && pass ||
  fail "writing through a link to a regular file"

# A file the user may not write is not replaced (root may write any; the test runs the tool
# as nobody then).
as_user=()
if [[ $(id -u) -eq 0 ]] && command -v setpriv >/dev/null; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
if [[ $(id -u) -ne 0 || ${#as_user[@]} -gt 0 ]]; then
  mkdir -m 0777 "$work/shared"
  printf 'read-only' >"$work/shared/read-only"
  chmod 0444 "$work/shared/read-only"
  chmod 0755 "$work"
  chmod 0644 "$work/creds" "$work/payload"
  err=$("${as_user[@]}" ${VEMO_TOOL_LAUNCHER:-} "$tool_binary" module pack "$work/payload" "$work/shared/read-only" 2>&1)
  status=$?
  [[ $status -eq 1 && $err == *"cannot write $work/shared/read-only: Permission denied"* ]] && pass ||
    fail "a read-only file: exit $status, '$err'"
  [[ $(cat "$work/shared/read-only") == read-only ]] && pass || fail "a read-only file was replaced"
  chmod 0700 "$work"
  chmod 0600 "$work/creds"
else
  echo "skipped: a file the user may not write: running as root without setpriv, which runs the tool as nobody"
fi

# The tool's own leftovers beside its output (a run killed where no nameless temporary file
# can be made) go; a live run's file, and every other file, stays.
mkdir "$work/out-dir"
for name in .vemoCpp-Ab12Cd34Ef56Gh78.tmp .vemoCpp-zzzzzzzzzzzzzzzz.tmp bundle.txt.backup bundle.txt.Ab12Cd; do
  printf 'x' >"$work/out-dir/$name"
done
# A run at work: a process holding the lock on its temporary file (its pid: the sleep's).
flock --exclusive "$work/out-dir/.vemoCpp-L1veRun000000000.tmp" sh -c 'echo $$; exec sleep 600' \
  >"$work/holder-out" 2>/dev/null </dev/null &
for _ in $(seq 100); do [[ -s $work/holder-out ]] && break; sleep 0.1; done
holder_pid=$(cat "$work/holder-out")
tool bundle make --in "$work/creds" --out "$work/out-dir/bundle.txt" || fail "bundle make beside leftovers"
kill "$holder_pid" 2>/dev/null; wait; holder_pid=
listing=$(cd "$work/out-dir" && ls -A | sort | tr '\n' ' ')
[[ $listing == ".vemoCpp-L1veRun000000000.tmp bundle.txt bundle.txt.Ab12Cd bundle.txt.backup " ]] && pass ||
  fail "beside the output: '$listing'"

# ---- standard output, input limits, commands ------------------------------------------

for args in --version --help; do
  err=$(tool $args 2>&1 >/dev/full); status=$?
  [[ $status -eq 1 && $err == *"cannot write standard output: No space left on device"* ]] && pass ||
    fail "$args to /dev/full: exit $status, '$err'"
  err=$(tool $args 2>&1 >&-); status=$?
  [[ $status -eq 1 && $err == *"cannot write standard output"* ]] && pass || fail "$args to a closed descriptor: exit $status, '$err'"
done
err=$(tool bundle make --in "$work/creds" 2>&1 >/dev/full); status=$?
[[ $status -eq 1 && $err == *"cannot write standard output"* ]] && pass || fail "a bundle to /dev/full: exit $status, '$err'"

# What is read is bounded: more is refused, from a stream once the limit is passed, from a
# regular file by its size (a sparse file here, nothing of it read).
expect_error 1 '/dev/zero holds more than 1048576 bytes' /dev/null bundle make --in /dev/zero
expect_error 1 'standard input holds more than 1048576 bytes' /dev/zero bundle read
head -c 1048577 /dev/zero >"$work/large-creds"
expect_error 1 'large-creds holds more than 1048576 bytes' /dev/null bundle make --in "$work/large-creds"
truncate -s 2147482624 "$work/huge-payload"
expect_error 1 'huge-payload holds more than 2147482623 bytes' /dev/null module pack "$work/huge-payload" "$work/huge"
truncate -s 2147484672 "$work/huge-asset"
expect_error 1 'huge-asset holds more than 2147484671 bytes' /dev/null module unpack "$work/huge-asset" "$work/huge"
rm -f "$work/huge-payload" "$work/huge-asset"

# Commands: an unknown one named as such; every usage error with the prefix of every error.
expect_error 2 '^vemo-tool: error: unknown command frob$' /dev/null frob
expect_error 2 '^vemo-tool: error: unknown command frob$' /dev/null frob make
expect_error 2 '^vemo-tool: error: unknown command module squash' /dev/null module squash a b
expect_error 2 '^vemo-tool: error: missing subcommand after bundle' /dev/null bundle
expect_error 2 '^vemo-tool: error: no command given' /dev/null
expect_error 2 '^vemo-tool: error: expected 2 file name' /dev/null module pack "$work/payload"
expect_error 2 '^vemo-tool: error: unknown option --secret' /dev/null bundle make --secret s

echo "vemo-tool: $passed passed, $failures failed"
((failures == 0))

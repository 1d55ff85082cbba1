#!/usr/bin/env bash
# Releases as a release engineer makes them with scripts/release.sh, from
# two clean clones of HEAD in two different folders:
#  - the unsigned releases of the sample are the same bytes, name no folder
#    of either clone, and carry only stripped programs;
#  - signed with a throw-away CA's RSA code-signing certificate (made here
#    with openssl, PKCS#12 with OpenSSL 3's defaults), they are the same
#    bytes too, verify against that CA and no other, and fail to verify once
#    a byte inside a section changes; the password shows nowhere and no key
#    material is left behind;
#  - a small product manifest written here makes a release of its own
#    files; a missing or malformed manifest stops the release with the
#    manifest's line and leaves nothing in the output folder.
# The signed sample and the small product are left in
# AV_BUILD_DIR/release-test/signed and .../small for the lifecycle scenarios
# release_signed and release_manifest, which install and uninstall them
# under Wine.
#
# Compiled objects are shared between the two clones through ccache when it
# is installed (its base folder is this test's folder, so both clones'
# commands read alike, and the cache itself is kept in this test's folder);
# linking, resources, packing, stripping and signing run in each clone for
# real.
set -uo pipefail

build=${AV_BUILD_DIR:?AV_BUILD_DIR is not set}
source=${AV_SOURCE_DIR:?AV_SOURCE_DIR is not set}
test_dir=$build/release-test
# Everything but the compiler cache is made anew; the cache only saves time.
mkdir -p "$test_dir"
find "$test_dir" -mindepth 1 -maxdepth 1 ! -name ccache -exec rm -rf {} +
mkdir -p "$test_dir/tmp"
work=$test_dir/work
export TMPDIR=$test_dir/tmp

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
fatal() {
  echo "FAILED: $*" >&2
  exit 1
}

deps=$(sed -n 's/^AV_DEPS_PREFIX:[A-Z]*=//p' "$build/CMakeCache.txt")
[ -n "$deps" ] || fatal "no AV_DEPS_PREFIX in $build/CMakeCache.txt"
export AV_DEPS_PREFIX=$deps AV_JOBS=2
unset AV_SIGN_PKCS12 AV_SIGN_PASSWORD AV_SIGN_CAFILE AV_SIGN_TIMESTAMP_URL
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  # Debug information (the host avpack's) never reaches a release: the
  # build folder need not be part of the key.
  export CCACHE_BASEDIR=$work CCACHE_NOHASHDIR=1
  # The cache lives in this test's own folder, never in the caller's.
  export CCACHE_DIR=$test_dir/ccache CCACHE_MAXSIZE=2G
fi
for tool in git openssl osslsigncode i686-w64-mingw32-objdump; do
  command -v "$tool" >/dev/null || fatal "$tool is missing (scripts/bootstrap.sh installs it)"
done
objdump=i686-w64-mingw32-objdump

# --- two clean clones of HEAD ---------------------------------------------------
one=$work/one/Korvane
another=$work/another/place/src
# The tree may belong to another user than the one running the tests: git
# then wants it named safe, which only a global configuration can do.
printf '[safe]\n\tdirectory = *\n' >"$test_dir/gitconfig"
for clone in "$one" "$another"; do
  mkdir -p "$(dirname "$clone")"
  GIT_CONFIG_GLOBAL=$test_dir/gitconfig git clone -q --no-hardlinks "$source" "$clone" ||
    fatal "cannot clone $source"
done
[ "$(git -C "$one" rev-parse HEAD)" = "$(git -C "$another" rev-parse HEAD)" ] || fatal "the clones differ"

# release CLONE OUTDIR [ARGS...]: runs the clone's release.sh; its output in
# OUTDIR.log, its exit code in release_status.
release() {
  local clone=$1 out=$2
  shift 2
  local start=$SECONDS
  (cd "$clone" && scripts/release.sh "$@" "$out") >"$out.log" 2>&1
  release_status=$?
  echo "release in ${clone#"$work"/} -> ${out#"$test_dir"/}: exit $release_status, $((SECONDS - start)) s"
  sed 's/^/    /' "$out.log"
}

# --- unsigned: the same bytes from both clones ------------------------------------
release "$one" "$test_dir/unsigned-one"
[ "$release_status" = 0 ] || fatal "the release of the first clone failed"
release "$another" "$test_dir/unsigned-another"
[ "$release_status" = 0 ] || fatal "the release of the second clone failed"
cmp "$test_dir/unsigned-one/Install.exe" "$test_dir/unsigned-another/Install.exe" ||
  fail "the unsigned releases of the two clones differ"
cmp -s "$test_dir/unsigned-one/SHA256SUMS" "$test_dir/unsigned-another/SHA256SUMS" ||
  fail "the SHA256SUMS of the two clones differ"
(cd "$test_dir/unsigned-one" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match Install.exe"
grep -q 'the installer is UNSIGNED' "$test_dir/unsigned-one.log" || fail "the unsigned release does not say so"
grep -Eq 'Install.exe: [0-9]+ bytes; [0-9]+ bytes without its payload of [0-9]+ bytes' "$test_dir/unsigned-one.log" ||
  fail "the release does not give the installer's sizes"
[ "$(ls "$test_dir/unsigned-one")" = "$(printf 'Install.exe\nSHA256SUMS')" ] ||
  fail "the output folder holds more than Install.exe and SHA256SUMS: $(ls "$test_dir/unsigned-one")"

# What the bytes hold: no section of debug information and no symbols, in
# the installer and in every program it carries, and no folder of a clone.
carried=$work/carried
"$build/host-tools/bin/avpack" extract "$one/build/release/payload/payload.bz2" "$carried" >/dev/null ||
  fail "the release's payload cannot be extracted"
programs=("$test_dir/unsigned-one/Install.exe")
mapfile -t -O 1 programs < <(find "$carried" -type f \( -name '*.exe' -o -name '*.dll' \) | sort)
[ ${#programs[@]} -ge 15 ] || fail "the sample carries ${#programs[@]} programs with the installer, expected at least 15"
for program in "${programs[@]}"; do
  name=${program#"$carried"/}
  sections=$("$objdump" -h "$program" | awk '$2 ~ /^\.(debug|stab)/ {print $2}' | tr '\n' ' ')
  [ -z "$sections" ] || fail "$name keeps $sections"
  "$objdump" -f "$program" | grep -q HAS_SYMS && fail "$name keeps its symbols"
  for place in "$one" "$another" "$work" "$source"; do
    grep -q -a -F "$place" "$program" && fail "$name holds the folder $place"
  done
done
# The sample's programs as built (not stripped) are larger.
built=$(stat -c %s "$one/build/release/product/Uninstall.exe")
shipped=$(stat -c %s "$carried/Install/Uninstall.exe")
[ "$shipped" -lt "$built" ] || fail "the carried Uninstall.exe ($shipped bytes) is not smaller than the built one ($built)"

# --- a throw-away CA and an RSA code-signing certificate -------------------------
pki=$work/pki
mkdir -p "$pki"
(
  set -e
  cd "$pki"
  make_ca() {
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" -days 2 \
      -subj "/CN=$2" -addext 'basicConstraints=critical,CA:TRUE' \
      -addext 'keyUsage=critical,keyCertSign,cRLSign' 2>/dev/null
  }
  make_ca ca 'Throw-away test CA'
  make_ca other-ca 'Another throw-away CA'
  openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr \
    -subj '/CN=Arvell & Divizere (test)' 2>/dev/null
  printf '%s\n' 'basicConstraints=CA:FALSE' 'keyUsage=critical,digitalSignature' \
    'extendedKeyUsage=codeSigning' >signer.ext
  openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -set_serial 2 -days 2 \
    -extfile signer.ext -out signer.pem 2>/dev/null
  head -c 18 /dev/urandom | base64 >password
  # OpenSSL 3's defaults: AES-256-CBC, PBKDF2, a SHA-256 MAC.
  openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -out signer.p12 \
    -passout file:password
) || fatal "the throw-away CA cannot be made"
openssl pkcs12 -in "$pki/signer.p12" -info -noout -passin "file:$pki/password" 2>&1 | grep -q 'AES-256-CBC' ||
  fail "the PKCS#12 is not encrypted as OpenSSL 3 does by default"
password=$(cat "$pki/password")

# --- signed: the same bytes again, verified against the CA --------------------------
release_signed() {
  AV_SIGN_PKCS12=$pki/signer.p12 AV_SIGN_PASSWORD=$password AV_SIGN_CAFILE=$pki/ca.pem release "$@"
}
release_signed "$one" "$test_dir/signed"
[ -f "$test_dir/signed/Install.exe" ] || fatal "the signed release of the first clone failed"
release_signed "$another" "$test_dir/signed-another"
[ -f "$test_dir/signed-another/Install.exe" ] || fatal "the signed release of the second clone failed"
cmp "$test_dir/signed/Install.exe" "$test_dir/signed-another/Install.exe" ||
  fail "the signed releases of the two clones differ (same key, no time stamp server)"
grep -q 'the signature verifies against' "$test_dir/signed.log" || fail "the release did not verify its signature"
cmp -s "$test_dir/signed/Install.exe" "$test_dir/unsigned-one/Install.exe" && fail "the signed release is not signed"
(cd "$test_dir/signed" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the signed Install.exe"

verify() { osslsigncode verify -CAfile "$1" -in "$2" >"$work/verify.out" 2>&1; }
verify "$pki/ca.pem" "$test_dir/signed/Install.exe" || {
  fail "the signed release does not verify against the throw-away CA"
  sed 's/^/    /' "$work/verify.out" >&2
}
epoch=$(git -C "$one" log -1 --format=%ct)
signing_time=$(sed -n 's/^[[:space:]]*Signing time: //p' "$work/verify.out" | head -n 1)
[ -n "$signing_time" ] && [ "$(date -u -d "$signing_time" +%s)" = "$epoch" ] ||
  fail "the signing time '$signing_time' is not the commit's ($(date -u -d "@$epoch"))"
grep -q 'Message digest algorithm *: SHA256' "$work/verify.out" || fail "the signature's digest is not SHA-256"
verify "$pki/other-ca.pem" "$test_dir/signed/Install.exe" && fail "the signed release verifies against another CA"

# One byte changed in the middle of the first section's data.
damaged=$work/damaged.exe
cp "$test_dir/signed/Install.exe" "$damaged"
read -r size offset < <("$objdump" -h "$damaged" | awk '$2 == ".text" {print $3, $6}')
[ -n "${offset:-}" ] || fatal "no .text section in the signed installer"
at=$((16#$offset + 16#$size / 2))
byte=$(od -An -tu1 -j "$at" -N 1 "$damaged" | tr -d ' ')
printf "$(printf '\\%03o' $(((byte + 1) % 256)))" | dd of="$damaged" bs=1 seek="$at" conv=notrunc status=none
cmp -s "$damaged" "$test_dir/signed/Install.exe" && fatal "the byte was not changed"
verify "$pki/ca.pem" "$damaged" && fail "a changed byte at $at (inside .text) still verifies"

# The password and the key are nowhere: not in the output, the build
# folders or the temporary folder (which holds nothing afterwards).
for place in "$test_dir/signed" "$test_dir/signed.log" "$one/build/release" "$another/build/release" "$TMPDIR"; do
  grep -r -q -a -F -- "$password" "$place" && fail "the password is in $place"
  grep -r -q -a -F -- 'PRIVATE KEY' "$place" && fail "a private key is in $place"
  [ -z "$(find "$place" -name '*.p12' -o -name '*.pfx' -o -name '*.key')" ] || fail "key material is in $place"
done
[ -z "$(ls -A "$TMPDIR")" ] || fail "the temporary folder keeps $(ls -A "$TMPDIR")"
cp "$one/build/release/payload/payload.bz2" "$test_dir/signed/payload.bz2"

# --- the product's own manifest -----------------------------------------------------
small=$work/small-product
mkdir -p "$small/bin" "$small/data"
# Stand-in programs as the developer's build made them (not stripped).
cp "$build/product/Korvane.exe" "$build/product/Uninstall.exe" "$small/bin/"
printf 'Small product notes\r\n' >"$small/data/Notes.txt"
printf 'A sample of the small product\r\n' >"$small/data/First sample.kvn"
printf '%s\n' '# a small product of its own' \
  $'data/Notes.txt\t<CommonData>\\Arvell & Divizere\\Small\tdata_file' \
  $'data/First sample.kvn\t<SamplePath>\tsample' \
  $'bin/Uninstall.exe\t<InstallPath>\tuninstaller' \
  $'bin/Korvane.exe\t<InstallPath>\tmain_program' >"$small/product.manifest"
release "$one" "$test_dir/small" --manifest "$small/product.manifest"
[ "$release_status" = 0 ] || fatal "the release of the small product failed"
cp "$one/build/release/payload/payload.bz2" "$test_dir/small/payload.bz2"
"$build/host-tools/bin/avpack" list "$test_dir/small/payload.bz2" | tail -n +2 | cut -f2,5,6 >"$work/small.table"
expect_table=$(printf '%s\n' $'3\t<CommonData>\\Arvell & Divizere\\Small\tdata/Notes.txt' \
  $'4\t<SamplePath>\tdata/First sample.kvn' $'2\t<InstallPath>\tbin/Uninstall.exe' \
  $'1\t<InstallPath>\tbin/Korvane.exe')
[ "$(cat "$work/small.table")" = "$expect_table" ] || {
  fail "the small product's table"
  diff <(echo "$expect_table") "$work/small.table" | sed 's/^/    /' >&2
}
rm -rf "$work/small-carried"
"$build/host-tools/bin/avpack" extract "$test_dir/small/payload.bz2" "$work/small-carried" >/dev/null ||
  fail "the small product's payload cannot be extracted"
cmp -s "$work/small-carried/ProgramData/Arvell & Divizere/Small/Notes.txt" "$small/data/Notes.txt" ||
  fail "the small product's data file is not carried as it is"
for program in Korvane.exe Uninstall.exe; do
  carried_program=$work/small-carried/Install/$program
  [ "$(stat -c %s "$carried_program")" -lt "$(stat -c %s "$small/bin/$program")" ] ||
    fail "the small product's $program is not stripped"
  cmp -s "$small/bin/$program" "$build/product/$program" || fail "the release changed the manifest's $program"
done

# --- manifests that cannot make a release -------------------------------------------
# refused NAME EXPECTED_TEXT [ARGS...]: the release fails, says EXPECTED_TEXT,
# and its output folder does not come into being.
refused() {
  local name=$1 text=$2
  shift 2
  release "$one" "$test_dir/$name" "$@"
  [ "$release_status" = 1 ] || fail "$name: exit code $release_status, expected 1"
  grep -q -F -- "$text" "$test_dir/$name.log" || fail "$name: the output does not say '$text'"
  [ ! -e "$test_dir/$name" ] || fail "$name: the output folder was made: $(ls -A "$test_dir/$name")"
}
refused missing-manifest "cannot read the manifest $small/none.manifest" --manifest "$small/none.manifest"
printf '%s\n' '# line 1' $'bin/Korvane.exe\t<InstallPath>\tmain_program' $'bin/Uninstall.exe\t<InstallPath>' \
  >"$small/two-fields.manifest"
refused malformed-manifest "$small/two-fields.manifest:3:" --manifest "$small/two-fields.manifest"
printf '%s\n' $'bin/Korvane.exe\t<InstallPath>\t1' $'bin/Missing.exe\t<InstallPath>\t2' >"$small/missing-file.manifest"
refused missing-source "$small/missing-file.manifest:2: cannot read" --manifest "$small/missing-file.manifest"
printf '%s\n' $'data/Notes.txt\t<CommonData>\t3' $'bin/Uninstall.exe\t<InstallPath>\t2' >"$small/no-program.manifest"
refused no-main-program "no main program" --manifest "$small/no-program.manifest"

# Signing asked for by halves is refused, not quietly left unsigned.
AV_SIGN_PKCS12="$pki/signer.p12" release "$one" "$test_dir/half-signed"
[ "$release_status" = 1 ] && [ ! -e "$test_dir/half-signed" ] || fail "a release with a key and no password was made"
grep -q 'signing needs both AV_SIGN_PKCS12 and AV_SIGN_PASSWORD' "$test_dir/half-signed.log" ||
  fail "the release does not say what signing lacks"

rm -rf "$work"
if [ "$failures" -ne 0 ]; then
  echo "release: $failures check(s) failed" >&2
  exit 1
fi
echo "release: passed"

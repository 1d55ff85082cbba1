#!/usr/bin/env bash
# The bootstrap's deb-src step (scripts/deb-src-entry.sh) against copies of an
# apt folder in a scratch folder: Debian entries of another mirror in the
# deb822 and the one-line formats, with third-party, cdrom, file and
# disabled entries beside them, an entry written before, suites already
# served by a deb-src entry, and a folder without any Debian entry. Needs no
# network, no apt update and no root; writes only inside its scratch folder.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
step="$here/../../scripts/deb-src-entry.sh"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/deb-src-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() { printf 'FAIL: %s\n' "$*" >&2; failures=$((failures + 1)); }

# expect_file NAME FILE EXPECTED: FILE holds EXPECTED after its comment lines.
expect_file() {
  local name=$1 file=$2 expected=$3 actual
  if [ ! -f "$file" ]; then
    fail "$name: $file was not written"
    return
  fi
  actual=$(grep -v '^#' "$file" | sed '1{/^$/d}')
  if [ "$actual" != "$expected" ]; then
    fail "$name: unexpected entry"
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") >&2
  fi
}

# run NAME APT_DIR -> the step's output line in $out and exit code in $rc
run() {
  out=$("$step" --apt-dir "$2" 2>"$scratch/stderr")
  rc=$?
}

own() { printf '%s/sources.list.d/korvane-deb-src.sources' "$1"; }

keyring=/usr/share/keyrings/debian-archive-keyring.gpg

# --- deb822: another mirror, the security suite, a third party, a disabled
# stanza, a file entry, a key block written in an entry, a file apt does not
# read, and the entry an earlier bootstrap wrote with a fixed mirror.
apt="$scratch/deb822"
mkdir -p "$apt/sources.list.d"
cat >"$apt/sources.list.d/debian.sources" <<EOF
Types: deb
URIs: http://mirror.example/debian/
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: $keyring

# the security archive
Types: deb
URIs: http://mirror.example/debian-security
Suites: bookworm-security
Components: main
Signed-By: $keyring

Types: deb
URIs: http://mirror.example/debian
Suites: bookworm-backports
Components: main
Signed-By: $keyring
Enabled: no

Types: deb
URIs: file:/srv/local-debian
Suites: bookworm
Components: main
Signed-By: $keyring
EOF
cat >"$apt/sources.list.d/vendor.sources" <<'EOF'
Types: deb
URIs: https://packages.vendor.example/apt
Suites: nodistro
Components: main
Signed-By: /usr/share/keyrings/vendor.gpg

Types: deb
URIs: https://inline.vendor.example/debian
Suites: bookworm
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGS0
 -----END PGP PUBLIC KEY BLOCK-----
EOF
cat >"$apt/sources.list.d/old.sources.disabled" <<EOF
Types: deb
URIs: http://unread.example/debian
Suites: bookworm
Components: main
Signed-By: $keyring
EOF
cat >"$(own "$apt")" <<EOF
Types: deb-src
URIs: http://fixed.example/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: $keyring
EOF
deb822_expected="Types: deb-src
URIs: http://mirror.example/debian/
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: $keyring

Types: deb-src
URIs: http://mirror.example/debian-security
Suites: bookworm-security
Components: main
Signed-By: $keyring"
run deb822 "$apt"
[ $rc -eq 0 ] || fail "deb822: exit code $rc: $(cat "$scratch/stderr")"
[ "$out" = "written $(own "$apt")" ] || fail "deb822: the earlier entry was not rewritten: '$out'"
expect_file deb822 "$(own "$apt")" "$deb822_expected"
[ ! -e "$(own "$apt").new" ] || fail "deb822: the file written beside was left behind"

# A second run finds the entry as it should be and leaves it alone.
before=$(cksum <"$(own "$apt")")
run deb822-again "$apt"
[ $rc -eq 0 ] && [ "$out" = "unchanged $(own "$apt")" ] || fail "deb822 again: '$out' (exit code $rc)"
[ "$(cksum <"$(own "$apt")")" = "$before" ] || fail "deb822 again: the entry changed"

# --- one-line: the same kind of machine described in sources.list, with
# Debian's archive keys among apt's trusted keys (entries without
# Signed-By), a snapshot signed with Debian's keyring, a commented entry, a
# cdrom, a third party with its own key and one without a key.
apt="$scratch/one-line"
mkdir -p "$apt/sources.list.d" "$apt/trusted.gpg.d"
: >"$apt/trusted.gpg.d/debian-archive-bookworm-stable.asc"
cat >"$apt/sources.list" <<EOF
# deb http://old.example/debian bookworm main
deb cdrom:[Debian GNU/Linux 12.5.0 _Bookworm_ - Official amd64 DVD Binary-1 with firmware]/ bookworm contrib main
deb http://mirror.example/debian bookworm main non-free-firmware
deb http://mirror.example/debian bookworm-updates main non-free-firmware
   deb http://mirror.example/debian-security bookworm-security main non-free-firmware
deb [arch=amd64 signed-by=/etc/apt/keyrings/vendor.gpg] https://download.vendor.example/linux/debian bookworm stable
deb [ arch=amd64,i386 signed-by=$keyring ] http://snapshot.example/archive/debian/20250520T000000Z bookworm main # pinned
deb file:/srv/local-debian bookworm main
EOF
printf 'deb https://packages.cloud.example/apt cloud-sdk-bookworm main\n' >"$apt/sources.list.d/cloud.list"
one_line_expected="Types: deb-src
URIs: http://mirror.example/debian
Suites: bookworm bookworm-updates
Components: main non-free-firmware

Types: deb-src
URIs: http://mirror.example/debian-security
Suites: bookworm-security
Components: main non-free-firmware

Types: deb-src
URIs: http://snapshot.example/archive/debian/20250520T000000Z
Suites: bookworm
Components: main
Signed-By: $keyring"
run one-line "$apt"
[ $rc -eq 0 ] && [ "$out" = "written $(own "$apt")" ] || fail "one-line: '$out' (exit code $rc): $(cat "$scratch/stderr")"
expect_file one-line "$(own "$apt")" "$one_line_expected"

# Without Debian's keys among apt's trusted keys, entries without Signed-By
# are not known to be Debian's: only the snapshot is.
rm "$apt/trusted.gpg.d/debian-archive-bookworm-stable.asc"
run one-line-untrusted "$apt"
[ $rc -eq 0 ] || fail "one-line untrusted: exit code $rc"
expect_file one-line-untrusted "$(own "$apt")" "Types: deb-src
URIs: http://snapshot.example/archive/debian/20250520T000000Z
Suites: bookworm
Components: main
Signed-By: $keyring"

# --- suites a deb-src entry of the machine already serves are left out; when
# every suite is served, the bootstrap's own entry goes.
apt="$scratch/served"
mkdir -p "$apt/sources.list.d"
cat >"$apt/sources.list.d/debian.sources" <<EOF
Types: deb
URIs: http://mirror.example/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: $keyring
EOF
printf 'deb-src http://mirror.example/debian/ bookworm main\n' >"$apt/sources.list"
run served "$apt"
[ $rc -eq 0 ] || fail "served: exit code $rc"
expect_file served "$(own "$apt")" "Types: deb-src
URIs: http://mirror.example/debian
Suites: bookworm-updates
Components: main
Signed-By: $keyring"
printf 'Types: deb-src\nURIs: http://mirror.example/debian\nSuites: bookworm-updates\nComponents: main\n' \
  >"$apt/sources.list.d/mine.sources"
run served-all "$apt"
[ $rc -eq 0 ] && [ "$out" = "removed $(own "$apt")" ] || fail "served all: '$out' (exit code $rc)"
[ ! -e "$(own "$apt")" ] || fail "served all: the bootstrap's entry is still there"

# --- no Debian entry at all: a clear message, a failure, nothing written.
apt="$scratch/none"
mkdir -p "$apt/sources.list.d"
cp "$scratch/deb822/sources.list.d/vendor.sources" "$apt/sources.list.d/"
printf 'deb cdrom:[Debian GNU/Linux 12]/ bookworm main\n' >"$apt/sources.list"
run none "$apt"
[ $rc -ne 0 ] || fail "none: the step succeeded without a Debian entry"
grep -q "no enabled Debian entry" "$scratch/stderr" || fail "none: no clear message: $(cat "$scratch/stderr")"
[ ! -e "$(own "$apt")" ] || fail "none: an entry was written"
rm -rf "${apt:?}/sources.list.d" "$apt/sources.list"
run empty "$apt"
[ $rc -ne 0 ] && grep -q "no enabled Debian entry" "$scratch/stderr" || fail "empty folder: exit code $rc"

run missing-folder "$scratch/missing"
[ $rc -ne 0 ] && grep -q "not a folder" "$scratch/stderr" || fail "missing folder: exit code $rc"
[ ! -e "$scratch/missing" ] || fail "missing folder: something was made"

# --- a wrong argument is refused.
"$step" --unknown >/dev/null 2>&1 && fail "an unknown argument was accepted"

if [ $failures -ne 0 ]; then
  printf '%d check(s) failed\n' "$failures" >&2
  exit 1
fi
echo "deb-src step: all checks passed"

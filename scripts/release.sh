#!/usr/bin/env bash
# Builds the release installer of a product into OUTDIR: Install.exe and
# SHA256SUMS beside it.
#
#   scripts/release.sh [--manifest FILE] OUTDIR
#
# FILE is a product manifest in avpack's format (tools/README.md); without
# it, the sample product is packed. The build happens in build/release (the
# `release` preset), never in the developer's build folders.
#
# Reproducible: the time of the last commit is the build's only date
# (SOURCE_DATE_EPOCH: the PE time stamps of every program, strip and the
# signing time), compiled code names files relative to the tree, and the
# archive names its sources relative to the manifest's folder; two clones
# of one commit make the same bytes wherever they lie and whenever they run.
#
# The installer and every program it carries are stripped (copies: the
# manifest's files are never changed). A program signed by its maker is
# carried as it is, since stripping would break its signature.
#
# Signing (Authenticode, SHA-256, with osslsigncode) is on when both
# AV_SIGN_PKCS12 (a PKCS#12 file) and AV_SIGN_PASSWORD are set. The password
# reaches osslsigncode through a file of mode 600 in the temporary folder,
# removed afterwards; it is never on a command line nor printed.
# AV_SIGN_TIMESTAMP_URL adds a time stamp from that server (RFC 3161; the
# release is then no longer reproducible). AV_SIGN_CAFILE: the certificates
# the signature is verified against.
#
# Environment: AV_DEPS_PREFIX, the cross-built libraries (default: what
# scripts/bootstrap.sh prints); AV_JOBS, the build's parallel jobs.
#
# Exit codes: 0 released, 1 failed (OUTDIR unchanged), 2 wrong usage.
set -euo pipefail

usage() {
  echo "usage: scripts/release.sh [--manifest FILE] OUTDIR" >&2
  exit 2
}
say() { printf 'release: [%3d s] %s\n' "$SECONDS" "$*"; }
die() {
  printf 'release: %s\n' "$*" >&2
  exit 1
}

manifest=
outdir=
while [ $# -gt 0 ]; do
  case $1 in
    --manifest) [ $# -ge 2 ] || usage; manifest=$2; shift 2 ;;
    --manifest=*) manifest=${1#--manifest=}; shift ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) usage ;;
    *) [ -z "$outdir" ] || usage; outdir=$1; shift ;;
  esac
done
[ -n "$outdir" ] || usage

# Paths given relative to where the script was called from.
absolute() { case $1 in /*) printf '%s' "$1" ;; *) printf '%s/%s' "$PWD" "$1" ;; esac; }
outdir=$(absolute "$outdir")
if [ -n "$manifest" ]; then
  manifest=$(absolute "$manifest")
  [ -f "$manifest" ] && [ -r "$manifest" ] || die "cannot read the manifest $manifest"
  # The folder as written (not resolved): avpack names sources relative to it.
  manifest="$(cd "$(dirname "$manifest")" && pwd)/$(basename "$manifest")"
fi

src=$(cd "$(dirname "$0")/.." && pwd)
build=$src/build/release
stage=$build/stage
payload=$build/payload/payload.bz2
log=$build/release.log
cd "$src"

# Signing asked for, and how.
signing=0
if [ -n "${AV_SIGN_PKCS12:-}" ] || [ -n "${AV_SIGN_PASSWORD+set}" ]; then
  [ -n "${AV_SIGN_PKCS12:-}" ] && [ -n "${AV_SIGN_PASSWORD+set}" ] ||
    die "signing needs both AV_SIGN_PKCS12 and AV_SIGN_PASSWORD"
  [ -r "$AV_SIGN_PKCS12" ] || die "cannot read AV_SIGN_PKCS12 ($AV_SIGN_PKCS12)"
  [ -z "${AV_SIGN_CAFILE:-}" ] || [ -r "$AV_SIGN_CAFILE" ] || die "cannot read AV_SIGN_CAFILE ($AV_SIGN_CAFILE)"
  command -v osslsigncode >/dev/null || die "osslsigncode is missing (scripts/bootstrap.sh installs it)"
  signing=1
fi

# The build's date: the last commit's.
SOURCE_DATE_EPOCH=$(git -C "$src" log -1 --format=%ct 2>/dev/null) ||
  die "$src is not a git clone: the release takes its date from the last commit"
export SOURCE_DATE_EPOCH
commit=$(git -C "$src" rev-parse --short HEAD)
if [ -n "$(git -C "$src" status --porcelain --untracked-files=no 2>/dev/null)" ]; then
  say "note: the tree has changes that are not committed; this release is not the commit's"
fi
say "commit $commit, dated $(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC') (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"

if [ -z "${AV_DEPS_PREFIX:-}" ]; then
  AV_DEPS_PREFIX=$(scripts/bootstrap.sh | tail -n 1) || die "scripts/bootstrap.sh failed"
fi
jobs=${AV_JOBS:-$(nproc)}

mkdir -p "$build"
: >"$log"
# run WHAT COMMAND...: the command's output goes to the log, shown when it fails.
run() {
  local what=$1
  shift
  if ! "$@" >>"$log" 2>&1; then
    tail -n 40 "$log" >&2
    die "$what failed (the whole output: $log)"
  fi
}

say "configuring $build"
run "configuring" cmake --preset release -DAV_DEPS_PREFIX="$AV_DEPS_PREFIX" -DAV_PAYLOAD_ARCHIVE="$payload"
say "building the archive tool"
run "building avpack" cmake --build "$build" --target av_host_tools -j "$jobs"
avpack=$build/host-tools/bin/avpack

if [ -z "$manifest" ]; then
  say "building the sample product"
  run "building the sample product" cmake --build "$build" --target sample_payload -j "$jobs"
  manifest=$build/product/payload.manifest
fi
say "manifest: $manifest"

# A first pack checks the manifest (avpack names a bad line as FILE:LINE) and
# gives the table: kind and source of every entry.
rm -rf "$stage"
mkdir -p "$stage/root" "$stage/out"
avpack_error=$stage/avpack.err
if ! "$avpack" pack "$manifest" "$stage/check.bz2" 2>"$avpack_error"; then
  sed 's/^/  /' "$avpack_error" >&2
  die "the manifest cannot be packed; nothing was written to $outdir"
fi
mapfile -t rows < <("$avpack" list "$stage/check.bz2" | tail -n +2 | cut -f2,6)
[ ${#rows[@]} -gt 0 ] || die "the manifest names no file; nothing was written to $outdir"
kinds=" "
for row in "${rows[@]}"; do kinds+="${row%%$'\t'*} "; done
[[ $kinds == *" 1 "* ]] || die "the manifest has no main program (kind 1); nothing was written to $outdir"
[[ $kinds == *" 2 "* ]] || die "the manifest has no uninstaller (kind 2); nothing was written to $outdir"

# A copy of every source below $stage/root, at its own absolute path: the
# programs stripped, everything else linked. avpack --root packs the copy
# under the manifest's own names.
pe_machine() {  # the PE machine field of FILE in hex, or nothing
  local file=$1 offset
  [ "$(head -c 2 "$file" 2>/dev/null)" = MZ ] || return 0
  offset=$(od -An -tu4 -j 60 -N 4 "$file" | tr -d ' ')
  [ -n "$offset" ] && [ "$(od -An -c -j "$offset" -N 4 "$file" | tr -d ' ')" = 'PE\0\0' ] || return 0
  od -An -tx2 -j $((offset + 4)) -N 2 "$file" | tr -d ' '
}
strip_tool() {  # the strip of a PE machine, if this machine has it
  case $1 in
    014c) command -v i686-w64-mingw32-strip ;;
    8664) command -v x86_64-w64-mingw32-strip ;;
  esac
}
objdump_of() { printf '%s' "${1%strip}objdump"; }
manifest_dir=$(dirname "$manifest")
stripped=0
for row in "${rows[@]}"; do
  source=$(realpath -m -s "$manifest_dir/${row#*$'\t'}")
  copy=$stage/root$source
  [ -e "$copy" ] || [ -L "$copy" ] && continue
  mkdir -p "$(dirname "$copy")"
  machine=$(pe_machine "$source")
  if [ -z "$machine" ]; then
    ln -s "$source" "$copy"
    continue
  fi
  tool=$(strip_tool "$machine" || true)
  if [ -z "$tool" ]; then
    say "note: ${source##*/} is carried unstripped: no strip for PE machine $machine here"
    ln -s "$source" "$copy"
  elif "$(objdump_of "$tool")" -p "$source" | grep -Eq '^Entry 4 [0-9a-f]*[1-9a-f][0-9a-f]* '; then
    say "note: ${source##*/} carries its maker's signature and is carried as it is"
    ln -s "$source" "$copy"
  else
    run "stripping $source" "$tool" --strip-all -o "$copy" "$source"
    stripped=$((stripped + 1))
  fi
done
say "stripped $stripped program(s) of ${#rows[@]} file(s)"

mkdir -p "$(dirname "$payload")"
run "packing the payload" "$avpack" pack --root="$stage/root" "$manifest" "$payload"
say "building the installer"
run "building the installer" cmake --build "$build" --target Install -j "$jobs"
installer=$stage/out/Install.exe
run "stripping the installer" i686-w64-mingw32-strip --strip-all -o "$installer" "$build/bin/Install.exe"

if [ $signing = 1 ]; then
  # The password goes to osslsigncode in a file only this user can read,
  # outside OUTDIR and the build folder, and is removed on every way out.
  password_file=$(umask 077 && mktemp "${TMPDIR:-/tmp}/av-sign.XXXXXXXX")
  trap 'rm -f "$password_file"' EXIT
  printf '%s' "$AV_SIGN_PASSWORD" >"$password_file"
  signer=(osslsigncode sign -pkcs12 "$AV_SIGN_PKCS12" -readpass "$password_file" -h sha256
    -time "$SOURCE_DATE_EPOCH")
  if [ -n "${AV_SIGN_TIMESTAMP_URL:-}" ]; then
    signer+=(-ts "$AV_SIGN_TIMESTAMP_URL")
  fi
  run "signing" "${signer[@]}" -in "$installer" -out "$installer.signed"
  rm -f "$password_file"
  mv "$installer.signed" "$installer"
  version=$(osslsigncode --version 2>/dev/null | head -n 1 | sed 's/,.*//')
  if [ -n "${AV_SIGN_TIMESTAMP_URL:-}" ]; then
    say "signed ($version, Authenticode SHA-256), time-stamped by $AV_SIGN_TIMESTAMP_URL: not reproducible"
  else
    say "signed ($version, Authenticode SHA-256), signing time $SOURCE_DATE_EPOCH (the commit's)"
  fi
  if [ -n "${AV_SIGN_CAFILE:-}" ]; then
    run "verifying the signature against $AV_SIGN_CAFILE" osslsigncode verify -CAfile "$AV_SIGN_CAFILE" -in "$installer"
    say "the signature verifies against $AV_SIGN_CAFILE"
  else
    say "no trust anchor was checked (AV_SIGN_CAFILE is not set)"
  fi
else
  say "the installer is UNSIGNED (set AV_SIGN_PKCS12 and AV_SIGN_PASSWORD to sign it)"
fi

(cd "$stage/out" && sha256sum Install.exe >SHA256SUMS)
size=$(stat -c %s "$installer")
payload_size=$(stat -c %s "$payload")
mkdir -p "$outdir"
mv -f "$installer" "$outdir/Install.exe"
mv -f "$stage/out/SHA256SUMS" "$outdir/SHA256SUMS"
say "$outdir/Install.exe: $size bytes; $((size - payload_size)) bytes without its payload of $payload_size bytes"
say "$(cat "$outdir/SHA256SUMS")"
say "done"

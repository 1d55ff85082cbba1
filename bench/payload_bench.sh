#!/usr/bin/env bash
# Payload benchmark (not a test). For each payload shape it builds a payload
# of real files (the machine's shared libraries and text), then times on the
# same files, in the same run:
#   native rows   bzip2 -dc (the reference), avpack verify (the validation
#                 pass), avpack extract (validation, writing, read-back check)
#   Wine rows     our installer (target InstallBench of the Windows build,
#                 /VERYSILENT), and its peers built from the same files: an
#                 NSIS installer with solid bzip2 (the reference of the Wine
#                 rows), one with solid LZMA (both /S), and an MSI built by
#                 wixl (msiexec /qn). Each installs the files, an uninstall
#                 key and a start-menu shortcut (NSIS also its uninstaller);
#                 ours also runs the sample product's registration, as always.
# Every Wine run gets a fresh copy of one booted 32-bit prefix, with its
# wineserver up before the clock starts. The commands take turns in each
# round; each row gives the median of the rounds (not the fastest): wall
# time, processor time (user + system), ratio of wall time to its reference,
# peak memory (maximum resident set), and the goal verdict. A command that
# fails is FAILED and makes the benchmark fail; a peer that cannot be built
# here is "not run": neither is ever a time.
# Goals (2 cores): verify <= 0.65 x and extract <= 1.2 x bzip2 -dc with peak
# memory <= 32 MiB; our installer <= 1.0 x the NSIS bzip2 installer.
#
#   bench/payload_bench.sh              the benchmark
#   bench/payload_bench.sh --self-check checks the script's own arithmetic
#                                       (medians, ratios, verdicts), untimed
# Environment: AV_BENCH_SHAPES (default "large small"): large is AV_BENCH_MB
# MiB (default 64) of files up to 8 MiB, small is AV_BENCH_SMALL_MB MiB
# (default 30) in about AV_BENCH_SMALL_FILES files (default 3000);
# AV_BENCH_RUNS (rounds, default 5); AV_BENCH_WINE=0 (native rows only);
# AV_BENCH_PEERS=0 (no NSIS or MSI); AVPACK (default build/native/bin/avpack);
# AV_WINDOWS_BUILD (default build/windows); AV_BENCH_COMPARE_BUILD and
# AV_BENCH_COMPARE_AVPACK (another Windows build and avpack, say of an older
# commit, timed in the same rounds as extra rows without goals); TMPDIR
# (scratch; about 4 x the payload is needed).
set -euo pipefail
cd "$(dirname "$0")/.."

# --- arithmetic (also what --self-check checks) -------------------------------
# A result is "wall cpu peak_KiB status"; status 0 when the command succeeded.

# The median of results (one per line): the median wall and processor time,
# the largest peak; any failed round makes the whole row failed.
median_of() {
  awk 'function sorted(a, n,   i, j, t) {
      for (i = 2; i <= n; ++i) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; --j) a[j + 1] = a[j]; a[j + 1] = t } }
    { w[NR] = $1; c[NR] = $2; if ($3 > m) m = $3; if ($4 != 0) bad = $4 }
    END {
      if (NR == 0) { print "0 0 0 1"; exit }
      n = NR; sorted(w, n); sorted(c, n); h = int((n + 1) / 2)
      if (n % 2) { mw = w[h]; mc = c[h] } else { mw = (w[h] + w[h + 1]) / 2; mc = (c[h] + c[h + 1]) / 2 }
      printf "%.2f %.2f %d %d\n", mw, mc, m, bad }'
}
ratio_of() { awk -v a="$1" -v b="$2" 'BEGIN{ if (b <= 0) print "-"; else printf "%.2f", a / b }'; }
meets() { awk -v r="$1" -v g="$2" 'BEGIN{ exit !(r != "-" && r <= g) }'; }

self_check() {
  local fails=0
  expect() {  # what got expected
    if [ "$2" != "$3" ]; then echo "self-check: $1: got '$2', expected '$3'"; fails=1; fi
  }
  expect "median of 5" "$(printf '5 1 10 0\n1 2 30 0\n3 3 20 0\n4 9 10 0\n2 5 10 0\n' | median_of)" "3.00 3.00 30 0"
  expect "median of 4" "$(printf '1 1 1 0\n2 2 1 0\n4 4 1 0\n8 8 1 0\n' | median_of)" "3.00 3.00 1 0"
  expect "a failed round fails the row" "$(printf '1 1 1 0\n2 2 1 137\n3 3 1 0\n' | median_of)" "2.00 2.00 1 137"
  expect "no rounds is a failure" "$(printf '' | median_of)" "0 0 0 1"
  expect "ratio" "$(ratio_of 3.3 4.4)" "0.75"
  expect "ratio without reference" "$(ratio_of 3 0)" "-"
  meets 0.65 0.65 || { echo "self-check: 0.65 <= 0.65 not met"; fails=1; }
  ! meets 1.01 1.0 || { echo "self-check: 1.01 <= 1.0 met"; fails=1; }
  ! meets - 1.0 || { echo "self-check: no ratio met a goal"; fails=1; }
  # A peer that was not built never yields a time.
  local out
  out="$(report_row "NSIS bzip2 (Wine)" "" "not built here" 4.0 "")"
  case $out in *"not run"*"not built here"*) ;; *) echo "self-check: missing peer: $out"; fails=1 ;; esac
  out="$(report_row "ours" "$(printf '5 1 1 0\n' | median_of)" "" 4.0 1.0)"
  case $out in *"1.25"*"<= 1.0 x: MISSED"*) ;; *) echo "self-check: missed goal: $out"; fails=1 ;; esac
  out="$(report_row "ours" "$(printf '5 1 1 3\n' | median_of)" "" 4.0 1.0)"
  case $out in *FAILED*) ;; *) echo "self-check: failed command: $out"; fails=1 ;; esac
  [ "$fails" = 0 ] && echo "self-check: ok"
  return "$fails"
}

row() { printf '%-22s %8s %8s %6s %9s  %s\n' "$@"; }
failed=0
missed=0
# report_row NAME MEDIAN NOTE REFERENCE_WALL GOAL [MEMORY_GOAL_KiB]: an empty
# MEDIAN is a row that was not run (NOTE says why); an empty GOAL, no verdict.
report_row() {
  local name="$1" result="$2" note="$3" reference="$4" goal="$5" memory_goal="${6:-}" w c m s ratio verdict=""
  if [ -z "$result" ]; then
    row "$name" "not run" - - - "$note"
    [ -z "$goal" ] || missed=1
    return 0
  fi
  read -r w c m s <<<"$result"
  if [ "$s" != 0 ]; then
    row "$name" FAILED - - - "exit status $s${note:+; $note}"
    failed=1
    return 0
  fi
  ratio="$(ratio_of "$w" "$reference")"
  if [ -n "$goal" ]; then
    if meets "$ratio" "$goal"; then verdict="<= $goal x: met"; else verdict="<= $goal x: MISSED"; missed=1; fi
  fi
  if [ -n "$memory_goal" ]; then
    if [ "$m" -le "$memory_goal" ]; then verdict="$verdict; memory <= $((memory_goal / 1024)) MiB: met"
    else verdict="$verdict; memory <= $((memory_goal / 1024)) MiB: MISSED"; missed=1; fi
  fi
  row "$name" "$w" "$c" "$ratio" "$m" "${verdict:-$note}"
}

if [ "${1:-}" = --self-check ]; then
  self_check
  exit $?
fi
[ $# -eq 0 ] || { echo "usage: bench/payload_bench.sh [--self-check]" >&2; exit 2; }

avpack="${AVPACK:-build/native/bin/avpack}"
shapes="${AV_BENCH_SHAPES:-large small}"
runs="${AV_BENCH_RUNS:-5}"
wine_build="${AV_WINDOWS_BUILD:-build/windows}"
with_wine="${AV_BENCH_WINE:-1}"
with_peers="${AV_BENCH_PEERS:-1}"
compare_build="${AV_BENCH_COMPARE_BUILD:-}"
compare_avpack="${AV_BENCH_COMPARE_AVPACK:-}"
[ -x "$avpack" ] || { echo "build avpack first: cmake --build --preset native" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }
avpack="$(cd "$(dirname "$avpack")" && pwd)/$(basename "$avpack")"

work="$(mktemp -d "${TMPDIR:-/tmp}/av-bench.XXXXXX")"
prefix=""
cleanup() {
  if [ -n "$prefix" ]; then WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# One command, measured: prints a result.
measure() {
  local status=0
  /usr/bin/time -o "$work/time.txt" -f '%e %U %S %M' "$@" >"$work/out.txt" 2>"$work/err.txt" || status=$?
  awk -v s="$status" 'END{printf "%.2f %.2f %s %s\n", $1, $2 + $3, $4, s}' "$work/time.txt"
}

# --- the payload: real files copied into a scratch folder ----------------------
# make_files SRC MIB FILES: about MIB MiB of libraries (5/8) and text (3/8)
# in folders of up to 64 files below SRC/tree; FILES 0 means files as they
# are (up to 8 MiB), else about that many files, cut to the average size.
make_files() {
  python3 - "$@" <<'PY'
import os, sys
src, mb, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
tree = os.path.join(src, 'tree')
total = mb * 1024 * 1024
libs_goal, copied = total * 5 // 8, 0
def walk(top, accept):
    for dirpath, dirnames, filenames in os.walk(top):
        dirnames.sort()
        for name in sorted(filenames):
            path = os.path.join(dirpath, name)
            if os.path.islink(path) or not os.path.isfile(path) or not accept(name, path):
                continue
            yield path
lines, made = [], 0
counts = {}
def take(paths, sub, goal, files_goal):
    global copied, made
    n = counts.get(sub, 0)
    for path in paths:
        if copied >= goal:
            break
        size = os.path.getsize(path)
        if size == 0 or size > 8 * 1024 * 1024:
            continue
        if files:
            # About the average size: the bytes left over the files left;
            # past FILES files, the next ones take the bytes left.
            left = max(1, files_goal - made)
            cap = max(512, 2 * (goal - copied) // left)
            if size < 256:
                continue
            size = min(size, cap)
        size = min(size, goal - copied)
        # Folders of up to 64 files, as a product's tree has (a folder of
        # thousands would time the emulator's case-insensitive lookups).
        folder = '%s/%03d' % (sub, n // 64)
        os.makedirs(os.path.join(tree, folder), exist_ok=True)
        name = '%05d_%s' % (n, os.path.basename(path))
        with open(path, 'rb') as f, open(os.path.join(tree, folder, name), 'wb') as out:
            out.write(f.read(size))
        lines.append('%s/%s\t<InstallPath>\\%s\tlanguage_module' % (os.path.join(tree, folder), name, folder.replace('/', '\\')))
        copied += size
        n += 1
        made += 1
    counts[sub] = n
take(walk('/usr/lib', lambda name, p: '.so' in name), 'lib', libs_goal, files * 5 // 8)
def is_text(name, path):
    if name.endswith(('.gz', '.xz', '.bz2', '.png', '.jpg', '.gif', '.pdf', '.zip')):
        return False
    with open(path, 'rb') as f:
        return b'\0' not in f.read(4096)
take(walk('/usr/share/doc', is_text), 'doc', total, files)
take(walk('/usr/share', is_text), 'doc', total, files)
if copied < total * 95 // 100:
    sys.exit('not enough files on this machine for %d MiB (found %d bytes)' % (mb, copied))
with open(os.path.join(src, 'bulk.manifest'), 'w') as m:
    m.write('\n'.join(lines) + '\n')
PY
}

# --- the peers' scripts ---------------------------------------------------------
# make_nsis_script TREE COMPRESSOR OUT: a usual NSIS script: the files, a
# start-menu shortcut, the uninstall key and the uninstaller.
make_nsis_script() {
  cat <<NSI
Unicode true
SetCompressor /SOLID $2
Name "AvBench"
OutFile "$3"
InstallDir "C:\\PeerBench"
RequestExecutionLevel admin
Section "Files"
  SetOutPath "\$INSTDIR"
  File /r "$1/*"
  WriteUninstaller "\$INSTDIR\\Uninstall.exe"
  CreateDirectory "\$SMPROGRAMS\\AvBench"
  CreateShortcut "\$SMPROGRAMS\\AvBench\\AvBench.lnk" "\$INSTDIR\\product\\Korvane.exe"
  CreateShortcut "\$SMPROGRAMS\\AvBench\\Uninstall AvBench.lnk" "\$INSTDIR\\Uninstall.exe"
  WriteRegStr HKLM "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\AvBench" "DisplayName" "AvBench"
  WriteRegStr HKLM "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\AvBench" "UninstallString" '"\$INSTDIR\\Uninstall.exe"'
  WriteRegStr HKLM "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\AvBench" "InstallLocation" "\$INSTDIR"
  WriteRegStr HKLM "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\AvBench" "DisplayVersion" "6.03"
  WriteRegStr HKLM "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\AvBench" "Publisher" "AvBench"
  WriteRegDWORD HKLM "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\AvBench" "NoModify" 1
  WriteRegDWORD HKLM "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\AvBench" "NoRepair" 1
SectionEnd
Section "Uninstall"
  Delete "\$SMPROGRAMS\\AvBench\\*.lnk"
  RMDir "\$SMPROGRAMS\\AvBench"
  DeleteRegKey HKLM "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\AvBench"
  RMDir /r "\$INSTDIR"
SectionEnd
NSI
}

# make_wxs TREE: a usual wixl source: one component per file, a start-menu
# shortcut (the uninstall entry is Windows Installer's own). Its sources are
# relative to TREE, where wixl runs.
make_wxs() {
  python3 - "$1" <<'PY'
import os, sys, uuid
tree = sys.argv[1]
ns = uuid.UUID('6f1c7d3e-0b9a-4c8e-9d7a-2f4b1e5c8a90')
ids = {}
def ident(prefix, key):
    return '%s%d' % (prefix, ids.setdefault((prefix, key), len(ids)))
out, comps = [], []
def esc(s):
    return s.replace('&', '&amp;').replace('"', '&quot;').replace('<', '&lt;')
def folder(path, indent):
    for name in sorted(os.listdir(path)):
        full = os.path.join(path, name)
        if os.path.isdir(full):
            out.append('%s<Directory Id="%s" Name="%s">' % (indent, ident('D', full), esc(name)))
            folder(full, indent + '  ')
            out.append('%s</Directory>' % indent)
        else:
            cid = ident('C', full)
            comps.append(cid)
            out.append('%s<Component Id="%s" Guid="%s"><File Id="%s" Name="%s" Source="%s" KeyPath="yes"/></Component>'
                       % (indent, cid, uuid.uuid5(ns, full), ident('F', full), esc(name), esc(os.path.relpath(full, tree))))
folder(tree, '        ')
print('''<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="AvBench" Language="1033" Version="6.3.7" Manufacturer="AvBench"
           UpgradeCode="3b0f5f5e-7a1d-4f43-9d5e-1c2a6b7e8f90">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>
    <Media Id="1" Cabinet="data.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFilesFolder">
        <Directory Id="INSTALLDIR" Name="PeerBench">''')
print('\n'.join(out))
print('''        </Directory>
      </Directory>
      <Directory Id="ProgramMenuFolder">
        <Directory Id="MenuFolder" Name="AvBench">
          <Component Id="Shortcut" Guid="9a7e3c1d-5b2f-4e6a-8c0d-7f1e2b3a4c5d">
            <Shortcut Id="MenuShortcut" Name="AvBench" Target="[INSTALLDIR]product\\Korvane.exe" WorkingDirectory="INSTALLDIR"/>
            <RemoveFolder Id="MenuFolder" On="uninstall"/>
            <RegistryValue Root="HKCU" Key="Software\\AvBench" Name="installed" Type="integer" Value="1" KeyPath="yes"/>
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Complete" Level="1">''')
for c in comps + ['Shortcut']:
    print('      <ComponentRef Id="%s"/>' % c)
print('''    </Feature>
  </Product>
</Wix>''')
PY
}

# --- the Wine side --------------------------------------------------------------
template=""
wine_note=""
if [ "$with_wine" = 1 ]; then
  if [ -f "$wine_build/CMakeCache.txt" ]; then
    # A copy of the template prefix that scripts/wine-run.sh boots.
    template="$work/prefix-template"
    AV_WINE_ARCH=win32 AV_WINE_KEEP_PREFIX="$template" scripts/wine-run.sh cmd /c exit >/dev/null 2>&1 || true
    prefix="$work/prefix"
  else
    wine_note="no Windows build at $wine_build (cmake --preset windows)"
  fi
fi

# run_in_wine FOLDER MIN_FILES COMMAND...: a fresh prefix, its wineserver up,
# then the command timed; success is exit code 0 and at least MIN_FILES
# files below C:\FOLDER.
run_in_wine() {
  local folder="$1" min_files="$2" r
  shift 2
  rm -rf "$prefix"
  cp -a "$template" "$prefix"
  WINEPREFIX="$prefix" WINEDEBUG=-all wineserver -p
  WINEPREFIX="$prefix" WINEDEBUG=-all wine cmd /c exit >/dev/null 2>&1 || true
  # Unattended, no installer opens a window: no display is needed.
  r="$(unset DISPLAY WAYLAND_DISPLAY
       export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
       measure "$@")"
  local found
  found="$(find "$prefix/drive_c/$folder" -type f 2>/dev/null | wc -l)"
  if [ "${r##* }" = 0 ] && [ "$found" -ge "$min_files" ]; then
    echo "$r"
  else
    cat "$work/err.txt" "$prefix/drive_c/av-bench.log" >&2 2>/dev/null || true
    echo "bench: $* ended with ${r##* }, $found files" >&2
    echo "${r% *} 1"
  fi
  WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
}

echo "payload benchmark: $(nproc) cores, $runs rounds, medians; load at start: $(cut -d' ' -f1-3 /proc/loadavg)"
# bench_installer BUILD DEST: builds InstallBench in the Windows build folder
# BUILD with this shape's payload and copies it to DEST; the build's output
# goes to $work/build.txt. Fails when it does not build.
bench_installer() {
  local build=$1 dest=$2 status=0
  mkdir -p "$build/bench"
  cp "$payload" "$build/bench/payload.bz2"
  if nice cmake --build "$build" --target InstallBench >"$work/build.txt" 2>&1; then
    cp "$build/bin/InstallBench.exe" "$dest"
  else
    status=1
  fi
  rm -f "$build/bench/payload.bz2"
  return $status
}

for shape in $shapes; do
  case $shape in
    large) mb="${AV_BENCH_MB:-64}"; files=0 ;;
    small) mb="${AV_BENCH_SMALL_MB:-30}"; files="${AV_BENCH_SMALL_FILES:-3000}" ;;
    *) echo "unknown shape $shape (large, small)" >&2; exit 2 ;;
  esac
  src="$work/src"
  rm -rf "$src"
  mkdir -p "$src"
  make_files "$src" "$mb" "$files"
  bulk_files=$(wc -l <"$src/bulk.manifest")

  # With a Windows build, the sample product goes in too (the installer runs
  # the main program and registers the uninstaller, as on a real release);
  # the peers get the same files below product\.
  product="$wine_build/product"
  manifest="$src/payload.manifest"
  if [ -n "$template" ] && [ -f "$product/payload.manifest" ]; then
    product="$(cd "$product" && pwd)"
    awk -F'\t' -v dir="$product" 'BEGIN{OFS="\t"} NF==3 { $1 = dir "/" $1; print }' \
      "$product/payload.manifest" > "$manifest.product"
    # The bulk first, the product's files (main program last) after it.
    cat "$src/bulk.manifest" "$manifest.product" > "$manifest"
    mkdir -p "$src/tree/product"
    cut -f1 "$manifest.product" | while IFS= read -r f; do cp "$f" "$src/tree/product/"; done
  else
    cp "$src/bulk.manifest" "$manifest"
  fi
  payload="$work/payload.bz2"
  "$avpack" pack "$manifest" "$payload"
  compressed=$(stat -c %s "$payload")
  uncompressed=$(bzip2 -dc "$payload" | wc -c)

  # The installers of this shape.
  ours="" ours_note="$wine_note" compared="" compared_note=""
  declare -A peer_exe=() peer_note=()
  if [ -n "$template" ]; then
    if bench_installer "$wine_build" "$work/InstallBench.exe"; then
      ours="$work/InstallBench.exe"
    else
      ours_note="InstallBench did not build (see above)"
      cat "$work/build.txt" >&2
    fi
    if [ -n "$compare_build" ]; then
      if bench_installer "$compare_build" "$work/InstallCompared.exe"; then
        compared="$work/InstallCompared.exe"
      else
        compared_note="InstallBench of $compare_build did not build"
      fi
    fi
    for peer in nsis-bzip2 nsis-lzma msi; do
      if [ "$with_peers" != 1 ]; then peer_note[$peer]="AV_BENCH_PEERS=0"; continue; fi
      case $peer in
        nsis-*)
          if ! command -v makensis >/dev/null; then peer_note[$peer]="no makensis (Debian package nsis)"; continue; fi
          make_nsis_script "$src/tree" "${peer#nsis-}" "$work/$peer.exe" >"$work/$peer.nsi"
          if nice makensis -V1 "$work/$peer.nsi" >"$work/build.txt" 2>&1; then
            peer_exe[$peer]="$work/$peer.exe"
          else
            peer_note[$peer]="makensis failed: $(tail -n 2 "$work/build.txt" | tr '\n' ' ')"
          fi ;;
        msi)
          if ! command -v wixl >/dev/null; then peer_note[$peer]="no wixl (Debian package wixl)"; continue; fi
          make_wxs "$src/tree" >"$work/bench.wxs"
          if (cd "$src/tree" && nice wixl -o "$work/bench.msi" "$work/bench.wxs") >"$work/build.txt" 2>&1; then
            peer_exe[$peer]="$work/bench.msi"
          else
            peer_note[$peer]="wixl failed: $(tail -n 2 "$work/build.txt" | tr '\n' ' ')"
          fi ;;
      esac
    done
  fi
  rm -rf "$src/tree"

  # --- the rounds: every command once per round, in a turning order ---------
  commands=(bzip verify extract ours nsis-bzip2 nsis-lzma msi)
  [ -z "$compare_avpack" ] || commands+=(verify-cmp extract-cmp)
  [ -z "$compared" ] || commands+=(ours-cmp)
  for c in "${commands[@]}"; do : >"$work/results.$c"; done
  phases=""
  for round in $(seq "$runs"); do
    n=${#commands[@]}
    for i in $(seq 0 $((n - 1))); do
      c="${commands[$(((i + round) % n))]}"
      case $c in
        bzip) measure bzip2 -dc "$payload" >>"$work/results.$c" ;;
        verify) measure "$avpack" verify "$payload" >>"$work/results.$c" ;;
        verify-cmp) measure "$compare_avpack" verify "$payload" >>"$work/results.$c" ;;
        extract | extract-cmp)
          rm -rf "$work/root"
          if [ "$c" = extract ]; then
            r="$(measure "$avpack" extract --phases "$payload" "$work/root")"
          else
            r="$(measure "$compare_avpack" extract "$payload" "$work/root")"
          fi
          if [ "${r##* }" = 0 ] && [ "$(find "$work/root/Install" -type f | wc -l)" -ge "$bulk_files" ]; then
            [ "$c" != extract ] || phases="$(grep '^phases:' "$work/err.txt" || true)"
          else
            r="${r% *} 1"
          fi
          echo "$r" >>"$work/results.$c"
          rm -rf "$work/root" ;;
        ours | ours-cmp)
          exe="$ours"
          [ "$c" = ours ] || exe="$compared"
          [ -n "$exe" ] || continue
          run_in_wine AvBench "$bulk_files" wine "$exe" /VERYSILENT /LANG=1 '/DIR=C:\AvBench' \
            '/LOG=C:\av-bench.log' >>"$work/results.$c" ;;
        nsis-*)
          [ -n "${peer_exe[$c]:-}" ] || continue
          run_in_wine PeerBench "$bulk_files" wine "${peer_exe[$c]}" /S '/D=C:\PeerBench' >>"$work/results.$c" ;;
        msi)
          [ -n "${peer_exe[$c]:-}" ] || continue
          run_in_wine "Program Files/PeerBench" "$bulk_files" wine msiexec /qn /i "$(winepath -w "${peer_exe[$c]}" 2>/dev/null)" \
            >>"$work/results.$c" ;;
      esac
    done
  done
  median() { [ -s "$work/results.$1" ] && median_of <"$work/results.$1" || true; }

  # --- report ---------------------------------------------------------------
  echo
  echo "shape $shape: $((bulk_files)) files + the sample product; $((uncompressed / 1024)) KiB uncompressed ($uncompressed bytes), $((compressed / 1024)) KiB compressed; load now $(cut -d' ' -f1-3 /proc/loadavg)"
  row command wall_s cpu_s ratio peak_KiB goal
  m_bzip="$(median bzip)"
  read -r w_bzip _ _ s_bzip <<<"$m_bzip"
  if [ "$s_bzip" != 0 ]; then echo "bzip2 -dc FAILED: no reference time"; exit 1; fi
  report_row "bzip2 -dc" "$m_bzip" "reference" "$w_bzip" ""
  report_row "avpack verify" "$(median verify)" "" "$w_bzip" 0.65 32768
  report_row "avpack extract" "$(median extract)" "" "$w_bzip" 1.2 32768
  if [ -n "$compare_avpack" ]; then
    report_row "verify (compared)" "$(median verify-cmp)" "" "$w_bzip" ""
    report_row "extract (compared)" "$(median extract-cmp)" "" "$w_bzip" ""
  fi
  if [ -n "$phases" ]; then
    # Where the extraction's time goes (the last round).
    echo "  avpack extract $phases"
  fi
  if [ -n "$template" ] || [ "$with_wine" = 1 ]; then
    m_nsis="$(median nsis-bzip2)"
    w_nsis=0
    if [ -n "$m_nsis" ]; then read -r w_nsis _ _ s_nsis <<<"$m_nsis"; [ "$s_nsis" = 0 ] || w_nsis=0; fi
    if [ "$w_nsis" = 0 ]; then
      echo "  (no NSIS bzip2 time: the Wine rows have no reference)"
    fi
    report_row "ours (Wine)" "$(median ours)" "$ours_note" "$w_nsis" 1.0
    [ -z "$compare_build" ] || report_row "ours compared (Wine)" "$(median ours-cmp)" "$compared_note" "$w_nsis" ""
    report_row "NSIS bzip2 (Wine)" "$m_nsis" "${peer_note[nsis-bzip2]:-${wine_note:-reference}}" "$w_nsis" ""
    report_row "NSIS lzma (Wine)" "$(median nsis-lzma)" "${peer_note[nsis-lzma]:-$wine_note}" "$w_nsis" ""
    report_row "MSI wixl (Wine)" "$(median msi)" "${peer_note[msi]:-$wine_note}" "$w_nsis" ""
  fi
  unset peer_exe peer_note
done
echo
[ "$failed" = 0 ] || { echo "a command FAILED"; exit 1; }
[ "$missed" = 0 ] && echo "all goals met" || echo "some goals MISSED"

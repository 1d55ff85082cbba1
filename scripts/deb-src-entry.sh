#!/usr/bin/env bash
# Writes the deb-src entry the bootstrap needs (source packages of bzip2,
# Boost and GoogleTest) from this machine's own Debian entries, so that
# source packages come from the mirror, suites and keys the binary packages
# come from (a company mirror, a proxy or a snapshot included).
#
#   deb-src-entry.sh [--apt-dir DIR] [--output FILE]
#
# DIR is apt's configuration folder (default /etc/apt); its sources.list and
# sources.list.d/*.list (one-line format) and sources.list.d/*.sources
# (deb822) are read. FILE (default DIR/sources.list.d/korvane-deb-src.sources)
# is this script's own: it is never read as a source, and is rewritten
# whenever what it should say changes.
#
# An entry is copied when it is an enabled "deb" entry signed with Debian's
# archive keyring: its Signed-By names a keyring file "debian-archive-*", or
# it names no key and looks like Debian's archive (a suite such as bookworm,
# bookworm-updates, bookworm-security, Debian's components only) while apt's
# own trusted keys are Debian's archive keys. Its URIs, suites, components
# and Signed-By are copied. Third-party repositories, cdrom, file and copy
# entries are left out, and so are suites an enabled deb-src entry of the
# machine already serves.
#
# Prints one line: "written FILE", "unchanged FILE", "removed FILE" (every
# suite is served already) or "served" (nothing to write). Exits 1 with a
# message when no Debian entry can be read. Needs no network and no apt
# update; writes nothing but FILE (through sudo when FILE's folder is not
# writable and the caller is not root).
set -euo pipefail

fail() { printf 'deb-src-entry: %s\n' "$*" >&2; exit 1; }

APT_DIR=/etc/apt
OUTPUT=""
while [ $# -gt 0 ]; do
  case "$1" in
    --apt-dir) [ $# -ge 2 ] || fail "--apt-dir needs a folder"; APT_DIR=$2; shift 2 ;;
    --output) [ $# -ge 2 ] || fail "--output needs a file"; OUTPUT=$2; shift 2 ;;
    *) fail "unknown argument: $1 (use --apt-dir DIR, --output FILE)" ;;
  esac
done
OWN_NAME=korvane-deb-src.sources
[ -n "$OUTPUT" ] || OUTPUT="$APT_DIR/sources.list.d/$OWN_NAME"

DEBIAN_COMPONENTS=" main contrib non-free non-free-firmware "
# Debian's suites: a code name, or one with Debian's suffixes.
DEBIAN_SUITE='^[a-z]+(-(updates|security|backports|backports-sloppy|proposed-updates)|/updates)?$'

# apt's own trusted keys (used by an entry without Signed-By) are Debian's
# archive keys when trusted.gpg.d holds them.
global_keys_debian=0
for key in "$APT_DIR"/trusted.gpg.d/debian-archive-*; do
  [ -e "$key" ] && global_keys_debian=1 && break
done

# The entries read: one per URI, fields separated by SEP (no field holds it).
#   type  uri  suites(space separated)  components  signed-by
SEP=$'\x1f'
entries=()

trim() { local s=$1; s="${s#"${s%%[![:space:]]*}"}"; s="${s%"${s##*[![:space:]]}"}"; printf '%s' "$s"; }
lower() { printf '%s' "$1" | tr '[:upper:]' '[:lower:]'; }

add_entry() {  # add_entry TYPES URIS SUITES COMPONENTS SIGNED_BY
  local types=$1 uris=$2 suites=$3 components=$4 signed=$5 type uri
  # A key written into the entry itself is not Debian's keyring file.
  [[ $signed != *$'\n'* ]] || signed="(a key block)"
  for type in $types; do
    [ "$type" = deb ] || [ "$type" = deb-src ] || continue
    for uri in $uris; do
      entries+=("$type$SEP$uri$SEP$suites$SEP$components$SEP$signed")
    done
  done
}

read_one_line_file() {  # a sources.list or *.list file
  local line type options uri suite signed option rest
  local -a words
  while IFS= read -r line || [ -n "$line" ]; do
    line=${line%%#*}
    line=$(trim "$line")
    [ -n "$line" ] || continue
    read -r -a words <<<"$line"
    type=${words[0]}
    [ "$type" = deb ] || [ "$type" = deb-src ] || continue
    words=("${words[@]:1}")
    options=""
    if [ ${#words[@]} -gt 0 ] && [[ ${words[0]} == \[* ]]; then
      # The options between brackets, which may hold spaces.
      rest=${line#*\[}
      options=${rest%%\]*}
      rest=${rest#*\]}
      read -r -a words <<<"$rest"
    fi
    [ ${#words[@]} -ge 2 ] || continue
    uri=${words[0]}
    suite=${words[1]}
    signed=""
    for option in $options; do
      case "$option" in
        signed-by=*) signed=${option#signed-by=} ;;
      esac
    done
    add_entry "$type" "$uri" "$suite" "${words[*]:2}" "$signed"
  done <"$1"
}

read_deb822_file() {  # a *.sources file: stanzas of fields
  local line name value field=""
  local -A stanza=()
  flush() {
    if [ ${#stanza[@]} -gt 0 ]; then
      local enabled
      enabled=$(lower "$(trim "${stanza[enabled]:-yes}")")
      if [ "$enabled" != no ]; then
        add_entry "${stanza[types]:-}" "${stanza[uris]:-}" "${stanza[suites]:-}" "${stanza[components]:-}" \
          "${stanza[signed-by]:-}"
      fi
    fi
    stanza=()
    field=""
  }
  while IFS= read -r line || [ -n "$line" ]; do
    if [[ $line == \#* ]]; then
      continue
    fi
    if [ -z "$(trim "$line")" ]; then
      flush
      continue
    fi
    if [[ $line == [[:space:]]* ]]; then
      # A continuation line (an inline key block): kept with its line end,
      # so that such a key is told apart from a keyring's path.
      [ -n "$field" ] && stanza[$field]+=$'\n'"$(trim "$line")"
      continue
    fi
    name=${line%%:*}
    [ "$name" != "$line" ] || continue
    value=${line#*:}
    field=$(lower "$(trim "$name")")
    stanza[$field]=$(trim "$value")
  done <"$1"
  flush
}

[ -d "$APT_DIR" ] || fail "$APT_DIR is not a folder this user can read"
# What could not be read is named when no Debian entry is found.
unreadable=()
for place in "$APT_DIR" "$APT_DIR/sources.list.d"; do
  [ ! -d "$place" ] || { [ -r "$place" ] && [ -x "$place" ]; } || unreadable+=("$place")
done
shopt -s nullglob
if [ -f "$APT_DIR/sources.list" ]; then
  if [ -r "$APT_DIR/sources.list" ]; then
    read_one_line_file "$APT_DIR/sources.list"
  else
    unreadable+=("$APT_DIR/sources.list")
  fi
fi
for file in "$APT_DIR"/sources.list.d/*.list "$APT_DIR"/sources.list.d/*.sources; do
  [ "$(basename "$file")" != "$OWN_NAME" ] || continue
  [ "$file" -ef "$OUTPUT" ] && continue
  [ -r "$file" ] || { unreadable+=("$file"); continue; }
  case "$file" in
    *.list) read_one_line_file "$file" ;;
    *.sources) read_deb822_file "$file" ;;
  esac
done

# Is this deb entry Debian's?
debian_entry() {  # debian_entry URI SUITES COMPONENTS SIGNED_BY
  local uri=$1 suites=$2 components=$3 signed=$4 key suite component
  case "$uri" in
    cdrom:* | file:* | copy:*) return 1 ;;
  esac
  [ -n "$suites" ] && [ -n "$components" ] || return 1
  if [ -n "$signed" ]; then
    for key in ${signed//,/ }; do
      case "$(basename "$key")" in
        debian-archive-*) return 0 ;;
      esac
    done
    return 1
  fi
  [ "$global_keys_debian" -eq 1 ] || return 1
  for suite in $suites; do
    [[ $suite =~ $DEBIAN_SUITE ]] || return 1
  done
  for component in $components; do
    [[ $DEBIAN_COMPONENTS == *" $component "* ]] || return 1
  done
}

# The suites already served by a deb-src entry of the machine, as "URI SUITE".
declare -A served=()
for entry in "${entries[@]}"; do
  IFS=$SEP read -r type uri suites components signed <<<"$entry"
  [ "$type" = deb-src ] || continue
  for suite in $suites; do served["${uri%/} $suite"]=1; done
done

# The deb-src entries to write, grouped by URI, components and key (their
# suites together), in the order first read.
declare -A group_suites=()
groups=()
found_debian=0
for entry in "${entries[@]}"; do
  IFS=$SEP read -r type uri suites components signed <<<"$entry"
  [ "$type" = deb ] || continue
  debian_entry "$uri" "$suites" "$components" "$signed" || continue
  found_debian=1
  group="$uri$SEP$components$SEP$signed"
  for suite in $suites; do
    [ -z "${served["${uri%/} $suite"]:-}" ] || continue
    if [ -z "${group_suites[$group]+set}" ]; then
      groups+=("$group")
      group_suites[$group]=""
    fi
    [[ " ${group_suites[$group]} " == *" $suite "* ]] || group_suites[$group]+="${group_suites[$group]:+ }$suite"
  done
done

if [ "$found_debian" -eq 0 ]; then
  [ ${#unreadable[@]} -eq 0 ] || printf 'deb-src-entry: not readable: %s\n' "${unreadable[*]}" >&2
  fail "no enabled Debian entry (\"deb\", signed with Debian's archive keyring) in $APT_DIR/sources.list or $APT_DIR/sources.list.d/: cannot tell where Debian's source packages are; add a deb-src entry for Debian's archive by hand"
fi

SUDO=""
if [ "$(id -u)" -ne 0 ] && [ ! -w "$(dirname "$OUTPUT")" ]; then
  SUDO=sudo
fi

if [ ${#groups[@]} -eq 0 ]; then
  if [ -e "$OUTPUT" ]; then
    $SUDO rm -f "$OUTPUT"
    echo "removed $OUTPUT"
  else
    echo "served"
  fi
  exit 0
fi

content="# Written by scripts/bootstrap.sh from this machine's Debian entries (rewritten by it):"$'\n'
content+="# the source packages of the same mirrors, suites, components and keys."$'\n'
for group in "${groups[@]}"; do
  IFS=$SEP read -r uri components signed <<<"$group"
  content+=$'\n'"Types: deb-src"$'\n'"URIs: $uri"$'\n'"Suites: ${group_suites[$group]}"$'\n'"Components: $components"$'\n'
  [ -z "$signed" ] || content+="Signed-By: $signed"$'\n'
done

if [ -f "$OUTPUT" ] && [ "$(cat "$OUTPUT")"$'\n' = "$content" ]; then
  echo "unchanged $OUTPUT"
  exit 0
fi
[ -d "$(dirname "$OUTPUT")" ] || fail "no folder for $OUTPUT"
# Written beside and moved into place: apt never reads half an entry.
printf '%s' "$content" | $SUDO tee "$OUTPUT.new" >/dev/null
$SUDO chmod 0644 "$OUTPUT.new"
$SUDO mv -f "$OUTPUT.new" "$OUTPUT"
echo "written $OUTPUT"

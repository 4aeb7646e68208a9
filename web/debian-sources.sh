#!/bin/sh
# Fetches Debian source packages (bookworm, main) into a folder, each only
# when the folder holds none of it yet:
#
#   sh debian-sources.sh DIR PACKAGE...
#
# apt checks them as it checks any package it installs: the index of
# sources is signed with Debian's archive key, the index holds each .dsc's
# hashes and the .dsc those of the package's files. apt reads only this
# script's own list of sources, kept in a temporary folder while it runs;
# the system's own lists and settings stay as they are. A download cut short
# leaves no .dsc, so the next run fetches the package again.
set -eu
dir=$1
shift
missing() {
  missing=""
  for package in "$@"; do
    ls "$dir/${package}"_*.dsc >/dev/null 2>&1 || missing="$missing $package"
  done
}
missing "$@"
[ -z "$missing" ] && exit 0
# One fetch at a time into the folder (builds may share it); whoever waited
# finds what the other fetched.
mkdir -p "$dir"
exec 9>"$dir/.lock"
flock 9
missing "$@"
[ -z "$missing" ] && exit 0

echo "kit: fetching Debian's sources of$missing into $dir"
apt=$(mktemp -d "${TMPDIR:-/tmp}/kit-debian-sources.XXXXXX")
trap 'rm -rf "$apt"' EXIT
mkdir -p "$apt/lists/partial" "$apt/parts" "$apt/cache" "$apt/incoming"
# As root, apt downloads as its own user, who must be able to write there
# (and could not reach a folder in root's home).
if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
  chown -R _apt "$apt"
fi
cat >"$apt/parts/debian-sources.sources" <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
set -- -q -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/parts" \
  -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache"
apt-get "$@" update >/dev/null
incoming=$apt/incoming
# shellcheck disable=SC2086 # one word per package
(cd "$incoming" && apt-get "$@" source --download-only $missing >/dev/null)
# Copied (owned by whoever runs this), each .dsc last, as it marks its
# package complete.
for f in "$incoming"/*; do
  case "$f" in *.dsc) ;; *) cp -f "$f" "$dir/" ;; esac
done
cp -f "$incoming"/*.dsc "$dir/"

#!/bin/sh
# Runs scripts/dist.sh on the build (already built) into a folder of its own
# and checks what it hands out: exactly the one-file page, the page's folder
# as a ZIP and the Debian package, each named with tamarell-cli's version;
# the one-file page is the build's tamarell.html, the ZIP unpacks to one
# folder holding the build's page files, and the package says that version.
#
# Usage: check-dist.sh SOURCE_DIR BUILD_DIR TAMARELL_CLI
set -eu
source=$1
build=$2
cli=$3

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
TAMARELL_DIST_DIR=$work/dist "$source/scripts/dist.sh" --no-build "$build" >"$work/dist.log" 2>&1 ||
    fail "scripts/dist.sh failed: $(cat "$work/dist.log")"

version=$("$cli" --version | sed 's/^tamarell-cli //')
arch=$(dpkg --print-architecture)
expected="tamarell-$version.html tamarell-web-$version.zip tamarell_${version}_$arch.deb"
found=$(cd "$work/dist" && ls | sort | tr '\n' ' ' | sed 's/ $//')
[ "$found" = "$(printf '%s\n' $expected | sort | tr '\n' ' ' | sed 's/ $//')" ] ||
    fail "build/dist holds '$found', expected '$expected'"

cmp "$work/dist/tamarell-$version.html" "$build/web/tamarell.html" ||
    fail "tamarell-$version.html is not the build's tamarell.html"

mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$work/dist/tamarell-web-$version.zip") || fail "the ZIP does not unpack"
[ "$(ls "$work/unpacked")" = "tamarell-web-$version" ] ||
    fail "the ZIP unpacks to '$(ls "$work/unpacked")', not one folder tamarell-web-$version"
diff -r "$build/web" "$work/unpacked/tamarell-web-$version" >"$work/web.diff" ||
    fail "the ZIP's folder differs from the build's page: $(cat "$work/web.diff")"

deb_version=$(dpkg-deb -f "$work/dist/tamarell_${version}_$arch.deb" Version) || fail "the package does not read"
[ "$deb_version" = "$version" ] || fail "the package says version $deb_version, tamarell-cli $version"
echo "scripts/dist.sh hands out the three files"

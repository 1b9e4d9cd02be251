#!/bin/sh
# Makes the Debian package of the build, installs it on this machine with
# apt-get (which must find every dependency it declares), and checks the
# installed programs:
# - tamarell-cli from /usr/bin is the package's version and, run in an empty
#   folder, finds the installed data files (/usr/share/tamarell) and writes
#   the same border.ds.gba from the sample frame as the build tree's own
#   tamarell-cli and data files;
# - with the window: /usr/bin/tamarell finds every library it links and a Qt
#   platform plugin, and keeps running under a virtual X display.
# The package is removed again afterwards. A tamarell already installed here
# is left alone: the test refuses to run rather than replace it.
#
# - with the web page: "Tamarell Studio" hands the installed page to the
#   desktop's browser (xdg-open, here with a stand-in browser that notes what
#   it is given), and that page is the build's.
#
# Usage: install-package.sh BUILD_DIR TAMARELL_CLI KESTRIN_DAT TEST_BIN WITH_WINDOW(0|1) [WITH_WEB(0|1)]
set -eu
build=$1
cli=$2
template=$3
loader=$4
window=$5
web=${6:-0}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

[ "$(id -u)" -eq 0 ] || fail "installing the package needs root (CI runs this label as root)"
if dpkg-query -W -f='${Status}' tamarell 2>/dev/null | grep -q "installed"; then
    fail "a tamarell package is already installed on this machine; remove it first, this test will not replace it"
fi
command -v dpkg-shlibdeps >/dev/null 2>&1 || fail "dpkg-shlibdeps is missing (Debian package dpkg-dev)"

work=$(mktemp -d)
installed=0
cleanup() {
    if [ "$installed" -eq 1 ]; then
        DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 remove --purge -y -qq tamarell \
            >"$work/remove.log" 2>&1 || echo "could not remove the tamarell package: $(cat "$work/remove.log")" >&2
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# --- The package ---------------------------------------------------------------
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$work/cpack.log")"
set -- "$work"/deb/tamarell_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "cpack made no single tamarell_*.deb: $(ls "$work/deb")"
deb=$1

# Dependencies from the programs' own libraries (dpkg-shlibdeps), not a list
# that can drift: the C and C++ runtimes, libjpeg for the pictures, and Qt
# with its platform plugins for the window.
depends=$(dpkg-deb -f "$deb" Depends)
expected="libc6 libstdc++6 libjpeg62-turbo"
[ "$window" -eq 1 ] && expected="$expected libqt6widgets6 libqt6gui6 libqt6core6 qt6-qpa-plugins"
[ "$web" -eq 1 ] && expected="$expected xdg-utils"
for package in $expected; do
    printf '%s\n' "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qxF "$package" ||
        fail "the package does not depend on $package; Depends: $depends"
done

dpkg-deb -c "$deb" | awk '{print $NF}' >"$work/contents.txt"
files="./usr/bin/tamarell-cli ./usr/share/tamarell/kestrin.dat ./usr/share/tamarell/test.bin
       ./usr/share/man/man1/tamarell-cli.1.gz"
[ "$window" -eq 1 ] && files="$files ./usr/bin/tamarell ./usr/share/applications/tamarell.desktop
       ./usr/share/metainfo/org.tamarell.tamarell.metainfo.xml ./usr/share/icons/hicolor/48x48/apps/tamarell.png"
[ "$web" -eq 1 ] && files="$files ./usr/share/tamarell/web/index.html ./usr/share/tamarell/web/tamarell.js
       ./usr/share/tamarell/web/tamarell.wasm ./usr/share/tamarell/web/tamarell-wasm.js
       ./usr/share/tamarell/web/tamarell.html ./usr/share/applications/tamarell-studio.desktop"
for file in $files; do
    grep -qxF "$file" "$work/contents.txt" || fail "the package lacks $file"
done
! grep -v '^\./usr/' "$work/contents.txt" | grep -qv '^\./$' || fail "the package installs outside /usr"

# --- Installed -------------------------------------------------------------------
installed=1
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "$deb" \
    >"$work/install.log" 2>&1 || fail "apt-get install $deb failed: $(cat "$work/install.log")"

version=$(/usr/bin/tamarell-cli --version) || fail "/usr/bin/tamarell-cli --version failed"
[ "$version" = "tamarell-cli $(dpkg-deb -f "$deb" Version)" ] ||
    fail "/usr/bin/tamarell-cli says '$version'; the package is version $(dpkg-deb -f "$deb" Version)"

mkdir "$work/run" "$work/expected"
(cd "$work/run" && /usr/bin/tamarell-cli) || fail "/usr/bin/tamarell-cli failed in an empty folder"
[ -f "$work/run/border.ds.gba" ] || fail "/usr/bin/tamarell-cli wrote no border.ds.gba"
(cd "$work/expected" && "$cli" --template "$template" --loader "$loader") || fail "the build tree's $cli failed"
cmp "$work/run/border.ds.gba" "$work/expected/border.ds.gba" ||
    fail "the installed tamarell-cli built another border.ds.gba than the build tree's"

if [ "$window" -eq 1 ]; then
    missing=$(ldd /usr/bin/tamarell | grep 'not found' || true)
    [ -z "$missing" ] || fail "/usr/bin/tamarell lacks libraries: $missing"
    command -v xvfb-run >/dev/null 2>&1 || fail "xvfb-run is missing (Debian package xvfb)"
    # Still running after a few seconds is the pass: without a platform
    # plugin Qt aborts at once.
    status=0
    xvfb-run -a timeout 5 /usr/bin/tamarell >"$work/window.log" 2>&1 || status=$?
    [ "$status" -eq 124 ] || fail "/usr/bin/tamarell ended with status $status: $(cat "$work/window.log")"
fi
if [ "$web" -eq 1 ]; then
    # Outside a desktop session xdg-open hands the page to $BROWSER.
    command -v xdg-open >/dev/null 2>&1 || fail "xdg-open is missing although the package depends on xdg-utils"
    printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s"\n' "$work/opened.txt" >"$work/browser"
    chmod +x "$work/browser"
    studio_exec=$(sed -n 's/^Exec=//p' /usr/share/applications/tamarell-studio.desktop)
    env -u DISPLAY -u WAYLAND_DISPLAY XDG_CURRENT_DESKTOP= BROWSER="$work/browser" sh -c "$studio_exec" ||
        fail "Tamarell Studio's command '$studio_exec' failed"
    opened=$(cat "$work/opened.txt" 2>/dev/null) || fail "Tamarell Studio opened no browser"
    page=${opened#file://}
    [ "$page" = /usr/share/tamarell/web/index.html ] || fail "Tamarell Studio gave the browser '$opened'"
    cmp "$page" "$build/web/index.html" || fail "the installed page is not the build's"
fi
echo "the package installs and works"

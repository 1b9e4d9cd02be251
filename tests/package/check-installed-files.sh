#!/bin/sh
# Installs the build under /usr in a staging root of its own (DESTDIR) and
# checks what a desktop install adds beside the programs:
# - the manual page renders without troff warnings and describes every
#   option that tamarell-cli --help lists, with the same short name and value;
# - with the web edition: the page's folder is installed whole under
#   /usr/share/tamarell/web, and "Tamarell Studio", a second desktop entry
#   that passes its validator, opens its index.html with xdg-open;
# - with the window: the desktop entry and the AppStream metainfo pass their
#   validators, the entry's program and icon are installed, and each icon
#   size is the window's own 32 x 32 icon, scaled by nearest neighbour.
#
# Usage: check-installed-files.sh BUILD_DIR TAMARELL_CLI [APPLICATION_ICO]
# (APPLICATION_ICO, the window's icon, only when the window is built).
set -eu
build=$1
cli=$2
ico=${3:-}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
need() {
    command -v "$1" >/dev/null 2>&1 || fail "$1 is missing (Debian package $2; scripts/setup.sh installs it)"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
DESTDIR=$root cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
    fail "cmake --install failed: $(cat "$work/install.log")"
usr=$root/usr

# --- The manual page ---------------------------------------------------------
need man man-db
page=$usr/share/man/man1/tamarell-cli.1.gz
[ -f "$page" ] || fail "no manual page at $page"
warnings=$(LC_ALL=C MANWIDTH=200 man --warnings -l "$page" 2>&1 >"$work/page.txt") ||
    fail "man cannot render $page"
[ -z "$warnings" ] || fail "the manual page has troff warnings: $warnings"

# Each option line of --help ("  -o, --output FILE  ...", "      --name ...")
# must appear in the rendered page as its tag ("-o, --output=FILE").
"$cli" --help >"$work/help.txt" || fail "$cli --help failed"
sed -n 's/^  \(-[A-Za-z], \)\{0,1\} *\(--[a-z][a-z-]*\)\( [A-Z][A-Z]*\)\{0,1\}  .*/\1\2\3/p' "$work/help.txt" \
    >"$work/options.txt"
[ -s "$work/options.txt" ] || fail "no options found in --help: $(cat "$work/help.txt")"
while IFS= read -r option; do
    tag=$(printf '%s' "$option" | sed 's/ \([A-Z][A-Z]*\)$/=\1/')
    grep -qxF "       $tag" "$work/page.txt" || fail "the manual page does not describe '$tag' (from --help: '$option')"
done <"$work/options.txt"
# --- The web page and "Tamarell Studio" (with the web edition) ---------------
if [ "${TAMARELL_WEB_PAGE:-0}" = 1 ]; then
    need desktop-file-validate desktop-file-utils
    studio=$usr/share/applications/tamarell-studio.desktop
    [ -f "$studio" ] || fail "no desktop entry for the web page at $studio"
    desktop-file-validate "$studio" || fail "desktop-file-validate refuses $studio"
    [ "$(sed -n 's/^Name=//p' "$studio")" = "Tamarell Studio" ] || fail "$studio is not named Tamarell Studio"
    # It opens the installed page, whole: the same files as the build's.
    exec_line=$(sed -n 's/^Exec=//p' "$studio")
    [ "$exec_line" = "xdg-open /usr/share/tamarell/web/index.html" ] ||
        fail "$studio runs '$exec_line', not xdg-open on the installed page"
    diff -r "$build/web" "$usr/share/tamarell/web" >"$work/web.diff" ||
        fail "the installed page differs from the build's: $(cat "$work/web.diff")"
    [ -f "$usr/share/tamarell/web/tamarell.html" ] || fail "the one-file page is not installed"
fi

[ -z "$ico" ] && exit 0

# --- The desktop entry and the metainfo ------------------------------------
need desktop-file-validate desktop-file-utils
need appstreamcli appstream
entry=$usr/share/applications/tamarell.desktop
metainfo=$usr/share/metainfo/org.tamarell.tamarell.metainfo.xml
desktop-file-validate "$entry" || fail "desktop-file-validate refuses $entry"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate refuses $metainfo"
# The whole tree: the metainfo's launchable names the installed entry.
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree refuses the installed tree"

exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ -x "$usr/bin/${exec_line%% *}" ] || fail "the entry starts '$exec_line', which is not installed in /usr/bin"
icon=$(sed -n 's/^Icon=//p' "$entry")

# --- The icons -----------------------------------------------------------------
need identify imagemagick
icons=$usr/share/icons/hicolor
for side in 16 32 48 64 128 256; do
    png=$icons/${side}x${side}/apps/$icon.png
    [ -f "$png" ] || fail "no $side x $side icon at $png"
    size=$(identify -format '%m %wx%h' "$png") || fail "$png is not a picture"
    [ "$size" = "PNG ${side}x${side}" ] || fail "$png is '$size', not a ${side}x${side} PNG"
done
# Scaled down again by nearest neighbour, every size from 32 up gives back the
# window's icon pixel for pixel. Both go onto magenta first, which no pixel of
# the icon has: compare alone counts transparent and opaque black as equal.
convert "$ico" -background magenta -alpha remove "$work/window-icon.png"
for side in 32 64 128 256; do
    convert "$icons/${side}x${side}/apps/$icon.png" -sample 32x32 -background magenta -alpha remove "$work/sampled.png"
    differ=$(compare -metric AE "$work/window-icon.png" "$work/sampled.png" null: 2>&1) || true
    [ "$differ" = 0 ] || fail "the $side x $side icon is not the window's icon scaled ($differ pixels differ)"
done
echo "installed files check out"

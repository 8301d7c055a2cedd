#!/usr/bin/env bash
# An installation into a scratch prefix, checked with outside tools: the
# layout (no pkzip or pkunzip on PATH), the desktop entry, the icons, the
# manual page; and the desktop starter's first and later starts, the program
# running in the data folder it made.
#   install_test.sh BUILD_DIR
set -uo pipefail
build=$1
work=$(mktemp -d /tmp/tovanel-install-XXXXXX)
cleanup() {
    # Programs still running (started in command substitutions, so no
    # children of this shell) are listed in $work/pids.
    [ -f "$work/pids" ] && while read -r pid; do kill "$pid" 2>/dev/null; done <"$work/pids"
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }

# The layout.
for file in bin/tovanel lib/tovanel/pkzip lib/tovanel/pkunzip lib/tovanel/tovanel-start; do
    [ -x "$prefix/$file" ] || fail "$file is not installed as a program"
done
found=$(find "$prefix/bin" "$prefix/sbin" -name 'pk*' 2>/dev/null)
[ -z "$found" ] || fail "archivers on PATH: $found"

# The desktop entry: valid, in the menu's audio category, its Exec the
# installed starter.
entry=$prefix/share/applications/tovanel.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate refuses $entry"
grep -qx 'Categories=AudioVideo;Audio;' "$entry" || fail "Categories: $(grep Categories "$entry")"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ "$exec_line" = "$prefix/lib/tovanel/tovanel-start" ] || fail "Exec=$exec_line"
icon=$(sed -n 's/^Icon=//p' "$entry")

# The icons, each the size its folder says.
for size in 16 32 48; do
    png=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
    got=$(identify -format '%wx%h' "$png" 2>&1) || got="unreadable"
    [ "$got" = "${size}x${size}" ] || fail "$png: $got"
done
svg=$prefix/share/icons/hicolor/scalable/apps/$icon.svg
python3 -c 'import sys, xml.dom.minidom as m; d = m.parse(sys.argv[1]); assert d.documentElement.tagName == "svg"' "$svg" ||
    fail "$svg is no SVG"

# The manual page: man finds it in the prefix and formats it without a warning.
page=$prefix/share/man/man1/tovanel.1.gz
warnings=$(MANPATH=$prefix/share/man MANWIDTH=80 man --warnings tovanel 2>&1 >"$work/man.txt") ||
    fail "man tovanel fails: $warnings"
[ -z "$warnings" ] || fail "man --warnings: $warnings"
for section in KEYS SETTINGS DRIVES FILES "EXIT STATUS"; do
    grep -q "^$section" "$work/man.txt" || fail "the manual page has no $section"
done
[ -f "$page" ] || fail "no $page"

# The starter, as the menu runs it (the entry's Exec line), on SDL's dummy
# drivers: the program runs in the data folder, which is made on the first
# start with an empty library and a voka.ini naming it.
started() {  # started DATA_FOLDER [VAR=VALUE...]: pid of the program once it runs there
    local folder=$1
    shift
    env "$@" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$exec_line" >"$work/start.log" 2>&1 &
    local pid=$!
    echo "$pid" >>"$work/pids"
    for _ in $(seq 100); do
        if [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$prefix/bin/tovanel" ] &&
           [ "$(readlink "/proc/$pid/cwd")" = "$folder" ]; then
            echo "$pid"
            return 0
        fi
        sleep 0.05
    done
    echo "the program did not start in $folder: $(cat "$work/start.log")" >&2
    return 1
}
stop() {
    kill "$1" 2>/dev/null
    for _ in $(seq 100); do
        # Gone, or a zombie that whoever adopted it has yet to reap.
        state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null) || return 0
        [ "${state:0:1}" != Z ] || return 0
        sleep 0.02
    done
}

mkdir -p "$work/home" "$work/data"
# XDG_DATA_HOME when set (and absolute), else ~/.local/share.
for case in "XDG_DATA_HOME=$work/data:$work/data/tovanel" \
            "XDG_DATA_HOME=:$work/home/.local/share/tovanel" \
            "XDG_DATA_HOME=relative/data:$work/home/.local/share/tovanel"; do
    setting=${case%%:*}
    folder=${case#*:}
    pid=$(started "$folder" HOME="$work/home" "$setting") || { fail "$setting: no start"; continue; }
    stop "$pid"
    [ "$(head -n 1 "$folder/voka.ini")" = 'LibraryPath=C:\LIBRARY' ] || fail "$setting: voka.ini: $(head -n 1 "$folder/voka.ini")"
    [ -d "$folder/LIBRARY" ] && [ -z "$(ls -A "$folder/LIBRARY")" ] || fail "$setting: no empty LIBRARY"
done

# The made voka.ini shows every kind of drive line in its comments: a
# folder, one that behaves as a floppy, a disk image and a set of images.
folder=$work/data/tovanel
for form in '; D=/home/me/Samples' '; A=/media/floppy:720K' '; A=/media/me/STICK/DSKA0000.IMG' \
            '; B=/media/me/STICK/DSKA*.IMG'; do
    grep -qxF -- "$form" "$folder/voka.ini" || fail "the made voka.ini shows no line $form"
done

# A later start keeps what the user made of the folder. The made voka.ini's
# comment lines show drive lines without being any: the wrong lines the
# terminal hears of are the ones added after them, a line of more than
# 10,000 characters whole.
sed -i '1s/.*/LibraryPath=C:\\SAMPLES/' "$folder/voka.ini"
lines=$(wc -l <"$folder/voka.ini")
long="E=$work/$(printf '%010000d' 0)"
printf 'A=%s\nB=%s/nowhere\n%s\n' "$work" "$work" "$long" >>"$folder/voka.ini"
rmdir "$folder/LIBRARY"
if pid=$(started "$folder" HOME="$work/home" XDG_DATA_HOME="$work/data"); then
    for _ in $(seq 100); do [ "$(grep -c "voka.ini line" "$work/start.log")" = 2 ] && break; sleep 0.05; done
    stop "$pid"
    said=$(grep "voka.ini line" "$work/start.log")
    [ "$said" = "tovanel: voka.ini line $((lines + 2)): B=$work/nowhere: no such folder; starting without that drive
tovanel: voka.ini line $((lines + 3)): $long: path too long; starting without that drive" ] ||
        fail "the terminal heard: $said"
else
    fail "second start"
fi
[ "$(head -n 1 "$folder/voka.ini")" = 'LibraryPath=C:\SAMPLES' ] || fail "voka.ini was rewritten"
[ ! -e "$folder/LIBRARY" ] || fail "LIBRARY was made again"

# Through a link to it from elsewhere, the starter finds the installed program.
ln -s "$exec_line" "$work/tovanel-link"
exec_line=$work/tovanel-link
pid=$(started "$folder" HOME="$work/home" XDG_DATA_HOME="$work/data") && stop "$pid" || fail "start through a link"

[ "$failures" -eq 0 ] || exit 1
echo "install checks passed"

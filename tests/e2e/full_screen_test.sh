#!/usr/bin/env bash
# Full screen on a bare X server (Xvfb, no window manager): F11 and
# Alt-Enter cover the whole display with the picture centred in it, and
# give the window back where it was. Checked from outside with xwininfo and
# a screenshot of the root window.
#   full_screen_test.sh TOVANEL
set -uo pipefail
program=$1
for tool in Xvfb xdotool xwininfo xwd convert compare; do
    command -v "$tool" >/dev/null || { echo "SKIP: no $tool"; exit 77; }
done
work=$(mktemp -d /tmp/tovanel-full-screen-XXXXXX)
xvfb=""
app=""
cleanup() {
    [ -z "$app" ] || kill "$app" 2>/dev/null
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# 1000 x 700 takes the picture at its own size, centred at 180, 110.
Xvfb -displayfd 3 -screen 0 1000x700x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
# The number, once the server takes connections: the digits and then a line
# end (the limit is for a server that never starts).
told() { [ "$(wc -l <"$work/display")" -ge 1 ]; }
for _ in $(seq 600); do told && break; sleep 0.05; done
told || { cat "$work/xvfb.log"; echo "FAIL: Xvfb told no display"; exit 1; }
export DISPLAY=:$(cat "$work/display")

mkdir "$work/run" "$work/run/LIB"
printf 'LibraryPath=C:\\LIB\n' >"$work/run/voka.ini"
(cd "$work/run" && exec env -u TOVANEL_DRIVES SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$program") \
    >"$work/app.log" 2>&1 &
app=$!
window=""
for _ in $(seq 100); do
    window=$(xdotool search --name '^Tovanel$' 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { cat "$work/app.log" "$work/xvfb.log"; echo "FAIL: no window on $DISPLAY"; exit 1; }

geometry() { xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /Width:/ {w=$NF} /Height:/ {h=$NF} END {print w "x" h "+" x "+" y}'; }
# Waits for the window to take the geometry wanted; what it has. The limits
# of these waits are for what never comes; each waits for its condition.
settle() {
    local got
    for _ in $(seq 100); do
        got=$(geometry)
        [ "$got" = "$1" ] && break
        sleep 0.1
    done
    echo "$got"
}
shot() { xwd -root -silent | convert xwd:- +repage "$work/$1.png"; }
# The pixels of two pictures that differ.
differing() { compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1; }
# shows NAME GEOMETRY REFERENCE: takes screenshot NAME until its GEOMETRY
# crop (as NAME-crop) is the REFERENCE picture, the picture following the
# window; the pixels that still differ.
shows() {
    local n
    for _ in $(seq 100); do
        shot "$1"
        convert "$work/$1.png" -crop "$2" +repage "$work/$1-crop.png"
        n=$(differing "$3" "$1-crop")
        [ "$n" = "0" ] && break
        sleep 0.1
    done
    echo "$n"
}

xdotool mousemove 999 699
xdotool windowmove "$window" 0 0
got=$(settle "640x480+0+0")
[ "$got" = "640x480+0+0" ] || fail "the window did not move to the corner: $got"
# The program's picture, once it has drawn it there: its desktop has more
# than one colour.
for _ in $(seq 100); do
    shot windowed
    convert "$work/windowed.png" -crop 640x480+0+0 +repage "$work/picture.png"
    [ "$(convert "$work/picture.png" -unique-colors -format '%k' info:)" -gt 1 ] && break
    sleep 0.1
done

for keys in F11 alt+Return; do
    xdotool key --window "$window" "$keys"
    got=$(settle "1000x700+0+0")
    [ "$got" = "1000x700+0+0" ] || fail "$keys: the window is $got, not the whole display"
    n=$(shows full 640x480+180+110 picture)
    [ "$n" = "0" ] || fail "$keys: the centre of the display differs from the window's picture in $n pixels"
    # Nothing of the picture outside its place: the border is black.
    convert "$work/full.png" -fill black -draw "rectangle 180,110 819,589" "$work/border.png"
    colours=$(convert "$work/border.png" -unique-colors -format '%k' info:)
    [ "$colours" = "1" ] || fail "$keys: the picture reaches outside the centre ($colours colours around it)"

    xdotool key --window "$window" "$keys"
    got=$(settle "640x480+0+0")
    [ "$got" = "640x480+0+0" ] || fail "$keys again: the window is $got, not back where it was"
    n=$(shows back 640x480+0+0 picture)
    [ "$n" = "0" ] || fail "$keys again: the picture differs from before in $n pixels"
done

kill -0 "$app" 2>/dev/null || fail "the program ended: $(cat "$work/app.log")"
[ "$failures" -eq 0 ] && echo "full screen on a bare X server: all well"
exit $((failures > 0))

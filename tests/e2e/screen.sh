# Screenshots of the X server: the 320 x 240 frame is scaled by the
# largest whole factor that fits, centred on black, with hard-edged
# pixels, and the credit letters show over a black background.
source "$(dirname "$0")/lib.sh"
command -v import >/dev/null || fail "ImageMagick is not installed"
# 1000 x 700: factor 2 (3 would need 960 x 720), so 640 x 480 at (180, 110).
start_x 1000 700
start_show screen
wait_shown "$PID"
# black_share SHOT: the share of the frame area that is pure black.
black_share() {
  convert "$1" -crop 640x480+180+110 +repage -fill white +opaque black -negate -format '%[fx:mean]' info:
}
# Shots follow what the show has drawn, not the clock: the first with
# letters is during the credits, over black; a later one once the first
# background has come in.
for _ in $(seq 600); do
  import -window root "$WORK/credits.png"
  [ "$(maxof "$WORK/credits.png" 640x480+180+110)" != 0 ] && break
  sleep 0.1
done
in=0
for _ in $(seq 600); do
  import -window root "$WORK/shot.png"
  awk -v b="$(black_share "$WORK/shot.png")" 'BEGIN { exit !(b < 0.5) }' && { in=1; break; }
  sleep 0.2
done
[ "$in" = 1 ] || fail "the first background never came in"
kill -TERM "$PID"
wait_exit "$PID" 30
[ "$RC" = 0 ] || fail "exit code $RC"
assert_silent "$WORK/screen.out" "$WORK/screen.err"

for border in 180x700+0+0 180x700+820+0 1000x110+0+0 1000x110+0+590; do
  [ "$(maxof "$WORK/shot.png" "$border")" = 0 ] || fail "border $border is not black"
done
[ "$(maxof "$WORK/shot.png" 640x480+180+110)" != 0 ] || fail "the frame area shows nothing"

# Each frame pixel is a uniform 2 x 2 block: sampling down and up again
# gives back the same image.
convert "$WORK/shot.png" -crop 640x480+180+110 +repage "$WORK/frame.png"
convert "$WORK/frame.png" -sample 320x240 -sample 640x480 "$WORK/blocky.png"
diff=$(compare -metric AE "$WORK/frame.png" "$WORK/blocky.png" null: 2>&1 || true)
[ "$diff" = 0 ] || fail "pixels are not hard-edged 2 x 2 blocks ($diff differ)"

# During the credits the background is still black: most of the frame
# is black, and nothing at all shows outside it.
black=$(black_share "$WORK/credits.png")
awk -v b="$black" 'BEGIN { exit !(b > 0.6) }' || fail "background not black during credits ($black)"
[ "$(maxof "$WORK/credits.png" 640x480+180+110)" != 0 ] || fail "no credit letters in the frame"
for border in 180x700+0+0 180x700+820+0 1000x110+0+0 1000x110+0+590; do
  [ "$(maxof "$WORK/credits.png" "$border")" = 0 ] || fail "credits: border $border is not black"
done
pass "frame scaled x2, centred, hard-edged; credits over black"

# A screenshot of the X server a few seconds in: the 320 x 240 frame is
# scaled by the largest whole factor that fits, centred on black, with
# hard-edged pixels, and the credit letters show over a black background.
source "$(dirname "$0")/lib.sh"
command -v import >/dev/null || fail "ImageMagick is not installed"
# 1000 x 700: factor 2 (3 would need 960 x 720), so 640 x 480 at (180, 110).
start_x 1000 700
dir=$(make_run_dir screen)
(cd "$dir" && exec "$RESULTRO" >"$WORK/out" 2>"$WORK/err") &
APP_PID=$!
EXTRA_CLEANUP='kill $APP_PID 2>/dev/null'
wait_window >/dev/null || fail "no window"
# Three seconds in the credits stand over black; by nine seconds the
# first background has faded in.
sleep 2.5
import -window root "$WORK/credits.png"
sleep 6
import -window root "$WORK/shot.png"
kill -TERM "$APP_PID"
wait_exit "$APP_PID" 10
[ "$RC" = 0 ] || fail "exit code $RC"
assert_silent "$WORK/out" "$WORK/err"

maxof() { convert "$1" -crop "$2" +repage -format '%[fx:maxima]' info:; }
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
convert "$WORK/credits.png" -crop 640x480+180+110 +repage "$WORK/credits-frame.png"
black=$(convert "$WORK/credits-frame.png" -fill white +opaque black -negate -format '%[fx:mean]' info:)
awk -v b="$black" 'BEGIN { exit !(b > 0.6) }' || fail "background not black during credits ($black)"
pass "frame scaled x2, centred, hard-edged; credits over black"

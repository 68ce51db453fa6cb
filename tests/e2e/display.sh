# The display layer's own checks, in a private X server.
source "$(dirname "$0")/lib.sh"
start_x 1000 700
"$RESULTRO_BIN_DIR/test_display"

#!/usr/bin/env bash
# The OpenGL device drawing straight into the window's own framebuffer (no read-back): the same
# fitted frame between black bars, in a resized window and in full screen, and the pointer mapped
# through the same fit, as the window shows frames from main memory; on desktop OpenGL and on ES.
# Usage: gl_window_resize.sh BUILD_DIR   (needs DISPLAY, xdotool, xvfb-run)
set -euo pipefail
here=$(dirname "$0")
export QR_PROBE_DEVICE=gl EXPECT_DEVICE="gl on window"
bash "$here/window_resize.sh" "$1"
bash "$here/window_scale.sh" "$1"
# The same on OpenGL ES, which the device takes where 3.3 core is not offered.
QR_PROBE_DEVICE=gles EXPECT_DEVICE="gles on window" bash "$here/window_resize.sh" "$1"
# A second start of the runtime in the same process: a new window, and a new context on it.
QR_PROBE_RESTART=1 bash "$here/window_resize.sh" "$1"

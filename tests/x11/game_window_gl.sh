#!/usr/bin/env bash
# The game in a real X window drawing with the OpenGL device: the same screens and ending as
# game_window.sh, and the game reports that OpenGL drew them, showing its frames straight from
# the GPU in the window's own framebuffer (nothing read back).
# Usage: game_window_gl.sh BUILD_DIR   (needs DISPLAY, xdotool)
set -euo pipefail
EXPECT_DEVICE=gl EXPECT_LOG="OpenGL はウィンドウに直接表示します" exec bash "$(dirname "$0")/game_window.sh" "$1" --device gl

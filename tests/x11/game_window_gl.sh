#!/usr/bin/env bash
# The game in a real X window drawing with the OpenGL device: the same screens and ending as
# game_window.sh, and the game reports that OpenGL drew them.
# Usage: game_window_gl.sh BUILD_DIR   (needs DISPLAY, xdotool)
set -euo pipefail
EXPECT_DEVICE=gl exec bash "$(dirname "$0")/game_window.sh" "$1" --device gl

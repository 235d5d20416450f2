#!/usr/bin/env python3
"""Makes the examples' small pictures and sounds (committed under examples/).

Usage: tools/make_example_assets.py [EXAMPLES_DIR]   (the standard library only)
The archive example's pics.QRA is packed from the pictures this writes into examples/archive/pics:
    build/release/tools/qrpack pack examples/archive/pics && rm -r examples/archive/pics
"""
import math
import os
import struct
import sys
import wave
import zlib


def write_png(path, width, height, pixel):
    """An 8-bit RGBA PNG; pixel(x, y) gives (r, g, b, a)."""
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        out.write(chunk(b"IEND", b""))


def ball_strip(path, cells=4, size=48):
    """A ball that squashes as it bounces, one cell per animation frame, left to right."""
    def pixel(x, y):
        squash = [0, 3, 6, 3][x // size]
        cx, cy = size / 2 - 0.5, size / 2 - 0.5 + squash / 2
        rx, ry = 20 + squash, 20 - squash / 2
        d = ((x % size - cx) / rx) ** 2 + ((y - cy) / ry) ** 2
        if d > 1:
            return (0, 0, 0, 0)
        if d > 0.8:
            return (120, 60, 0, 255)
        if ((x % size - cx + 7) ** 2 + (y - cy + 7) ** 2) < 16:
            return (255, 240, 200, 255)
        return (240, 160, 40, 255)
    write_png(path, cells * size, size, pixel)


def checker(path, size=32):
    """Two shades of blue in four squares: a ground to draw the sprites over."""
    def pixel(x, y):
        return (40, 90, 160, 255) if (x < size // 2) == (y < size // 2) else (70, 120, 200, 255)
    write_png(path, size, size, pixel)


def tile(path, colour, size=64):
    """A square tile with a lighter border and a diagonal, easy to tell apart in a picture."""
    light = tuple(min(255, c + 80) for c in colour)

    def pixel(x, y):
        edge = x < 4 or y < 4 or x >= size - 4 or y >= size - 4 or abs(x - y) < 2
        return (*(light if edge else colour), 255)
    write_png(path, size, size, pixel)


def tone_wave(path, notes, note_seconds, rate=22050, volume=0.3):
    """16-bit mono WAVE of sine notes (Hz) with a short fade at each end of each note."""
    frames = bytearray()
    count = int(rate * note_seconds)
    for frequency in notes:
        for i in range(count):
            t = i / rate
            fade = min(1.0, t / 0.01, (note_seconds - t) / 0.01)
            frames += struct.pack("<h", int(math.sin(2 * math.pi * frequency * t) * fade * volume * 32767))
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(bytes(frames))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "examples")
    ball_strip(os.path.join(root, "sprites", "ball.png"))
    checker(os.path.join(root, "sprites", "ground.png"))
    tone_wave(os.path.join(root, "sound", "music.wav"), [262, 330, 392, 523], 0.25, volume=0.2)
    tone_wave(os.path.join(root, "sound", "click.wav"), [1760], 0.08, volume=0.5)
    os.makedirs(os.path.join(root, "archive", "pics"), exist_ok=True)  # packed, then removed
    tile(os.path.join(root, "archive", "pics", "red.png"), (170, 30, 30))
    tile(os.path.join(root, "archive", "pics", "blue.png"), (30, 50, 170))


if __name__ == "__main__":
    main()

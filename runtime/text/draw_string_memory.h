// String drawing into memory images, for graphics that run without the device.
#pragma once

#include "text/font_record.h"

namespace qr::text {

// A screen colour value as a 0xRRGGBB word scaled by the brightness in force: the colour glyphs
// are drawn in on both paths.
uint32_t TextTint(int colour, uint32_t brightness);

// Draws the string with the font's main-memory glyph cache onto the current draw target's
// memory image (the colours are screen colour values). 0, or -1 with its log line.
int DrawStringIntoMemoryImage(FontRecord& font, int x, int y, const unsigned char* text, int length, int colour,
                              int edgeColour);

// The device path with a font whose cache stayed in main memory (its cache texture could not be
// made): the string is written from that cache into a picture of its box, which is drawn as a
// graphic with the blend mode in force. 0, or -1 with its log line.
int DrawStringThroughGraphic(FontRecord& font, int x, int y, const unsigned char* text, int length, int colour,
                             int edgeColour);

}  // namespace qr::text

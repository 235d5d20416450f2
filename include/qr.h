// qr.h: the calls a game makes to the runtime.
//
// Conventions, for every call below:
// - Calls return 0 on success and -1 on failure; creating calls return a handle or -1.
// - A handle of the wrong kind, out of range, or of a deleted object is refused with -1 and
//   nothing is logged.
// - Strings are Shift-JIS (CP932) byte strings, file paths included ('\' or '/' separate their
//   elements). Compile game sources with -fexec-charset=CP932 so that Japanese literals match
//   (the CMake package and pkg-config add it; sources written in Shift-JIS: the target property
//   QR_SOURCE_CHARSET CP932, or pkg-config's cflags_cp932_sources).
// - The header is C99 and C++ alike: the calls have C linkage, and it holds ASCII only, so it reads
//   the same whatever input charset a game's sources are compiled with.
// - Settings calls made before RuntimeInit only store their values; start-up applies them.
// - Every call is made from the thread that called RuntimeInit, except where noted.
#ifndef QR_H
#define QR_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__) || defined(__clang__)
#define QR_NORETURN __attribute__((noreturn))
#define QR_PRINTF_FORMAT(format_index, first_argument) \
  __attribute__((format(printf, format_index, first_argument)))
#else
#define QR_NORETURN
#define QR_PRINTF_FORMAT(format_index, first_argument)
#endif

// Every call declared here is exported from the shared library; the runtime's insides are not.
#pragma GCC visibility push(default)

#ifdef __cplusplus
extern "C" {
#endif

// ---------------------------------------------------------------------------------------------
// Start and end

// Starts the runtime: log file, system report, window, and the devices. Returns 0 when the
// runtime is up (also when it already was), -1 when start-up failed; the program should end then.
// Without a display to open the window on (DISPLAY unset, say) it fails with a line in the log
// and on standard error.
int RuntimeInit(void);

// Shuts everything down, closes the window and writes the memory dump to the log. Returns 0; does
// nothing when the runtime is not started. The runtime may be started again afterwards.
int RuntimeEnd(void);

// Dispatches the window's pending messages (at most five per call). Returns -1 once the program
// must end (the window was closed), else 0. While the window is inactive it does not return
// until the window is active again, so the game pauses (unless SetRunWhileInactive(1)).
int PumpMessages(void);

// Writes the message to the log and to standard error (as UTF-8), shuts the runtime down and ends
// the process with exit code -1 (255 as the shell shows it).
QR_NORETURN void FatalError(const char* message);
QR_NORETURN void FatalErrorFormat(const char* format, ...) QR_PRINTF_FORMAT(1, 2);

// ---------------------------------------------------------------------------------------------
// String encoding

// The encoding of every string the runtime takes or gives from now on: texts, paths, the window
// title, typed text and the log. 0: Shift-JIS (the default), 1: UTF-8. Call it before
// RuntimeInit for the title and the log to follow it. In UTF-8, paths are the host's names as
// they are (archives are searched by the Shift-JIS form of the name, and the names a search of
// an archive finds come back in UTF-8; a name with no Shift-JIS form is in no archive), text
// draws every Unicode character the font has, each invalid sequence draws as U+FFFD, and the log
// is UTF-8 throughout: the runtime's own lines as well as the game's. 0, or -1 for another value.
int SetStringEncoding(int encoding);

// ---------------------------------------------------------------------------------------------
// Log file ("Log.txt" in the directory current at start)

// 0 switches the log off: no file is made and every line is dropped. Call before RuntimeInit.
int SetLogFileEnabled(int enabled);
// 1: every text written to the log also goes to standard error, as UTF-8, so that a program
// started from a terminal shows its progress and failures there (also with the log file off).
// 0 (the default) stops that. Returns 0.
int SetLogEcho(int enabled);

// Writes text to the log; "\n" ends a line. Always returns -1, so a failing routine can
// `return WriteLog("...\n");`. Text without a line end is continued by the next write.
int WriteLog(const char* text);
// printf-style; a line end is added. Returns -1.
int WriteLogFormat(const char* format, ...) QR_PRINTF_FORMAT(1, 2);
// Lines written after this are indented by one more (one fewer) tab. Return 0.
int AddLogIndent(void);
int SubLogIndent(void);

// ---------------------------------------------------------------------------------------------
// Window

// The caption (default "Quarn"). Before start it also names the window class, by which a second
// copy of the program is recognised and refused.
int SetWindowTitleText(const char* text);
// A second copy of a program (same window class) on the same display is refused at start; copies
// on other displays run side by side. 1, before RuntimeInit, lets copies start anyway. Returns 0.
int SetMultipleInstancesAllowed(int allowed);
// 1: the game keeps running while its window is inactive (PumpMessages and the key reads return
// at once, sounds play on). 0 (the default): they wait until it is active again. Returns 0.
int SetRunWhileInactive(int enabled);
// The window icon: a resource compiled into the program (cmake: qr_add_resource). 0 is the
// host's standard icon.
int SetWindowIconResource(int id);
// 1 windowed, 0 full screen (the default). Before start it only sets the flag.
int ChangeWindowMode(int windowed);
// 1 shows, 0 hides the mouse cursor over the window; -1 applies the current setting again.
int SetCursorVisible(int visible);
// The desktop's size and colour depth; any pointer may be null.
int GetDesktopMode(int* width, int* height, int* colourBits);
// The window's client area is the draw screen times this factor (1.0 by default, at most 16;
// negative means 1.0), and every frame is shown scaled to it: pixel-doubled for whole factors,
// smoothed otherwise. 0 picks the largest whole factor whose window fits the desktop. The mouse
// position is mapped through the same scale. Before or after start; returns 0. A size the user
// gives the window is kept until the next call (or screen mode) sizes it again: the frame is
// fitted into it with its aspect ratio, between black bars, and the mouse follows the fit.
int SetWindowSizeScale(double factor);

// ---------------------------------------------------------------------------------------------
// Screen mode and graphics device

// The drawing screen's size and colour depth (8, 16 or 32) and the full-screen refresh rate (0:
// the display's default). Before RuntimeInit it only stores them; afterwards it changes the mode
// (deleting every graphic): 0 when the mode asked for is in force, -2 when the runtime fell back
// to 640 x 480 x 16, else -1. In a window the depth follows the desktop.
int SetScreenMode(int width, int height, int colourBits, int refreshRate);
// 0 before start: never use the graphics device. -1 after start.
int SetHardwareRendering(int enabled);
// Before RuntimeInit, which device draws while hardware rendering is on: 0 chooses (the OpenGL
// device when the host can make one, else the CPU device), 1 asks for OpenGL (falling back to the
// CPU device with a log line), 2 the CPU device. 0 on success; -1 after start or for another value.
int SetGraphicsDeviceKind(int kind);
// The device in use: 1 OpenGL, 2 the CPU device, 3 the software renderer. After RuntimeEnd the
// device the last run used; -1 before the first start.
int GetGraphicsDeviceKind(void);
// 1 (the default): FlipScreen waits for the display's vertical blank, so a loop that only flips
// runs at the display's refresh rate (60 Hz where the display does not tell it). 0: frames are
// presented at once. The device takes it at its next creation (set it before RuntimeInit);
// without the device it holds from the next FlipScreen.
int SetVerticalSyncWait(int enabled);
int GetVerticalSyncWait(void);
// The full-screen modes of the display (16 bits and deeper). An index out of range gives -1 in
// every output and returns -1.
int GetDisplayModeCount(void);
int GetDisplayMode(int index, int* width, int* height, int* colourBits, int* refreshRate);
// The routine that refills graphics after the device was lost and made again; null restores the
// default, which loads every graphic from its file again.
int SetRestoreCallback(void (*routine)(void));

// ---------------------------------------------------------------------------------------------
// Graphics: handles to pictures held in textures

// Loads a picture file (BMP, JPEG, PNG, TGA, DDS, BGRA). A file named like it with "_a" before
// the extension (pote\taitol_a.png) gives its alpha channel from its red channel. Pictures
// without alpha treat black as transparent. -1 when it cannot be loaded. flag: pass 0.
int LoadGraphic(const char* path, int flag);
// Loads a picture and cuts it into count cells of cellWidth x cellHeight, left to right then top
// to bottom, writing one handle per cell into handles (room for count). 0 / -1.
int LoadSplitGraphic(const char* path, int count, int columns, int rows, int cellWidth,
                     int cellHeight, int* handles, int flag);
// LoadGraphic and LoadSplitGraphic from a picture file held in memory (size bytes at image).
// The runtime keeps its own copy, so the block may be freed afterwards and the graphic is still
// refilled after a lost device. -1 for a null block, size 0 or a picture that cannot be decoded.
int LoadGraphicFromMemory(const void* image, size_t size, int flag);
int LoadSplitGraphicFromMemory(const void* image, size_t size, int count, int columns, int rows,
                               int cellWidth, int cellHeight, int* handles, int flag);
// An empty graphic of that size.
int CreateEmptyGraphic(int width, int height);
int DeleteGraphic(int handle);
// *flag becomes 0 now and 1 when the graphic is deleted; null stops that.
int SetGraphicDeletionFlag(int handle, int* flag);
// The size of a graphic, or of the screen for the codes -2 and -4.
int GetGraphicSize(int handle, int* width, int* height);
// Fills a drawable graphic with a colour (components 0-255); other graphics are left alone.
int FillGraphic(int handle, int red, int green, int blue, int alpha);
// Copies the rectangle of the draw target into a graphic of exactly its size.
int GetDrawScreenGraph(int x1, int y1, int x2, int y2, int handle);

// ---------------------------------------------------------------------------------------------
// Drawing

// Draws the graphic with its top-left at (x, y). transparent 1 honours its alpha channel or
// transparent colour, 0 draws it opaque. -1 for an invalid handle; nothing drawn and 0 when the
// clip area is empty.
int DrawGraphic(int x, int y, int handle, int transparent);
// Draws the rectangle (srcX, srcY, width, height) of the graphic at (destX, destY); turned 1
// mirrors it left to right.
int DrawGraphicRect(int destX, int destY, int srcX, int srcY, int width, int height, int handle,
                    int transparent, int turned);
// Draws the whole graphic onto x1 <= x < x2, y1 <= y < y2, scaled to fit; x2 < x1 or y2 < y1
// mirror it on that axis. 0 and nothing drawn when the area is empty; -1 for an invalid handle.
int DrawGraphicStretched(int x1, int y1, int x2, int y2, int handle, int transparent);
// Draws the graphic with its centre at (x, y), scaled by scale and turned by angle radians
// clockwise as seen on the screen; turned 1 mirrors it left to right before turning. Quarter
// turns and whole scales of a graphic at whole-pixel corners give exact pixels with the nearest
// filter. -1 for an invalid handle or a position, scale or angle that is not finite; scale 0
// draws nothing and returns 0.
int DrawGraphicRotated(double x, double y, double scale, double angle, int handle, int transparent,
                       int turned);
// Places the graphic's point (originX, originY), in its own pixels from its top-left corner (of
// the mirrored picture when turned is 1), at (x, y); the graphic is scaled by scaleX, scaleY
// (negative values mirror), then turned by angle radians clockwise around that point. Results
// as DrawGraphicRotated.
int DrawGraphicTransformed(double x, double y, double originX, double originY, double scaleX,
                           double scaleY, double angle, int handle, int transparent, int turned);
// Draws the graphic with its top-left, top-right, bottom-right and bottom-left corners at the
// four points, as two triangles split along the top-right to bottom-left diagonal. -1 for an
// invalid handle or a point that is not finite.
int DrawGraphicQuad(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                    double y4, int handle, int transparent);

// Shapes. Coordinates are pixel indices; colour is a MakeColor value. Blend mode, brightness, the
// clip area and the draw target act on shapes as on graphics. Each returns 0, or -1 before start
// or for the bad arguments named; a shape of any size costs only the pixels it can reach.

// The one pixel (x, y).
int DrawPixel(int x, int y, int colour);
// thickness 1: from (x1, y1) up to but not including (x2, y2), one pixel per step along the
// longer axis, each the one nearest the ideal line, so that lines joined end to start draw no
// pixel twice. Thicker: the pixels whose centres lie in the rectangle of that width centred on
// the segment between the two pixels' centres. Nothing for a line of no length. -1 for a
// thickness below 1.
int DrawLineSegment(int x1, int y1, int x2, int y2, int colour, int thickness);
// filled 1: the pixels x1 <= x < x2, y1 <= y < y2 (corners in either order); 0: those of that
// area touching its border, each once.
int DrawRectangle(int x1, int y1, int x2, int y2, int colour, int filled);
// filled 1: the pixels with (px - x)^2 + (py - y)^2 <= radius^2; 0: those with
// (radius - 1)^2 < (px - x)^2 + (py - y)^2 <= radius^2. Radius 0 is the centre pixel. -1 for a
// negative radius.
int DrawCircle(int x, int y, int radius, int colour, int filled);
// filled 1: the pixels with (px - x)^2 / radiusX^2 + (py - y)^2 / radiusY^2 <= 1 (a radius of 0
// keeps that axis on the centre); 0: those inside it but not inside the ellipse of radii
// radiusX - 1, radiusY - 1. -1 for a negative radius.
int DrawEllipse(int x, int y, int radiusX, int radiusY, int colour, int filled);
// filled 1: the pixels whose centres (px + 0.5, py + 0.5) lie inside the triangle with corners
// at the three points; a centre exactly on an edge counts only on a top or left edge, so
// triangles sharing an edge never both draw a pixel. 0: its three sides as lines of thickness 1.
int DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, int colour, int filled);
// Blend code 0 (none), 1 (alpha), 2 (add), 3 (subtract), 4 (multiply), ... with its parameter
// 0-255.
int SetBlendMode(int code, int param);
// Multiplies the colours drawn (each 0-255; 255, 255, 255 leaves them as they are).
int SetBrightness(int red, int green, int blue);
// 0 nearest, 1 bilinear, 2 anisotropic.
int SetFilterMode(int mode);
// Drawing is limited to the rectangle (right and bottom exclusive).
int SetClipArea(int x1, int y1, int x2, int y2);
// -2 back screen, -4 front screen (shown again every 32 ms while selected), or a drawable
// graphic. -1 before start.
int SetDrawTarget(int target);
// Clears the draw target to the clear colour (black unless set).
int ClearScreen(void);
// The colour ClearScreen fills with, components 0-255 (clamped). Returns 0.
int SetClearColour(int red, int green, int blue);
// Shows the frame drawn. -1 when it could not be shown.
int FlipScreen(void);
// A colour in the screen's format: 0xFFFF for white on a 16-bit screen, 0xFFFFFFFF on a 32-bit
// one, which as an int reads as -1 (a valid colour here, not a failure).
int MakeColor(int red, int green, int blue);
int SplitColor(int colour, int* red, int* green, int* blue);

// ---------------------------------------------------------------------------------------------
// Text
//
// A font is a handle to a host font and its glyph cache. Characters are drawn from the cache; a
// character not yet in it is rendered once, when a string first needs it. Text is in the string
// encoding (SetStringEncoding). In Shift-JIS a lead byte (0x81-0x9F, 0xE0-0xFC) and the byte
// after it are one character; a lead byte at the end of a string is a character of its own.
// No byte is a control character: a line feed is drawn like any other character, and only
// DrawStringInBox breaks lines.
//
// Font types: 0 plain, 1 edged, 2 anti-aliased, 3 edged and anti-aliased. An edged font draws
// each character over an outline edgeSize pixels wide in the edge colour; every character's box
// and advance grow by twice the edge size.

// A new font. faceName: a face such as "MS Gothic" written in full-width Shift-JIS letters (the Windows Japanese
// faces, by their Japanese or English names, map to the
// host's Japanese faces; a face that is not installed is replaced by the Japanese Gothic), or
// null or "" for the default face. size: the cell height in pixels (-1: 16). thickness: weight
// in hundreds, 1-10 (-1: 6). type: 0-3 (-1: 0). charsetIndex: 0 default, 1 Shift-JIS, 2 Hangeul
// (-1: Shift-JIS). edgeSize: 0-255 (-1: 1; above 1 makes the font edged). italic: 0 or 1.
// index: a table slot 0-39 to use, or -1 for the first free one; check: the check number, or -1
// (both -1 unless a handle is to be made again with its old value). At most 40 fonts exist at
// once. Returns the font handle, or -1.
int CreateFontToHandle(const char* faceName, int size, int thickness, int type, int charsetIndex,
                       int edgeSize, int italic, int index, int check);
// Deletes a font; its handle becomes invalid. 0 / -1.
int DeleteFontHandle(int fontHandle);
// *flag becomes 0 now and 1 when the font is deleted (also by a screen mode change); null stops
// that. 0 / -1.
int SetFontDeletionFlag(int fontHandle, int* flag);
// The size the font was made with, or -1.
int GetFontSize(int fontHandle);
// The face name (room for 256 bytes; "" for the default face), size and thickness of a font;
// any pointer may be null. 0 / -1.
int GetFontParameters(int fontHandle, char* faceName, int* size, int* thickness);

// Draws text with the font at (x, y), the top-left of its first cell, in colour (MakeColor) with
// the edge in edgeColour. The brightness (SetBrightness) tints both and the blend mode applies.
// 0, also when nothing is drawn; -1 for an invalid font handle.
int DrawStringWithFont(int x, int y, const char* text, int colour, int fontHandle, int edgeColour);
// The box text would fill: *width the sum of its characters' advances, *height the font's cell
// height. length: bytes of text to measure, or -1 for all of it. fontHandle -1 measures with the
// default font (the one DrawTextLine uses). 0 / -1.
int MeasureString(int fontHandle, const char* text, int length, int* width, int* height);

// Text wrapped in the box (x1, y1)-(x2, y2): line after line, each font size + lineSpacing
// pixels below the one before, clipped to the box (closing punctuation hanging at a line's end
// may reach past x2 by up to one character). Lines break at "\n"; Latin text breaks between
// words at spaces (a word longer than the line breaks between its characters); Japanese and
// Chinese text breaks between any two characters, except that no line starts with closing
// punctuation, a small kana or a prolonged sound mark (they hang at the end of the line before),
// and no line ends with opening punctuation (it moves to the next line). A box narrower than a
// character holds one character per line. Returns the number of lines the text takes, the
// clipped ones included, or -1 for an invalid font handle.
int DrawStringInBox(int x1, int y1, int x2, int y2, const char* text, int colour, int fontHandle,
                    int edgeColour, int lineSpacing);
// The lines (*lines) and the height (*height, lines x (size + lineSpacing)) that text wrapped to
// width pixels takes, as DrawStringInBox breaks it; either pointer may be null. 0 / -1.
int MeasureStringInBox(int width, const char* text, int fontHandle, int lineSpacing, int* lines, int* height);

// Fonts the game ships: a TrueType or OpenType file or collection (.ttf, .otf, .ttc), read
// through the stream functions (so from an archive too). CreateFontToHandle finds its faces by
// their family names before the system's, and they keep their own proportions (the em is
// height x units per em / (win ascent + win descent)). Returns the number of faces added, or -1
// when the file cannot be read or holds no usable face (a damaged face is skipped and logged).
// Added fonts stay until RuntimeEnd.
int LoadFontFile(const char* path);
// The same from a block of memory, which the runtime copies.
int LoadFontFromMemory(const void* data, size_t size);

// The default font, used by DrawTextLine and DrawTextFormat. It is made again only when its
// settings change. Graphics start (and every screen mode change) set it back to size 16,
// thickness 6, type 0.
// The default font's size (-1: 16) and type (-1: 0; 3 is anti-aliased with an edge).
int SetDefaultFontSize(int size);
int SetDefaultFontType(int type);
// Both size (-1: 16) and thickness (-1: 6) at once.
int SetDefaultFontSizeAndThickness(int size, int thickness);
// Draws text with the default font at (x, y) in colour (MakeColor), edged with edgeColour.
int DrawTextLine(int x, int y, const char* text, int colour, int edgeColour);
// Formats printf-style and draws it with a black edge. A text longer than 2047 bytes is cut
// there, at a character boundary.
int DrawTextFormat(int x, int y, int colour, const char* format, ...) QR_PRINTF_FORMAT(4, 5);
// The same with a chosen font and edge colour (as DrawStringWithFont). -1 for an invalid font.
int DrawFormatWithFont(int x, int y, int colour, int fontHandle, int edgeColour,
                       const char* format, ...) QR_PRINTF_FORMAT(6, 7);

// ---------------------------------------------------------------------------------------------
// Sound

// Loads a sound file (PCM or compressed WAVE, MP3, Ogg Vorbis) decoded whole into memory, in
// bufferCount copies (above 10 counts as 10) so that it can be heard that many times at once.
// shareWith is for streamed sounds only: -1. -1 when it cannot be loaded or there is no sound
// device. With a data type other than 0 (SetSoundDataType) the sound is streamed instead.
int LoadSoundFile(const char* path, int bufferCount, int shareWith);
// The same from a whole sound file in memory (the caller keeps the image); bufferCount above 10
// fails.
int LoadSoundFromMemory(const void* image, size_t size, int bufferCount, int shareWith);
// playType 0 plays once and returns when the sound has ended (pumping messages meanwhile), 1 plays
// once in the background, 3 loops. Each play takes the sound's next copy, so plays overlap;
// restart 1 starts that copy from the beginning even if it still plays, 0 leaves a playing copy
// alone and starts an idle one where the last one stands.
int PlaySoundHandle(int handle, int playType, int restart);
// Stops every copy of the sound.
int StopSoundHandle(int handle);
// Volume 0-255 (note: the volume comes first), on a decibel scale: 255 full, 0 and below silent,
// above 255 counts as 255.
int SetSoundVolume(int volume, int handle);
// 1 while any copy of the sound plays, 0 when none does, -1 for an invalid handle.
int IsSoundPlaying(int handle);
// Pan from -255 (left) through 0 to 255 (right): the channel away from the pan is lowered to the
// level SetSoundVolume gives for 255 - |pan|, the near one keeps its level. Mono and stereo sounds
// alike, every copy of the sound, kept across plays. -1 outside -255..255.
int SetSoundPan(int pan, int handle);
// The playback rate in samples per second, 100..192000 (pitch and speed change together), or 0
// for the sound's own rate. -1 outside the range.
int SetSoundFrequency(int frequency, int handle);
// The rate the sound plays at now, in samples per second.
int GetSoundFrequency(int handle);
// The length in sample frames at the sound's own rate; a streamed sound counts all its data.
// -1 when it is not known.
int GetSoundLength(int handle);
// Where the listener is in the sound now (within one output callback), in sample frames at its
// own rate; for a sound with several copies, the copy played last.
int GetSoundPosition(int handle);
// Moves the sound to a sample frame; a playing sound plays on from there, a stopped one plays
// from there with PlaySoundHandle(handle, type, 0). A streamed sound seeks its data. -1 for a
// position below 0 or past the end, nothing changed.
int SetSoundPosition(int position, int handle);
// The volume over every sound, 0-255 on SetSoundVolume's scale (255, the start value, is full).
int SetMasterVolume(int volume);
// Frames the output mixes per callback, 128..4096 (1024 by default): fewer lower the latency and
// cost more. Takes effect at RuntimeInit; -1 outside the range or once sound has started.
int SetSoundOutputFrames(int frames);
// The output's latency in milliseconds as the device reports it, -1 without a sound output.
int GetSoundOutputLatency(void);
int DeleteSoundHandle(int handle);
int DeleteAllSoundHandles(void);
// How later loads keep sounds: 0 decoded whole (the default), 1 decoded whole but streamed, 2 the
// compressed file kept in memory and decoded while playing, 3 read from the file while playing.
// -1 outside 0..3, and -1 while there is no sound system (before start, or on a host without
// sound output). Start-up sets 0.
int SetSoundDataType(int type);

// ---------------------------------------------------------------------------------------------
// Archives: a folder packed into one file (tools/qrpack) beside where the folder would be, named
// after it with the archive extension ("pote" -> "pote.QRA"; the name is matched exactly first,
// then in any case). Every file opened or searched below such a folder is read from the archive,
// and only from it: a file the archive lacks does not open, even when the folder is there too.

// The key string the archives were packed with (qrpack --key). Only its first 12 bytes make the
// key; at most 16 are kept. Null or "" means no key string, as qrpack packs without --key.
// Archives that do not open with it are tried once more with the runtime's fallback key.
// Returns 0. Call before RuntimeInit (it also applies to archives opened later).
int SetArchiveKeyString(const char* keyString);
// The extension of archive files, without the dot (default "QRA"; null restores it). -1, with
// the setting unchanged, for "", more than 31 bytes, or a '\', '/' or ':' in it; else 0.
int SetArchiveExtension(const char* extension);

// ---------------------------------------------------------------------------------------------
// Data files and saves
//
// A game's own files (maps, scripts, texts) are read through the same file layer as pictures and
// sounds, so a file inside an archive opens just as a loose one does. At most 256 are open at once.

// Opens a data file for reading. Returns a file handle, or -1 (and a log line) for a missing file,
// a folder, or an empty or over-long path (more than 259 bytes).
int OpenAssetFile(const char* path);
// Reads up to size bytes at the file's position and moves past them. Returns the count read (0 at
// the end), or -1 for an invalid handle.
int64_t ReadAssetFile(int file, void* buffer, size_t size);
// Moves the position to offset from the start (origin 0), the position (1) or the end (2).
// -1, with the position unchanged, for a place before the start or past the end.
int SeekAssetFile(int file, int64_t offset, int origin);
// The position, the file's size in bytes, and whether the position is at the end (1 or 0); each
// -1 for an invalid handle.
int64_t TellAssetFile(int file);
int64_t AssetFileSize(int file);
int AssetFileAtEnd(int file);
// Reads the next line into line (room for size bytes, at least 2) without its LF or CR LF, and
// NUL-terminates it. Returns its length, or -1 at the end of the file. A line longer than the
// buffer is cut at a character boundary; the next call returns the rest.
int ReadAssetLine(int file, char* line, int size);
// 0 / -1. RuntimeEnd closes the files still open.
int CloseAssetFile(int file);

// The name of the game's folder for saves and settings. Refused (-1) when empty, longer than 255
// bytes, or holding '/', '\' or "..". Call before RuntimeInit. Returns 0.
int SetApplicationName(const char* name);
// Writes the game's save folder, with a '/' at its end, into path (room for size bytes):
// $XDG_DATA_HOME/<name>/, or ~/.local/share/<name>/ without that variable. The folder is made on
// the first call. Without SetApplicationName the program file's name is used. 0, or -1 with
// nothing written when the buffer is too small or the folder cannot be made.
int GetSaveDirectory(char* path, int size);

// ---------------------------------------------------------------------------------------------
// Time and random numbers

// Milliseconds from an arbitrary start, never negative, wrapping to 0 after 2^31.
int GetMillisecondCount(void);
// Microseconds from an arbitrary start; useTimeStamp 1 reads the processor's time-stamp counter
// where there is one.
uint64_t GetMicrosecondCount(int useTimeStamp);
// Sleeps on the runtime's clock (a headless run's clock moves instead of waiting). 0 yields.
// This is where a program ported from Windows puts its Sleep calls.
int SleepMilliseconds(int ms);
// A random integer from 0 to n inclusive (for negative n: from n + 1 to 0). The generator is
// seeded from the clock at start.
int RandomRange(int n);

// ---------------------------------------------------------------------------------------------
// Memory: tracked blocks, dumped to the log at RuntimeEnd so that leaks show.

void* AllocMemory(size_t size, const char* file, int line);
void* AllocZeroMemory(size_t size, const char* file, int line);
// With a null pointer, allocates. On failure returns null and the old block stays valid.
void* ReallocMemory(void* memory, size_t size, const char* file, int line);
void FreeMemory(void* memory);  // null is ignored
// 0 when no block header was overwritten, else -1 (and the damaged block is logged).
int CheckMemory(void);
// Writes every live block to the log. Returns 0.
int DumpMemory(void);

// ---------------------------------------------------------------------------------------------
// Keyboard and mouse

// Key codes by name, for IsKeyPressed. On a Japanese keyboard layout the punctuation keys read
// as their own labels (KEYCODE_AT, KEYCODE_COLON, KEYCODE_CIRCUMFLEX, KEYCODE_KANJI, ...); on
// other layouts as the US keys in their place. Letters and digits are KEYCODE_A, KEYCODE_1 etc.
#define KEYCODE_ESCAPE       0x01
#define KEYCODE_1            0x02
#define KEYCODE_2            0x03
#define KEYCODE_3            0x04
#define KEYCODE_4            0x05
#define KEYCODE_5            0x06
#define KEYCODE_6            0x07
#define KEYCODE_7            0x08
#define KEYCODE_8            0x09
#define KEYCODE_9            0x0A
#define KEYCODE_0            0x0B
#define KEYCODE_MINUS        0x0C
#define KEYCODE_EQUALS       0x0D
#define KEYCODE_BACK         0x0E
#define KEYCODE_TAB          0x0F
#define KEYCODE_Q            0x10
#define KEYCODE_W            0x11
#define KEYCODE_E            0x12
#define KEYCODE_R            0x13
#define KEYCODE_T            0x14
#define KEYCODE_Y            0x15
#define KEYCODE_U            0x16
#define KEYCODE_I            0x17
#define KEYCODE_O            0x18
#define KEYCODE_P            0x19
#define KEYCODE_LBRACKET     0x1A
#define KEYCODE_RBRACKET     0x1B
#define KEYCODE_RETURN       0x1C
#define KEYCODE_LCONTROL     0x1D
#define KEYCODE_A            0x1E
#define KEYCODE_S            0x1F
#define KEYCODE_D            0x20
#define KEYCODE_F            0x21
#define KEYCODE_G            0x22
#define KEYCODE_H            0x23
#define KEYCODE_J            0x24
#define KEYCODE_K            0x25
#define KEYCODE_L            0x26
#define KEYCODE_SEMICOLON    0x27
#define KEYCODE_APOSTROPHE   0x28
#define KEYCODE_GRAVE        0x29
#define KEYCODE_LSHIFT       0x2A
#define KEYCODE_BACKSLASH    0x2B
#define KEYCODE_Z            0x2C
#define KEYCODE_X            0x2D
#define KEYCODE_C            0x2E
#define KEYCODE_V            0x2F
#define KEYCODE_B            0x30
#define KEYCODE_N            0x31
#define KEYCODE_M            0x32
#define KEYCODE_COMMA        0x33
#define KEYCODE_PERIOD       0x34
#define KEYCODE_SLASH        0x35
#define KEYCODE_RSHIFT       0x36
#define KEYCODE_MULTIPLY     0x37
#define KEYCODE_LALT         0x38
#define KEYCODE_SPACE        0x39
#define KEYCODE_CAPITAL      0x3A
#define KEYCODE_F1           0x3B
#define KEYCODE_F2           0x3C
#define KEYCODE_F3           0x3D
#define KEYCODE_F4           0x3E
#define KEYCODE_F5           0x3F
#define KEYCODE_F6           0x40
#define KEYCODE_F7           0x41
#define KEYCODE_F8           0x42
#define KEYCODE_F9           0x43
#define KEYCODE_F10          0x44
#define KEYCODE_NUMLOCK      0x45
#define KEYCODE_SCROLL       0x46
#define KEYCODE_NUMPAD7      0x47
#define KEYCODE_NUMPAD8      0x48
#define KEYCODE_NUMPAD9      0x49
#define KEYCODE_SUBTRACT     0x4A
#define KEYCODE_NUMPAD4      0x4B
#define KEYCODE_NUMPAD5      0x4C
#define KEYCODE_NUMPAD6      0x4D
#define KEYCODE_ADD          0x4E
#define KEYCODE_NUMPAD1      0x4F
#define KEYCODE_NUMPAD2      0x50
#define KEYCODE_NUMPAD3      0x51
#define KEYCODE_NUMPAD0      0x52
#define KEYCODE_DECIMAL      0x53
#define KEYCODE_OEM_102      0x56
#define KEYCODE_F11          0x57
#define KEYCODE_F12          0x58
#define KEYCODE_F13          0x64
#define KEYCODE_F14          0x65
#define KEYCODE_F15          0x66
#define KEYCODE_KANA         0x70
#define KEYCODE_ABNT_C1      0x73
#define KEYCODE_CONVERT      0x79
#define KEYCODE_NOCONVERT    0x7B
#define KEYCODE_YEN          0x7D
#define KEYCODE_NUMPADEQUALS 0x8D
#define KEYCODE_PREVTRACK    0x90
#define KEYCODE_CIRCUMFLEX   0x90
#define KEYCODE_AT           0x91
#define KEYCODE_COLON        0x92
#define KEYCODE_KANJI        0x94
#define KEYCODE_NEXTTRACK    0x99
#define KEYCODE_NUMPADENTER  0x9C
#define KEYCODE_RCONTROL     0x9D
#define KEYCODE_MUTE         0xA0
#define KEYCODE_CALCULATOR   0xA1
#define KEYCODE_PLAYPAUSE    0xA2
#define KEYCODE_MEDIASTOP    0xA4
#define KEYCODE_VOLUMEDOWN   0xAE
#define KEYCODE_VOLUMEUP     0xB0
#define KEYCODE_WEBHOME      0xB2
#define KEYCODE_NUMPADCOMMA  0xB3
#define KEYCODE_DIVIDE       0xB5
#define KEYCODE_SYSRQ        0xB7
#define KEYCODE_RALT         0xB8
#define KEYCODE_PAUSE        0xC5
#define KEYCODE_HOME         0xC7
#define KEYCODE_UP           0xC8
#define KEYCODE_PRIOR        0xC9
#define KEYCODE_LEFT         0xCB
#define KEYCODE_RIGHT        0xCD
#define KEYCODE_END          0xCF
#define KEYCODE_DOWN         0xD0
#define KEYCODE_NEXT         0xD1
#define KEYCODE_INSERT       0xD2
#define KEYCODE_DELETE       0xD3
#define KEYCODE_LWIN         0xDB
#define KEYCODE_RWIN         0xDC
#define KEYCODE_APPS         0xDD
#define KEYCODE_POWER        0xDE
#define KEYCODE_SLEEP        0xDF
#define KEYCODE_WEBSEARCH    0xE5
#define KEYCODE_WEBFAVORITES 0xE6
#define KEYCODE_WEBREFRESH   0xE7
#define KEYCODE_WEBSTOP      0xE8
#define KEYCODE_WEBFORWARD   0xE9
#define KEYCODE_WEBBACK      0xEA
#define KEYCODE_MYCOMPUTER   0xEB
#define KEYCODE_MAIL         0xEC
#define KEYCODE_MEDIASELECT  0xED

// 1 while the key is down, else 0. Key codes are the keyboard's scan-code numbers (the KEYCODE_
// names above: KEYCODE_ESCAPE 0x01, KEYCODE_RETURN 0x1C, KEYCODE_LEFT 0xCB, ...); codes outside
// 0..255 read as 0. The keyboard is read at most once per millisecond (more often
// when a key changed). Waits while the window is inactive (not after SetRunWhileInactive(1) in
// a window); the first call after start-up without
// input, or after input was shut down, starts input and returns 0 without reading the key.
int IsKeyPressed(int keyCode);
// The mouse buttons held: bit 0 left, bit 1 right, bit 2 middle, bits 3..7 further buttons.
int GetMouseButtons(void);
// The cursor in draw-screen coordinates (window mode: relative to the client area and divided
// by the window's scale factor; not clamped). Either pointer may be null. Returns 0.
int GetMousePosition(int* x, int* y);
// Moves the cursor to a point of the draw screen, clamped to 0..width and 0..height. Returns 0.
int SetMousePosition(int x, int y);
// The wheel notches turned since the previous call (up and right positive), then cleared.
// Either pointer may be null. Returns 0.
int GetMouseWheel(int* vertical, int* horizontal);
// The whole keyboard at once: state[code] is 1 for each key code held (the codes IsKeyPressed
// takes), else 0. A key pressed and released between two reads reads 1 once. Waits and starts
// input as IsKeyPressed does. -1 for a null state, else 0.
int GetKeyStates(unsigned char state[256]);

// ---------------------------------------------------------------------------------------------
// Joypads
//
// Pads are numbered from 0 in the order they were attached. A pad unplugged keeps its number
// (and reads -1) until it, or another pad, is attached again; a pad attached while the game runs
// appears at the next PumpMessages. At most 16 pads. Controllers the host knows read in the
// layout of a common modern pad (A the bottom face button, B the right, X the left, Y the top);
// others read their raw axes and buttons in order.

#define JOYPAD_A 0x1
#define JOYPAD_B 0x2
#define JOYPAD_X 0x4
#define JOYPAD_Y 0x8
#define JOYPAD_LEFT_SHOULDER 0x10
#define JOYPAD_RIGHT_SHOULDER 0x20
#define JOYPAD_BACK 0x40
#define JOYPAD_START 0x80
#define JOYPAD_LEFT_STICK 0x100
#define JOYPAD_RIGHT_STICK 0x200
#define JOYPAD_GUIDE 0x400
#define JOYPAD_UP 0x1000
#define JOYPAD_DOWN 0x2000
#define JOYPAD_LEFT 0x4000
#define JOYPAD_RIGHT 0x8000

typedef struct JoypadState {
  int buttons;                       /* JOYPAD_* bits held */
  int leftX, leftY, rightX, rightY;  /* -1000..1000; left and up negative; 0 in the dead zone */
  int leftTrigger, rightTrigger;     /* 0..1000 */
} JoypadState;

// One more than the highest pad number in use: a loop over 0..count-1 reaches every pad.
int GetJoypadCount(void);
// Reads a pad. Sticks read 0 inside the central quarter of their travel and scale the rest so
// that full travel reads +-1000; triggers have no dead zone. -1 (the state all zero) for a pad
// not attached now; -1 and nothing written for a pad outside 0..15 or a null state.
int GetJoypadState(int pad, JoypadState* state);
// The controller's name, cut to fit size bytes with its terminating zero. -1 for a pad not
// attached, a null name or a size <= 0.
int GetJoypadDeviceName(int pad, char* name, int size);
// Vibrates both motors with strength 0..1000 for that many milliseconds (-1: until changed;
// 0, or strength 0, stops). Vibration pauses while the window is inactive. -1 for a pad not
// attached.
int SetJoypadVibration(int pad, int strength, int milliseconds);
// Adds the controller mapping lines of a file (one mapping per line in the community format,
// '#' starts a comment), read through the stream functions, so it may lie in an archive. Each
// bad line is skipped with a log line. Returns how many lines were added, -1 when the file
// cannot be read. Mappings apply to controllers attached from then on.
int LoadJoypadMappings(const char* path);

// ---------------------------------------------------------------------------------------------
// Typed text

// Starts taking typed text and places the input method's candidate window at that rectangle of
// the draw screen. -1 for a negative size, else 0.
int StartTextInput(int x, int y, int width, int height);
// Stops taking typed text; the composition in progress is dropped. Returns 0.
int StopTextInput(void);
// The text committed since the previous call, in the runtime's string encoding, then cleared;
// returns its length in bytes. Text longer than the buffer is cut at a character boundary (the
// buffer always ends in a zero) and the rest is kept for the next call. Characters the encoding
// cannot hold are dropped. -1 for a null text or a size <= 0.
int GetInputText(char* text, int size);
// The text the input method is composing (not yet committed), so the game can draw it with its
// own font, and the cursor's byte offset in it (cursor may be null). Returns its length in bytes
// (0 when nothing is composed); cut like GetInputText. -1 for a null text or a size <= 0.
int GetCompositionText(char* text, int size, int* cursor);

#ifdef __cplusplus
}  // extern "C"
#endif

#pragma GCC visibility pop

#endif  // QR_H

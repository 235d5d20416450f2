// Sound: a music track that loops and an effect played on each click, panned to where the mouse
// is. Run it from this folder (it loads music.wav and click.wav; MP3 and Ogg Vorbis files load
// the same way).
#include "qr.h"

int main() {
  SetWindowTitleText("sound");
  ChangeWindowMode(1);
  SetLogFileEnabled(0);
  if (RuntimeInit() == -1) return 1;
  SetDrawTarget(-2);

  int music = LoadSoundFile("music.wav", 1, -1);
  int click = LoadSoundFile("click.wav", 4, -1);  // four copies: clicks in quick succession overlap
  SetSoundVolume(200, music);
  PlaySoundHandle(music, 3, 1);                   // 3: loops in the background

  const int white = MakeColor(255, 255, 255), yellow = MakeColor(255, 220, 60);
  int held = 0, flash = 0;
  while (PumpMessages() == 0 && !IsKeyPressed(1)) {
    int buttons = GetMouseButtons();
    if ((buttons & 1) && !held) {  // a new press of the left button
      int x = 0, y = 0;
      GetMousePosition(&x, &y);
      int pan = (x - 320) * 255 / 320;  // left edge -255, middle 0, right edge 255
      SetSoundPan(pan < -255 ? -255 : pan > 255 ? 255 : pan, click);
      PlaySoundHandle(click, 1, 1);  // 1: once, in the background
      flash = 10;
    }
    held = buttons & 1;

    ClearScreen();
    if (flash > 0) {
      DrawTextLine(280, 160, "♪ ポン", yellow, 0);  // shown while the click sounds
      --flash;
    }
    DrawTextLine(200, 220, "クリックで効果音", white, 0);
    DrawTextLine(200, 250, IsSoundPlaying(music) == 1 ? "音楽: 再生中" : "音楽: なし", white, 0);
    FlipScreen();
    SleepMilliseconds(16);
  }

  RuntimeEnd();
  return 0;
}

// Paragraphs: a font the game ships (DejaVu Sans, packed into fonts.QRA beside the program by the
// build) added with LoadFontFile, UTF-8 strings (SetStringEncoding), and text wrapped in boxes
// with DrawStringInBox: a European paragraph broken between words, and a Japanese one broken
// between characters, with no line starting with a full stop or a small kana and no line ending
// with an opening bracket. Run it from the folder fonts.QRA is in.
#include "qr.h"

namespace {

const char* const kEuropean =
    "Fonts travel with the game: this one comes from fonts.QRA. Umlauts and signs draw as "
    "they are written in UTF-8: Grüße aus Köln, 20 € für Äpfel, naïve café, smørrebrød.";
const char* const kJapanese =
    "ぽてまるは「きょうもいっぱい拾うぞ！」と言って、畑へ走っていきました。"
    "ちいさなぽてこたちは、ころころ転がりながら、ゆっくりついていきます。";

}  // namespace

int main() {
  SetStringEncoding(1);  // before RuntimeInit, so that the title is UTF-8 too
  SetWindowTitleText("paragraphs – 段落");
  ChangeWindowMode(1);
  SetLogFileEnabled(0);
  if (RuntimeInit() == -1) return 1;
  SetDrawTarget(-2);

  if (LoadFontFile("fonts/DejaVuSans.ttf") < 1) return 1;  // read from fonts.QRA
  int latin = CreateFontToHandle("DejaVu Sans", 20, 4, 2, -1, -1, 0, -1, -1);
  int japanese = CreateFontToHandle("ＭＳ ゴシック", 20, 4, 2, -1, -1, 0, -1, -1);
  if (latin == -1 || japanese == -1) return 1;

  const int white = MakeColor(255, 255, 255), yellow = MakeColor(255, 220, 60);
  // The Japanese box is made as high as its paragraph.
  int lines = 0, height = 0;
  MeasureStringInBox(400, kJapanese, japanese, 6, &lines, &height);
  while (PumpMessages() == 0 && !IsKeyPressed(1)) {
    ClearScreen();
    DrawStringWithFont(40, 24, "LoadFontFile + DrawStringInBox", yellow, latin, 0);
    DrawStringInBox(40, 70, 600, 190, kEuropean, white, latin, 0, 6);
    DrawStringInBox(40, 210, 440, 210 + height, kJapanese, white, japanese, 0, 6);
    DrawTextFormat(40, 222 + height, yellow, "↑ 幅 400 ピクセルに %d 行", lines);
    FlipScreen();
    SleepMilliseconds(16);
  }

  RuntimeEnd();
  return 0;
}

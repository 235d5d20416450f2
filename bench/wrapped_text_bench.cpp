// A 200-character Japanese paragraph wrapped in a box and drawn each frame with DrawStringInBox
// (glyphs cached, anti-aliased), beside SDL_ttf wrapping and rendering the same text to a surface
// with TTF_RenderUTF8_Blended_Wrapped and blitting it, as a program on SDL draws a paragraph.
#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <string>

#include "platform/fonts/face_finder.h"
#include "platform/headless/headless_platform.h"
#include "qr.h"

namespace {

// 200 characters, punctuation included.
const char* const kParagraph =
    "むかしむかし、ある山のふもとの畑に、ぽてこと呼ばれる小さなじゃがいもたちが暮らしていました。"
    "ぽてこたちは毎朝、お日さまが顔を出すと土の中から転がり出て、広い畑をころころと走り回ります。"
    "ところがある日、空から大きなとげとげの実が降ってきて、畑はたちまち大さわぎになりました。"
    "ぽてまるは仲間を助けるため、かごを持って畑へ飛び出しました。ぽてまるは「がんばるぞ」と叫びました。さあ、今日はいくつ拾えるかな？";
constexpr int kCellHeight = 20;
constexpr int kBoxWidth = 600;

std::string FacePath() { return qr::platform::fonts::FindFace(qr::platform::fonts::FaceRequest{}).path; }

void BM_DrawStringInBoxCached(benchmark::State& state) {
  qr::platform::HeadlessPlatform host;
  qr::platform::Install(&host.platform);
  SetStringEncoding(1);
  SetLogFileEnabled(0);
  ChangeWindowMode(1);
  RuntimeInit();
  SetDrawTarget(-2);
  int font = CreateFontToHandle(nullptr, kCellHeight, 4, 2, -1, -1, 0, -1, -1);
  int white = MakeColor(255, 255, 255);
  int lines = DrawStringInBox(20, 20, 20 + kBoxWidth, 460, kParagraph, white, font, 0, 4);  // fills the cache
  for (auto _ : state) {
    benchmark::DoNotOptimize(DrawStringInBox(20, 20, 20 + kBoxWidth, 460, kParagraph, white, font, 0, 4));
  }
  FlipScreen();
  state.counters["lines"] = lines;
  state.SetItemsProcessed(state.iterations());
  RuntimeEnd();
  SetStringEncoding(0);
  qr::platform::Install(nullptr);
}
BENCHMARK(BM_DrawStringInBoxCached);

// SDL_ttf: the paragraph wrapped and rendered blended to a new surface, blitted onto the screen,
// freed.
void BM_SdlTtfWrappedRenderAndBlit(benchmark::State& state) {
  TTF_Init();
  TTF_Font* font = TTF_OpenFont(FacePath().c_str(), kCellHeight);
  SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_FillRect(screen, nullptr, 0xFF3050A0u);
  SDL_Color white{255, 255, 255, 255};
  int lines = 0;
  for (auto _ : state) {
    SDL_Surface* text = TTF_RenderUTF8_Blended_Wrapped(font, kParagraph, white, kBoxWidth);
    SDL_Rect at{20, 20, 0, 0};
    SDL_BlitSurface(text, nullptr, screen, &at);
    lines = text ? text->h / TTF_FontLineSkip(font) : 0;
    SDL_FreeSurface(text);
  }
  state.counters["lines"] = lines;
  state.SetItemsProcessed(state.iterations());
  SDL_FreeSurface(screen);
  TTF_CloseFont(font);
  TTF_Quit();
}
BENCHMARK(BM_SdlTtfWrappedRenderAndBlit);

}  // namespace

BENCHMARK_MAIN();

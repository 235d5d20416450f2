// The SDL input host: its key tables against the runtime's conversion table, and real SDL
// joysticks (SDL's virtual ones) through the device interface and through the whole runtime.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>

#include "input/input_state.h"
#include "platform/sdl/sdl_input.h"
#include "platform/sdl/sdl_key_tables.h"
#include "qr.h"
#include "support/headless_runtime.h"

namespace {

using qr::platform::sdl_keys::KeyCodeForScancode;
using qr::platform::sdl_keys::VirtualKeyFor;

// Pairs a physical key position with the key code SDL reports for it, so the layout-dependent path
// (key code plus scancode) and the position-only path (scancode alone) can both be fed from one
// list.
struct Key {
  SDL_Scancode scancode;
  SDL_Keycode keycode;  // what the key gives unshifted in the layout
};

// Every key of a Japanese 109-key keyboard with a Japanese layout.
std::vector<Key> JapaneseKeyboard() {
  std::vector<Key> keys;
  // Letters are contiguous in both SDL enumerations, so A+i and a+i stay paired for all 26.
  for (int i = 0; i < 26; ++i) keys.push_back({SDL_Scancode(SDL_SCANCODE_A + i), SDLK_a + i});
  // Only 1 to 9 here: SDL's scancodes put 0 after 9 while SDLK_0 comes before SDLK_1, so adding i
  // from 0 would pair each scancode with the wrong digit.
  for (int i = 0; i < 9; ++i) keys.push_back({SDL_Scancode(SDL_SCANCODE_1 + i), SDLK_1 + i});
  keys.push_back({SDL_SCANCODE_0, SDLK_0});
  // F1 to F12 are contiguous in both enumerations.
  for (int i = 0; i < 12; ++i)
    keys.push_back({SDL_Scancode(SDL_SCANCODE_F1 + i), SDL_Keycode(SDLK_F1 + i)});
  // As with the top row, the keypad's 0 follows its 9 among scancodes, so it is listed with the
  // rest.
  for (int i = 0; i < 9; ++i)
    keys.push_back({SDL_Scancode(SDL_SCANCODE_KP_1 + i), SDL_Keycode(SDLK_KP_1 + i)});
  // Keys whose Japanese meaning differs from their US legend: '=' gives '^', '[' gives '@' and the
  // apostrophe gives ':'. Keys that type nothing give SDLK_UNKNOWN. INTERNATIONAL1 and
  // INTERNATIONAL3 both give a backslash, so only the scancode can tell them apart.
  const Key rest[] = {
      {SDL_SCANCODE_KP_0, SDLK_KP_0}, {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD},
      {SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS}, {SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS},
      {SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY}, {SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE},
      {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER}, {SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR},
      {SDL_SCANCODE_MINUS, SDLK_MINUS}, {SDL_SCANCODE_EQUALS, SDLK_CARET},
      {SDL_SCANCODE_INTERNATIONAL3, SDLK_BACKSLASH}, {SDL_SCANCODE_LEFTBRACKET, SDLK_AT},
      {SDL_SCANCODE_RIGHTBRACKET, SDLK_LEFTBRACKET}, {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON},
      {SDL_SCANCODE_APOSTROPHE, SDLK_COLON}, {SDL_SCANCODE_BACKSLASH, SDLK_RIGHTBRACKET},
      {SDL_SCANCODE_COMMA, SDLK_COMMA}, {SDL_SCANCODE_PERIOD, SDLK_PERIOD},
      {SDL_SCANCODE_SLASH, SDLK_SLASH}, {SDL_SCANCODE_INTERNATIONAL1, SDLK_BACKSLASH},
      {SDL_SCANCODE_GRAVE, SDLK_UNKNOWN}, {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE},
      {SDL_SCANCODE_TAB, SDLK_TAB}, {SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK},
      {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT}, {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT},
      {SDL_SCANCODE_LCTRL, SDLK_LCTRL}, {SDL_SCANCODE_RCTRL, SDLK_RCTRL},
      {SDL_SCANCODE_LALT, SDLK_LALT}, {SDL_SCANCODE_RALT, SDLK_RALT},
      {SDL_SCANCODE_LGUI, SDLK_LGUI}, {SDL_SCANCODE_RGUI, SDLK_RGUI},
      {SDL_SCANCODE_APPLICATION, SDLK_APPLICATION}, {SDL_SCANCODE_INTERNATIONAL5, SDLK_UNKNOWN},
      {SDL_SCANCODE_INTERNATIONAL4, SDLK_UNKNOWN}, {SDL_SCANCODE_INTERNATIONAL2, SDLK_UNKNOWN},
      {SDL_SCANCODE_SPACE, SDLK_SPACE}, {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE},
      {SDL_SCANCODE_RETURN, SDLK_RETURN}, {SDL_SCANCODE_INSERT, SDLK_INSERT},
      {SDL_SCANCODE_DELETE, SDLK_DELETE}, {SDL_SCANCODE_HOME, SDLK_HOME},
      {SDL_SCANCODE_END, SDLK_END}, {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP},
      {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN}, {SDL_SCANCODE_UP, SDLK_UP},
      {SDL_SCANCODE_DOWN, SDLK_DOWN}, {SDL_SCANCODE_LEFT, SDLK_LEFT},
      {SDL_SCANCODE_RIGHT, SDLK_RIGHT}, {SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN},
      {SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK}, {SDL_SCANCODE_PAUSE, SDLK_PAUSE},
  };
  keys.insert(keys.end(), std::begin(rest), std::end(rest));
  return keys;
}

// Key codes the plain path sets for a virtual key.
std::set<int> CodesOf(int virtualKey) {
  // A virtual key can appear in several rows, so every matching row's key code is collected. The
  // walk ends at the row whose virtualKey is 0xFFFF.
  std::set<int> codes;
  for (const auto* row = qr::input::KeyConversionTable; row->virtualKey != 0xFFFF; ++row)
    if (row->virtualKey == virtualKey) codes.insert(row->keyCode);
  return codes;
}

// For each key, the scancode path must give a nonzero code no other key gives, and that code must
// be among the codes the conversion table lists for the key's virtual key. Both paths use the
// Japanese layout.
TEST(SdlKeyTables, JapaneseKeyboardReadsTheSameOnBothPathsAndNoTwoKeysShareACode) {
  std::map<int, SDL_Scancode> owner;
  std::set<int> reachedRows;
  for (const Key& key : JapaneseKeyboard()) {
    SCOPED_TRACE(SDL_GetScancodeName(key.scancode));
    int code = KeyCodeForScancode(key.scancode, true);
    ASSERT_NE(code, 0);
    // If the code is already taken, emplace keeps the earlier entry, and 'at' names the scancode
    // that took it for the failure message.
    auto [at, fresh] = owner.emplace(code, key.scancode);
    EXPECT_TRUE(fresh) << "code " << code << " also from " << SDL_GetScancodeName(at->second);

    std::set<int> plain = CodesOf(VirtualKeyFor(key.keycode, key.scancode, true));
    // Skipped rather than failed: such keys are checked only for a nonzero, unique device code.
    if (plain.empty()) continue;  // a key the plain path does not know
    EXPECT_TRUE(plain.count(code)) << "device code " << code;
    // Key codes are gathered, not row positions. The loop below matches each row by its keyCode.
    reachedRows.insert(plain.begin(), plain.end());
  }
  // Every row of the conversion table is reached from some key of the keyboard.
  int rows = 0;
  for (const auto* row = qr::input::KeyConversionTable; row->virtualKey != 0xFFFF; ++row) {
    ++rows;
    EXPECT_TRUE(reachedRows.count(row->keyCode)) << "row for key code " << int(row->keyCode);
  }
  // Pins the table's size, so an added or dropped row fails here even if every remaining row is
  // reached.
  EXPECT_EQ(rows, 99);
}

// With the second argument false, punctuation keeps the US codes, which differ from the Japanese
// ones the first test checks.
TEST(SdlKeyTables, UsKeyboardKeepsItsOwnPunctuationCodes) {
  const std::pair<SDL_Scancode, int> us[] = {
      {SDL_SCANCODE_SEMICOLON, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29},
      {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
      {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_MINUS, 0x0C},
      {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_RETURN, 0x1C}};
  for (auto [scancode, code] : us) EXPECT_EQ(KeyCodeForScancode(scancode, false), code);
  // On a US layout ';' is the virtual key the conversion table reads as the colon.
  EXPECT_EQ(VirtualKeyFor(SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, false), 0xBA);
  // '=' on a US layout is the virtual key 0xBB.
  EXPECT_EQ(VirtualKeyFor(SDLK_EQUALS, SDL_SCANCODE_EQUALS, false), 0xBB);
  // Out-of-range scancodes have no code.
  EXPECT_EQ(KeyCodeForScancode(-1, false), 0);
  // SDL_NUM_SCANCODES is one past the last scancode, so it is out of range in either layout.
  EXPECT_EQ(KeyCodeForScancode(SDL_NUM_SCANCODES, true), 0);
}

// SDL's virtual joysticks need only SDL's joystick subsystem, which SdlInput starts itself.
int AttachVirtual(int axes, int buttons, int hats) {
  // Returns the new device index, or a negative value on failure, which the callers assert
  // against.
  return SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, axes, buttons, hats);
}
// Detaching takes a device index, and indices shift as devices come and go while instance IDs do
// not. So the index is found again by ID, and -1 means the device is gone.
int IndexOf(SDL_JoystickID id) {
  for (int i = 0; i < SDL_NumJoysticks(); ++i)
    if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
  return -1;
}

TEST(SdlInput, VirtualJoystickReadsInItsRangeAndSurvivesUnplugging) {
  qr::platform::SdlInput input;
  ASSERT_EQ(input.CreateInterface(7), 0u);
  ASSERT_TRUE(input.InitializeInterface(7));
  // Six axes, four buttons and one hat.
  int index = AttachVirtual(6, 4, 1);
  ASSERT_GE(index, 0) << SDL_GetError();
  SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);

  std::vector<qr::platform::JoystickInfo> found = input.EnumerateJoysticks();
  auto info = std::find_if(found.begin(), found.end(), [id](auto& j) { return j.id == id; });
  ASSERT_NE(info, found.end());
  auto device = input.CreateJoystick(*info);
  ASSERT_NE(device, nullptr);
  using qr::platform::JoystickAxis;
  EXPECT_FALSE(device->Acquire());  // no data format yet
  // Data format and cooperative level come before acquisition. Acquire was refused above for
  // lacking the format.
  ASSERT_TRUE(device->SetDataFormat());
  ASSERT_TRUE(device->SetCooperativeLevel(qr::platform::Cooperation::NonExclusiveBackground));
  // X and Y read from -1000 to 1000 with a dead zone of 2500. Raw -6000 is about 18% of SDL's half
  // travel, so Y reads 0, while raw 32767 reaches the end of the range, 1000.
  ASSERT_TRUE(device->SetAxisRange(JoystickAxis::X, -1000, 1000));
  ASSERT_TRUE(device->SetAxisRange(JoystickAxis::Y, -1000, 1000));
  ASSERT_TRUE(device->SetAxisDeadZone(JoystickAxis::X, 2500));
  ASSERT_TRUE(device->SetAxisDeadZone(JoystickAxis::Y, 2500));
  // Both calls on Z must fail: the range 5 to 5 has no span, and a dead zone of 10001 is refused.
  EXPECT_FALSE(device->SetAxisRange(JoystickAxis::Z, 5, 5));
  EXPECT_FALSE(device->SetAxisDeadZone(JoystickAxis::Z, 10001));
  qr::platform::JoystickState state;
  EXPECT_FALSE(device->ReadState(state));  // not acquired
  ASSERT_TRUE(device->Acquire());

  qr::platform::ChangeEvent event;
  // Any result other than Refused is accepted. The event must be set by the time of the read
  // below.
  EXPECT_NE(device->SetEventNotification(&event), qr::platform::NotifyResult::Refused);
  SDL_Joystick* stick = SDL_JoystickFromInstanceID(id);
  ASSERT_NE(stick, nullptr);
  SDL_JoystickSetVirtualAxis(stick, 0, 32767);
  SDL_JoystickSetVirtualAxis(stick, 1, -6000);  // inside the dead zone
  // A pressed button reads 0x80 and a released one 0.
  SDL_JoystickSetVirtualButton(stick, 2, 1);
  SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_RIGHT);
  ASSERT_TRUE(device->ReadState(state));
  EXPECT_EQ(state.x, 1000);
  EXPECT_EQ(state.y, 0);
  EXPECT_EQ(state.buttons[2], 0x80);
  EXPECT_EQ(state.buttons[0], 0);
  // The hat held right reads 9000. The second POV, with no hat behind it, reads 0xFFFFFFFF.
  EXPECT_EQ(state.pov[0], 9000u);
  EXPECT_EQ(state.pov[1], 0xFFFFFFFFu);
  EXPECT_TRUE(event.IsSet());
  // A virtual joystick has no force feedback.
  EXPECT_EQ(device->CreateEffect({}), nullptr);

  ASSERT_EQ(SDL_JoystickDetachVirtual(IndexOf(id)), 0);
  // After unplugging, reads and acquisition fail and effects still cannot be created, without the
  // device object failing in other ways.
  EXPECT_FALSE(device->ReadState(state));
  EXPECT_FALSE(device->Acquire());
  EXPECT_EQ(device->CreateEffect({}), nullptr);
  device.reset();
  // The stale info from before the unplugging no longer makes a device.
  EXPECT_EQ(input.CreateJoystick(*info), nullptr);
  input.ReleaseInterface();
}

// The runtime on SDL's input host: seventeen controllers, none with force feedback, one pulled
// out while running.
class SdlInputRuntimeTest : public qr::testing::HeadlessRuntimeTest {};

// Seventeen controllers are one more than the runtime takes: padCount stops at 16.
TEST_F(SdlInputRuntimeTest, SeventeenVirtualControllersOneUnpluggedWhileRunning) {
  qr::platform::SdlInput input;
  host.platform.input = &input;
  // Paired with SDL_QuitSubSystem at the end of the test.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);  // to attach before the runtime starts
  std::vector<SDL_JoystickID> ids;
  for (int i = 0; i < 17; ++i) {
    int index = AttachVirtual(2, 2, 0);
    ASSERT_GE(index, 0);
    ids.push_back(SDL_JoystickGetDeviceInstanceID(index));
  }
  ChangeWindowMode(1);
  ASSERT_EQ(RuntimeInit(), 0);
  auto& state = qr::input::Input();
  EXPECT_EQ(state.mode, qr::input::InputMode::Devices);
  EXPECT_EQ(state.padCount, 16);
  EXPECT_EQ(state.pads[0].constantEffect, nullptr);
  std::string log = ReadLog();
  // The runtime logs the failed periodic effect and starts anyway.
  EXPECT_NE(log.find("周期的エフェクトの作成に失敗しました。"), std::string::npos);

  // Pad 3 is unplugged with its vibration marked on, so the deactivate and activate messages below
  // make the runtime stop and restart vibration on a pad that is gone. The pump must still return
  // 0.
  SDL_JoystickDetachVirtual(IndexOf(ids[3]));
  state.pads[3].vibrationOn = 1;
  host.window.Push({qr::platform::MessageKind::Activate, 0, 0});
  host.window.Push({qr::platform::MessageKind::Activate, 1, 0});
  EXPECT_EQ(PumpMessages(), 0);
  EXPECT_EQ(IsKeyPressed(1), 0);
  EXPECT_EQ(GetMouseButtons(), 0);
  EXPECT_EQ(RuntimeEnd(), 0);
  // RuntimeEnd releases every pad.
  EXPECT_EQ(state.padCount, 0);

  // Detached by ID, skipping pad 3, which is already gone (IndexOf gives -1).
  for (SDL_JoystickID id : ids)
    if (int index = IndexOf(id); index >= 0) SDL_JoystickDetachVirtual(index);
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

// The KEYCODE_ names of qr.h and the key table agree both ways: every name is a code some key
// gives, and every code a key gives (in either layout) has a name.
TEST(SdlKeyTables, EveryKeyCodeHasAName) {
  // QR_SOURCE_DIR is a string literal joined with the path at compile time. The header is read
  // from the source tree when the test runs.
  std::ifstream header(QR_SOURCE_DIR "/include/qr.h");
  ASSERT_TRUE(header.good());
  std::map<std::string, int> named;
  for (std::string line; std::getline(header, line);) {
    char name[64];
    unsigned code = 0;
    // Only lines that read as '#define KEYCODE_name 0x…' count. %63s fits name[64] and stops at
    // the first space. A line whose value is not written in hex fails the match and is skipped.
    if (std::sscanf(line.c_str(), "#define KEYCODE_%63s 0x%x", name, &code) == 2) named[name] = int(code);
  }
  // Keeps a broken parse from passing: with few names, the names-to-codes check below would hold
  // for nothing.
  ASSERT_GT(named.size(), 100u);
  std::set<int> given, names;
  // Every scancode in both layouts. A 0 means no code and is left out.
  for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode)
    for (bool japanese : {false, true})
      if (int code = KeyCodeForScancode(scancode, japanese)) given.insert(code);
  for (const auto& [name, code] : named) {
    EXPECT_TRUE(given.count(code)) << "KEYCODE_" << name << " is no key's code";
    names.insert(code);
  }
  for (int code : given) EXPECT_TRUE(names.count(code)) << "code 0x" << std::hex << code << " has no name";
  // The names a game reaches for first, through the keys they name.
  const std::pair<int, SDL_Scancode> keys[] = {
      {KEYCODE_ESCAPE, SDL_SCANCODE_ESCAPE}, {KEYCODE_RETURN, SDL_SCANCODE_RETURN},
      {KEYCODE_SPACE, SDL_SCANCODE_SPACE},   {KEYCODE_LEFT, SDL_SCANCODE_LEFT},
      {KEYCODE_RIGHT, SDL_SCANCODE_RIGHT},   {KEYCODE_UP, SDL_SCANCODE_UP},
      {KEYCODE_DOWN, SDL_SCANCODE_DOWN},     {KEYCODE_Z, SDL_SCANCODE_Z},
      {KEYCODE_X, SDL_SCANCODE_X},           {KEYCODE_LSHIFT, SDL_SCANCODE_LSHIFT},
      {KEYCODE_F1, SDL_SCANCODE_F1},         {KEYCODE_0, SDL_SCANCODE_0},
      {KEYCODE_NUMPADENTER, SDL_SCANCODE_KP_ENTER}};
  // Checked on the US layout.
  for (auto [code, scancode] : keys) EXPECT_EQ(KeyCodeForScancode(scancode, false), code) << SDL_GetScancodeName(scancode);
  EXPECT_EQ(KeyCodeForScancode(SDL_SCANCODE_LEFTBRACKET, true), KEYCODE_AT);
  // On the Japanese layout the key left of 1 is the kanji key, and '[' gives '@', as in the
  // keyboard list above.
  EXPECT_EQ(KeyCodeForScancode(SDL_SCANCODE_GRAVE, true), KEYCODE_KANJI);
}

}  // namespace


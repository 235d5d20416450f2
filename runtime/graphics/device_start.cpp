// Making, losing and ending the graphics device, with every line the log gets on the way.
#include "graphics/device_start.h"

#include "core/lifecycle.h"
#include "core/log.h"
#include "core/main_window.h"
#include "core/runtime_text.h"
#include "graphics/draw_settings.h"
#include "graphics/draw_state.h"
#include "graphics/graphic_handles.h"
#include "graphics/load_graphic.h"
#include "graphics/screen_settings.h"
#include "graphics/software_screen.h"
#include "platform/gl/gl_device.h"
#include "input/input_state.h"
#include "platform/platform.h"
#include "qr.h"
#include "text/font_record.h"

namespace qr::graphics {

using platform::DeviceResult;
using platform::Succeeded;

// Any depth other than 32 counts as 16, so an 8-bit request stored before start reads back here as
// 16.
int ScreenColourBits() { return Screen().colourBits == 32 ? 32 : 16; }

namespace {

// Gives the name the log uses for a back-buffer format. A format not named here returns null, and
// the caller logs its number instead.
const char* ScreenFormatName(TextureFormat format) {
  switch (format) {
    case TextureFormat::X8R8G8B8: return "D3DFMT_X8R8G8B8";
    case TextureFormat::R5G6B5: return "D3DFMT_R5G6B5";
    case TextureFormat::X1R5G5B5: return "D3DFMT_X1R5G5B5";
    default: return nullptr;
  }
}

// Releases through the host only while one exists. The pointer is cleared in both cases, so a
// second call does nothing.
void ReleaseObject(platform::Surface*& surface) {
  if (surface && Host()) Host()->Release(surface);
  surface = nullptr;
}

// The stand-in for the vertical-blank object: the window serves that wait, so this only keeps
// the lines that every start writes.
bool CreateDirectDraw() {
  GraphicsDevice& d = Device();
  d.directDraw = false;
  qr::core::WriteOwnLog("DirectDraw オブジェクトの取得を行います....  ");
  qr::core::WriteOwnLog("成功\n");
  qr::core::WriteOwnLog("引き続き初期化処理... ");
  qr::core::WriteOwnLog("初期化に成功しました\n");
  d.directDraw = true;
  return true;
}

bool CreateDirect3D() {
  qr::core::WriteOwnLog("IDirect3D9 オブジェクトを取得します.... ");
  // Fails when there is no host device or it reports itself unavailable. The comma expression
  // writes the log line and then yields false.
  if (!Host() || !Host()->Available()) return qr::core::WriteOwnLog("IDirect3D9 オブジェクトの取得に失敗しました\n"), false;
  qr::core::WriteOwnLog("成功\n");
  return true;
}

// Builds the present parameters from the screen settings and the window mode, creates the device,
// copies its capabilities into the shared device record, and returns the result of the texture
// format probe. The previous device is released first and backBuffer cleared, because the new
// device hands out a back buffer of its own.
int CreateDirect3DDevice() {
  GraphicsDevice& d = Device();
  platform::GraphicsDevice& host = *Host();
  ScreenSettings& screen = Screen();
  host.ReleaseDevice();
  d.backBuffer = nullptr;
  qr::core::WriteOwnLog("IDirect3DDevice9 オブジェクトを取得します.... ");

  platform::PresentParameters parameters;
  parameters.backBufferWidth = screen.width;
  parameters.backBufferHeight = screen.height;
  parameters.backBufferCount = 1;
  parameters.lockableBackBuffer = true;
  parameters.presentImmediately = screen.noVSyncWait;
  parameters.windowed = core::MainWindow().settings.windowed != 0;
  if (parameters.windowed) {
    TextureFormat desktop = TextureFormat::Unknown;
    int w = 0, h = 0, rate = 0;
    // A window takes the desktop's format, and the screen depth follows it: X8R8G8B8 gives 32 bits
    // and the three 16-bit formats give 16. Any other format leaves colourBits as it was.
    host.AdapterDisplayMode(desktop, w, h, rate);
    parameters.backBufferFormat = desktop;
    parameters.swapEffect = platform::SwapEffect::Copy;
    if (desktop == TextureFormat::X8R8G8B8) screen.colourBits = 32;
    if (desktop == TextureFormat::R5G6B5 || desktop == TextureFormat::X1R5G5B5 ||
        desktop == TextureFormat::A1R5G5B5)
      screen.colourBits = 16;
  } else {
    // Full screen picks the format from the requested depth. For 16 bits R5G6B5 is preferred when
    // the adapter lists any mode in it, else X1R5G5B5; other depths fail.
    if (screen.colourBits == 32) {
      parameters.backBufferFormat = TextureFormat::X8R8G8B8;
    } else if (screen.colourBits == 16) {
      parameters.backBufferFormat = host.AdapterModeCount(TextureFormat::R5G6B5) != 0
                                        ? TextureFormat::R5G6B5
                                        : TextureFormat::X1R5G5B5;
    } else {
      return qr::core::WriteOwnLog("非対応のバックバッファービット深度が指定されました\n"), -1;
    }
    parameters.refreshRate = screen.refreshRate;
    parameters.swapEffect = screen.emulate320x240 ? platform::SwapEffect::Copy : platform::SwapEffect::Discard;
  }

  platform::DeviceCapabilities adapterCaps = host.Capabilities();
  d.shaderCapable = false;
  bool created = false;
  // Both stages must report at least 0x200 before mixed vertex processing is tried. A refused
  // attempt falls through to software processing with shaderCapable left false.
  if (adapterCaps.vertexShaderVersion >= 0x200 && adapterCaps.pixelShaderVersion >= 0x200 &&
      Succeeded(host.CreateDevice(parameters, platform::VertexProcessing::Mixed))) {
    d.shaderCapable = true;
    created = true;
    qr::core::WriteOwnLog("ハードウエア頂点演算を使用します\n");
  }
  if (!created) {
    if (!Succeeded(host.CreateDevice(parameters, platform::VertexProcessing::Software)))
      return qr::core::WriteOwnLog("Direct3DDevice9 の作成に失敗しました\n"), -1;
    qr::core::WriteOwnLog("ソフトウエア頂点演算を使用します\n");
  }

  ForgetShaderBindings();
  host.SetRenderState(platform::RenderState::ZEnable, 1);
  for (int i = 0; i < 3; ++i) {
    host.Clear(platform::clear_flags::kTarget, 0xFF000000u, 1.0f);
    host.Present(nullptr, nullptr);
  }
  if (!Succeeded(host.GetBackBuffer(d.backBuffer))) return qr::core::WriteOwnLog("Direct3DDevice9 の作成に失敗しました\n"), -1;
  qr::core::WriteOwnLog("成功\n");

  d.caps = host.Capabilities();
  d.vertexShader20 = d.shaderCapable && d.caps.vertexShaderVersion >= 0x200;
  d.pixelShader20 = d.shaderCapable && d.caps.pixelShaderVersion >= 0x200;
  d.blendOpSupported = d.caps.blendOperation;
  // A reported size of 0 is taken as 256, and the smaller side becomes the single limit: 4096 by
  // 2048 gives 2048.
  int maxWidth = d.caps.maxTextureWidth ? d.caps.maxTextureWidth : 256;
  int maxHeight = d.caps.maxTextureHeight ? d.caps.maxTextureHeight : 256;
  d.maxTextureSize = maxWidth < maxHeight ? maxWidth : maxHeight;
  d.squareTexturesOnly = d.caps.squareTexturesOnly;

  platform::AdapterIdentifier id = host.Identifier();
  qr::core::WriteOwnLogFormat("Driver:%s  Description:%s", id.driver.c_str(), id.description.c_str());

  platform::SurfaceDescription description;
  host.GetDescription(d.backBuffer, description);
  // The back buffer's actual format is recorded as the screen format, and CreateSecondBackBuffer
  // creates its render target in it.
  d.formats.screen = description.format;
  if (const char* name = ScreenFormatName(description.format))
    qr::core::WriteOwnLogFormat("画面のフォーマットは %s です", name);
  else
    qr::core::WriteOwnLogFormat("バックバッファが対応していないフォーマット %d です", int(description.format));
  return ProbeTextureFormats();
}

int CreateDepthBuffer() {
  GraphicsDevice& d = Device();
  if (!Host() || !Host()->DeviceExists()) return -1;
  ReleaseObject(d.depthSurface);
  qr::core::WriteOwnLog("Ｚバッファを作成します.... ");
  // The depth buffer takes the next powers of two at or above the screen size: 640 by 480 gives
  // 1024 by 512.
  int w = 1, h = 1;
  while (w < Screen().width) w *= 2;
  while (h < Screen().height) h *= 2;
  // The depth format comes from the probed format entries, so CreateDirect3DDevice, which ends
  // with that probe, must have succeeded first.
  if (!Succeeded(Host()->CreateDepthStencilSurface(w, h, d.formats.entries[kFormatDepth], true,
                                                   d.depthSurface)))
    return qr::core::WriteOwnLog("Ｚバッファの作成に失敗しました\n"), -1;
  d.depthWidth = w;
  d.depthHeight = h;
  Host()->SetDepthStencilSurface(d.depthSurface);
  Host()->Clear(platform::clear_flags::kZBuffer, 0, 1.0f);
  qr::core::WriteOwnLog("成功\n");
  return 0;
}

// Our device has no programmable shaders; the pack is never needed.
void SetupShaders() {
  GraphicsDevice& d = Device();
  d.shadersEnabled = false;
  // shadersEnabled stays false on every path. A device with both stages at 0x200 gets the log
  // lines of a failed expansion followed by the line for no shaders.
  if (!d.vertexShader20 || !d.pixelShader20) {
    qr::core::WriteOwnLog("プログラマブルシェーダーを使用しません\n");
    return;
  }
  // A device with shader model 2 would get the pack here; none is carried, so shaders stay off.
  qr::core::WriteOwnLog("シェーダーコードを展開するメモリ領域の確保に失敗しました\n");
  qr::core::WriteOwnLog("プログラマブルシェーダーを使用しません\n");
}

void ReadDisplayModes() {
  GraphicsDevice& d = Device();
  // The mode list is read once and kept until ReleaseDirect3D clears the flag. Modes under 16 bits
  // per pixel are dropped, so GetDisplayModeCount and GetDisplayMode index only the kept modes.
  if (d.displayModesRead) return;
  d.displayModes.clear();
  for (const platform::DisplayMode& mode : platform::Current().window->DisplayModes())
    if (mode.bitsPerPixel >= 16) d.displayModes.push_back(mode);
  d.displayModesRead = true;
}

// Without the device the screen is a memory image of the depth the program asked for, in a
// window too (only the device takes the desktop's format); it is converted when presented. Full
// screen keeps the desktop's own mode (the frame is scaled to it), so the mode change only
// checks the depth and writes its lines.
int PrepareSoftwareScreenMode() {
  ScreenSettings& screen = Screen();
  if (core::MainWindow().settings.windowed) {
    if (screen.colourBits != 16) screen.colourBits = 32;  // no palette screens: 8 bits get 32
    return 0;
  }
  qr::core::WriteOwnLogFormat("画面モードの変更処理を開始します %u x %u  %u bit ", unsigned(screen.width),
                              unsigned(screen.height), unsigned(screen.colourBits));
  AddLogIndent();
  // Full screen accepts only 16 or 32 bits, so an 8-bit request fails here after taking back the
  // indent it added. A window instead turns 8 into 32.
  if (screen.colourBits != 16 && screen.colourBits != 32) {
    SubLogIndent();
    return -1;
  }
  qr::core::WriteOwnLog("画面解像度を変更します... ");
  qr::core::WriteOwnLog("成功しました\n");
  SubLogIndent();
  return 0;
}

}  // namespace

namespace {

// The whole device start on one platform device; false leaves nothing made.
bool StartDeviceOn(platform::GraphicsDevice* device) {
  GraphicsDevice& d = Device();
  d.host = device;
  if (CreateDirect3D() && CreateDirect3DDevice() == 0 && CreateDepthBuffer() == 0) return true;
  // Whichever step failed, the depth surface and back buffer are released and the device dropped.
  // d.host still points at this device afterwards.
  ReleaseObject(d.depthSurface);
  ReleaseObject(d.backBuffer);
  device->ReleaseDevice();
  return false;
}

// The GPU device first (unless the CPU device was asked for), then the CPU device.
bool StartHardwareDevice() {
  GraphicsDevice& d = Device();
  platform::Platform& host = platform::Current();
  const int kind = Screen().deviceKind;
  d.onGpu = false;
  // deviceKind 2 skips the GPU device entirely. The note below is written when a GPU device exists
  // but could not start, or when kind 1 asked for one that is absent.
  if (kind != 2) {
    // dynamic_cast yields null for a GPU device of another type. Such a device still starts, but
    // is logged only as GPU.
    auto* gpu = dynamic_cast<platform::gl::GlGraphicsDevice*>(host.gpuGraphics);
    if (host.gpuGraphics && host.gpuGraphics->Available() && StartDeviceOn(host.gpuGraphics)) {
      d.onGpu = true;
      if (gpu) {
        qr::core::WriteOwnLogFormat("描画デバイス: OpenGL (%s / %s)", gpu->Renderer().c_str(),
                                    gpu->Version().c_str());
        if (gpu->PresentsOnWindow())
          qr::core::WriteOwnLog("OpenGL はウィンドウに直接表示します\n");
        else if (!gpu->WindowNote().empty())
          qr::core::WriteOwnLogFormat(
              "OpenGL をウィンドウ上に作成できません (%s)、画面を読み出して表示します",
              gpu->WindowNote().c_str());
      } else
        qr::core::WriteOwnLog("描画デバイス: GPU\n");
      return true;
    }
    if (host.gpuGraphics || kind == 1)
      qr::core::WriteOwnLogFormat("OpenGL デバイスを使用できません (%s)、CPU デバイスを使用します",
                                  gpu && !gpu->FailureReason().empty() ? gpu->FailureReason().c_str()
                                                                        : "no OpenGL device");
  }
  // d.host is cleared here because a failed GPU start left it pointing at the GPU device.
  if (!host.graphics || !host.graphics->Available()) {
    d.host = nullptr;
    return false;
  }
  if (!StartDeviceOn(host.graphics)) return false;
  // Named when there was a choice; a host with the CPU device alone keeps the log as it was.
  if (host.gpuGraphics || kind == 1) qr::core::WriteOwnLog("描画デバイス: CPU\n");
  return true;
}

}  // namespace

// Fails only when no usable device exists or the vertical-blank step fails. Otherwise a failed or
// disabled hardware start falls back to the software screen, whose depth check gives the result.
int CreateGraphicsDevice() {
  GraphicsDevice& d = Device();
  d.host = nullptr;
  d.onGpu = false;
  platform::Platform& host = platform::Current();
  // The GPU device counts towards anyDevice only when hardware rendering is on and deviceKind is
  // not 2.
  const bool anyDevice = (host.graphics && host.graphics->Available()) ||
                         (!Screen().hardwareDisabled && Screen().deviceKind != 2 &&
                          host.gpuGraphics && host.gpuGraphics->Available());
  if (!anyDevice) return qr::core::WriteOwnLog("d3d9.dll の読み込みに失敗しました\n"), -1;
  d.libraryLoaded = true;
  if (!CreateDirectDraw()) {
    d.libraryLoaded = false;
    return -1;
  }
  d.hardware = false;
  if (!Screen().hardwareDisabled && StartHardwareDevice()) {
    d.hardware = true;
    SetupShaders();
  }
  if (d.hardware) return 0;
  d.host = nullptr;
  if (Host()) Host()->ReleaseDevice();
  return PrepareSoftwareScreenMode();
}

void ReleaseDirect3D() {
  GraphicsDevice& d = Device();
  d.shadersEnabled = false;
  ReleaseObject(d.depthSurface);
  ReleaseObject(d.secondBackBuffer);
  ReleaseObject(d.backBuffer);
  if (Host()) Host()->ReleaseDevice();
  d.host = nullptr;
  d.onGpu = false;
  d.directDraw = false;
  d.libraryLoaded = false;
  d.displayModes.clear();
  d.displayModesRead = false;
}

// The second back buffer is made once and kept until ReleaseDirect3D. Pending vertices are flushed
// and the scene closed before the target changes. The current back buffer is then copied in with
// point filtering, drawing is redirected there, and the clip area is applied again for the new
// target.
int CreateSecondBackBuffer() {
  GraphicsDevice& d = Device();
  if (d.secondBackBuffer) return 0;
  if (!Host() || !Host()->DeviceExists()) return -1;
  FlushVertices();
  CloseScene();
  if (!Succeeded(Host()->CreateRenderTarget(Screen().width, Screen().height, d.formats.screen,
                                            false, d.secondBackBuffer))) {
    d.secondBackBuffer = nullptr;
    return qr::core::WriteOwnLog("サブバックバッファの作成に失敗しました\n"), -1;
  }
  Host()->StretchRect(d.backBuffer, nullptr, d.secondBackBuffer, nullptr, platform::TextureFilter::Point);
  Host()->SetRenderTarget(d.secondBackBuffer);
  ReapplyClipArea();
  return 0;
}

int InitGraphics() {
  GraphicsDevice& d = Device();
  if (d.ready) return 0;
  GraphicTable().ResetCounts();
  ScreenSettings& s = Screen();
  // Zero settings take the defaults: 640 by 480 at 16 bits. A failed device start runs EndGraphics
  // before returning -1.
  if (s.width == 0) s.width = 640;
  if (s.height == 0) s.height = 480;
  if (s.colourBits == 0) s.colourBits = 16;
  if (CreateGraphicsDevice() != 0) {
    EndGraphics();
    return -1;
  }
  d.ready = true;
  GetGraphicsDeviceKind();  // remembered for after the end
  ResetDrawSettings();
  // A hardware device gets its draw state set up. The software screen needs the blend tables built
  // before it is created.
  if (d.hardware) {
    InitDrawState();
  } else {
    BuildBlendTables();
    CreateSoftwareScreen();
  }
  text::InitFontSystem();
  return 0;
}

int EndGraphics() {
  GraphicsDevice& d = Device();
  // Fonts are ended in any case. Graphics, draw state, the device and the software screen are
  // released only after a successful InitGraphics, and the result is always 0.
  text::EndFontSystem();
  if (d.ready) {
    DeleteAllGraphics();
    ForgetDrawState();
    ReleaseDirect3D();
    ReleaseSoftwareScreen();
    d.ready = false;
  }
  return 0;
}

int ChangeScreenMode(int width, int height, int colourBits, int force, int refreshRate) {
  ScreenSettings& s = Screen();
  // A value of -1 keeps the current setting. Nothing changes when the mode is the same and force
  // is 0, or when the runtime is neither started nor starting.
  if (width == -1) width = s.width;
  if (height == -1) height = s.height;
  if (colourBits == -1) colourBits = s.colourBits;
  if (refreshRate == -1) refreshRate = s.refreshRate;
  if (!force && width == s.width && height == s.height && colourBits == s.colourBits &&
      refreshRate == s.refreshRate)
    return 0;
  qr::core::WriteOwnLog("画面モード変更処理を開始します\n");
  AddLogIndent();
  // The default font size is taken before the device ends and restored once a new device has
  // started.
  text::DefaultFontSize fontSize = text::RememberDefaultFontSize();
  core::LifecycleState& life = core::Lifecycle();
  if (!life.started && !life.starting) {
    SubLogIndent();
    return 0;
  }
  if (Device().ready) EndGraphics();

  // previous keeps the settings from before any attempt writes them, for the third fallback.
  ScreenSettings previous = s;
  auto attempt = [&](int w, int h, int bits, int rate) {
    s.width = w;
    s.height = h;
    s.colourBits = bits;
    s.refreshRate = rate;
    return InitGraphics() == 0;
  };
  // The attempts run in order: the requested mode; for 320 by 240, 640 by 480 with the emulation
  // flag; the previous mode; 640 by 480 at 16 bits and refresh 0; and a fatal error if all fail.
  // Each attempt writes the settings before InitGraphics, so a success leaves them describing the
  // mode in use.
  bool ok = attempt(width, height, colourBits, refreshRate);
  if (!ok && width == 320 && height == 240) {
    s.emulate320x240 = true;
    ok = attempt(640, 480, colourBits, refreshRate);
    if (!ok) s.emulate320x240 = false;
  }
  if (!ok) ok = attempt(previous.width, previous.height, previous.colourBits, previous.refreshRate);
  if (!ok) ok = attempt(640, 480, 16, 0);
  if (!ok) FatalError(qr::core::OwnText("予期せぬ画面モード変更不能現象が起きました2\n").c_str());

  SelectDrawTargetAgain();
  if (core::MainWindow().settings.windowed && core::MainWindow().created) core::FitMainWindow();
  text::RestoreDefaultFontSize(fontSize);
  SubLogIndent();
  qr::core::WriteOwnLog("画面モード変更処理は正常に終了しました\n");
  core::PumpMessagesUnguarded();
  return 0;
}

// Rebuilds a lost device. A hardware device's textures are released, then the device and the input
// devices are ended and a new device is made. A failure here also returns 0.
int RecreateGraphicsDevice() {
  GraphicsDevice& d = Device();
  if (!d.ready) return 0;
  if (d.hardware) ReleaseAllGraphicTextures();
  ForgetDrawState();
  ReleaseDirect3D();
  // The input devices belong to the lost device's window state; they start again at next use.
  input::EndInput();
  if (CreateGraphicsDevice() != 0) return 0;
  // Only a new hardware device gets its textures back, its draw target chosen again, and two
  // rounds of clear and flip. It then gets the program's restore callback if one is set, else
  // graphics reloaded from their files, and its font handles restored.
  if (d.hardware) {
    RecreateAllGraphicTextures();
    InitDrawState();
    SelectDrawTargetAgain();
    ClearScreen();
    FlipScreen();
    ClearScreen();
    FlipScreen();
    if (d.restoreCallback)
      d.restoreCallback();
    else
      RestoreGraphicsFromFiles();
    text::RestoreFontHandles();
  }
  return 0;
}

}  // namespace qr::graphics

using namespace qr::graphics;

int SetScreenMode(int width, int height, int colourBits, int refreshRate) {
  // Before start the settings are only stored, and 8 bits is accepted. After start this returns 0
  // when the mode came out exactly as asked. It returns -2 when the mode ended at 640 by 480 by 16
  // at refresh 0 from some other mode, and -1 otherwise, for example when the previous mode was
  // restored.
  if (width == 0 || height == 0 || (colourBits != 8 && colourBits != 16 && colourBits != 32)) return -1;
  ScreenSettings& s = Screen();
  if (!qr::core::Started()) {
    s.width = width;
    s.height = height;
    s.colourBits = colourBits;
    s.refreshRate = refreshRate;
    return 0;
  }
  ScreenSettings before = s;
  ChangeScreenMode(width, height, colourBits, 0, refreshRate);
  if (s.width == width && s.height == height && s.colourBits == colourBits && s.refreshRate == refreshRate)
    return 0;
  bool fellBack = s.width == 640 && s.height == 480 && s.colourBits == 16 && s.refreshRate == 0;
  bool wasOther = !(before.width == 640 && before.height == 480 && before.colourBits == 16 &&
                    before.refreshRate == 0);
  return fellBack && wasOther ? -2 : -1;
}

int SetHardwareRendering(int enabled) {
  // Allowed only before start. Any nonzero value enables hardware rendering.
  if (qr::core::Started()) return -1;
  Screen().hardwareDisabled = enabled == 0;
  return 0;
}

int SetGraphicsDeviceKind(int kind) {
  // Kinds 0 to 2, before start only: 2 keeps the GPU device out, and 1 makes the log name the
  // fallback even when no GPU device exists.
  if (qr::core::Started() || kind < 0 || kind > 2) return -1;
  Screen().deviceKind = kind;
  return 0;
}

namespace {
int lastDeviceKind = -1;  // the device of the last run, for a program that asks after its end
}  // namespace

int GetGraphicsDeviceKind() {
  const GraphicsDevice& d = Device();
  // While graphics are ready this gives 1 for the GPU device, 2 for the CPU device and 3 for the
  // software screen. Afterwards it gives the last value seen, or -1 if graphics were never ready.
  if (!d.ready) return lastDeviceKind;
  lastDeviceKind = !d.hardware ? 3 : d.onGpu ? 1 : 2;
  return lastDeviceKind;
}

int SetVerticalSyncWait(int enabled) {
  // 0 turns the wait off. The setting reaches only the present parameters of the next device made.
  Screen().noVSyncWait = enabled == 0;
  return 0;
}

int GetVerticalSyncWait() { return Screen().noVSyncWait ? 0 : 1; }

int SetRestoreCallback(void (*routine)()) {
  // When set, this callback replaces reloading graphics from files after a hardware device is
  // recreated.
  Device().restoreCallback = routine;
  return 0;
}

int GetDisplayModeCount() {
  ReadDisplayModes();
  return int(Device().displayModes.size());
}

int GetDisplayMode(int index, int* width, int* height, int* colourBits, int* refreshRate) {
  ReadDisplayModes();
  const auto& modes = Device().displayModes;
  bool valid = index >= 0 && size_t(index) < modes.size();
  // An invalid index sets each given output to -1 and returns -1. Null outputs are skipped.
  if (width) *width = valid ? modes[size_t(index)].width : -1;
  if (height) *height = valid ? modes[size_t(index)].height : -1;
  if (colourBits) *colourBits = valid ? modes[size_t(index)].bitsPerPixel : -1;
  if (refreshRate) *refreshRate = valid ? modes[size_t(index)].refreshRate : -1;
  return valid ? 0 : -1;
}

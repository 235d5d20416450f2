/*
 * Turns the device's texture-stage and render states into GLSL vertex and fragment shader text,
 * then compiles, links and caches the resulting programs under a text key. Get builds the key with
 * ProgramKey. On a miss it compiles VertexSource and FragmentSource; FragmentSource tries the
 * single-stage short form first and otherwise emits a general chain that works in whole 0..255
 * values. A program that fails to build is stored with id 0, so later calls with the same key
 * return null without compiling again. A linked program has its uniform locations recorded and its
 * sampler array pointed at units 0 to 7.
 */
#include "platform/gl/gl_programs.h"

#include <cstdio>
#include <vector>

#include "platform/gl/gl_context.h"

namespace qr::platform::gl {

namespace {

using gpu::DeviceStates;

// The first lines of every shader: the language version and, for ES, the precision of its types
// (full precision throughout, as the CPU device computes).
std::string Preamble(bool es) {
  return es ? "#version 300 es\n"
              "precision highp float;\n"
              "precision highp int;\n"
              "precision highp sampler2D;\n"
            : "#version 330 core\n";
}

// The variable holding stage i's texel.
std::string TexelName(int stage) {
  // A single character is appended, so stage 3 gives "t3"; the suffix is only a digit for stages 0
  // to 9.
  std::string name = "t";
  name += char('0' + stage);
  return name;
}

// Maps an argument's source bits to a GLSL expression on the 0..255 scale, then wraps it with the
// modifier bits; an unknown source reads as zero in all channels.
std::string Source(uint32_t argument, int stage) {
  using namespace stage_argument;
  std::string value;
  switch (argument & kSourceMask) {
    case kCurrent: value = "current"; break;
    case kTexture: value = TexelName(stage); break;
    case kDiffuse: value = "diffuse"; break;
    case kSpecular: value = "specular"; break;
    case kFactor: value = "uFactor"; break;
    default: value = "vec4(0.0)"; break;
  }
  // Complement is applied before replication, so a complemented, alpha-replicated diffuse becomes
  // vec4((255.0 - diffuse).a): 255 minus the diffuse alpha in every channel.
  if (argument & kComplement) value = "(255.0 - " + value + ")";
  if (argument & kAlphaReplicate) value = "vec4(" + value + ".a)";
  return value;
}

// The operation on x and y (vec4 of 0..255 values) with the blend alpha in ba.
std::string Operation(StageOperation op, const std::string& x, const std::string& y) {
  // Every result saturates to 0..255. For example, Modulate2x with x = y = 200 gives mul255 =
  // floor((40000 + 127 + 0.5) / 255) = 157, and doubling that gives 314, which is clamped to 255.
  switch (op) {
    case StageOperation::SelectArg1: return x;
    case StageOperation::SelectArg2: return y;
    case StageOperation::Modulate: return "mul255(" + x + ", " + y + ")";
    case StageOperation::Modulate2x: return "min(vec4(255.0), 2.0 * mul255(" + x + ", " + y + "))";
    case StageOperation::Modulate4x: return "min(vec4(255.0), 4.0 * mul255(" + x + ", " + y + "))";
    case StageOperation::Add: return "min(vec4(255.0), " + x + " + " + y + ")";
    // The sum is biased by 128, so 100 + 100 gives 72 and 50 + 50 clamps to 0.
    case StageOperation::AddSigned: return "clamp(" + x + " + " + y + " - 128.0, 0.0, 255.0)";
    case StageOperation::Subtract: return "max(" + x + " - " + y + ", vec4(0.0))";
    case StageOperation::BlendDiffuseAlpha:
    case StageOperation::BlendTextureAlpha:
    case StageOperation::BlendFactorAlpha:
    case StageOperation::BlendCurrentAlpha:
      // All four blend operations share this formula; which alpha goes into ba is chosen by
      // BlendAlpha. With ba = 255, the y term vanishes and the result is x.
      return "div255(" + x + " * ba + " + y + " * (255.0 - ba) + 127.0)";
    default: return x;
  }
}

std::string BlendAlpha(StageOperation op, int stage) {
  switch (op) {
    case StageOperation::BlendDiffuseAlpha: return "diffuse.a";
    case StageOperation::BlendTextureAlpha: return TexelName(stage) + ".a";
    case StageOperation::BlendFactorAlpha: return "uFactor.a";
    case StageOperation::BlendCurrentAlpha: return "current.a";
    // Non-blend operations never read ba, so this value only keeps the generated assignment valid.
    default: return "0.0";
  }
}

// Gives the alpha-test condition on a, the fragment's whole 0..255 alpha, against uAlphaRef; a
// value outside the enumeration falls through to "true" and passes every fragment.
const char* Comparison(CompareFunction f) {
  switch (f) {
    case CompareFunction::Never: return "false";
    case CompareFunction::Less: return "a < uAlphaRef";
    case CompareFunction::Equal: return "a == uAlphaRef";
    case CompareFunction::LessEqual: return "a <= uAlphaRef";
    case CompareFunction::Greater: return "a > uAlphaRef";
    case CompareFunction::NotEqual: return "a != uAlphaRef";
    case CompareFunction::GreaterEqual: return "a >= uAlphaRef";
    case CompareFunction::Always: return "true";
  }
  return "true";
}

// One stage term of the short form: "t" (the texel), "d" (the diffuse colour), their product,
// or "" when the stage does anything else.
std::string ShortTerm(StageOperation op, uint32_t first, uint32_t second) {
  using namespace stage_argument;
  auto plain = [](uint32_t argument) -> const char* {
    // Only exact argument values match, so any modifier bit or any other source gives nullptr, and
    // the stage is then left to the general form.
    switch (argument) {  // modifier bits make the argument too complex
      case kTexture: return "t";
      case kCurrent:  // the diffuse colour in the first stage
      case kDiffuse: return "d";
      default: return nullptr;
    }
  };
  switch (op) {
    case StageOperation::SelectArg1: return plain(first) ? plain(first) : "";
    case StageOperation::SelectArg2: return plain(second) ? plain(second) : "";
    case StageOperation::Modulate:
      if (!plain(first) || !plain(second)) return "";
      return std::string(plain(first)) + " * " + plain(second);
    default: return "";
  }
}

// The program most draws need, in its shortest form: one textured stage giving the texel, the
// diffuse colour or their product, with no specular sum. The fixed-point product GL makes of two
// 8-bit values rounds to nearest, as the CPU device's (a * b + 127) / 255 does, so the short form
// gives the same bytes; and a driver drawing on the CPU sees a program plain enough for its
// fastest path. Empty when the states need the general form.
std::string ShortFragmentSource(const DeviceStates& states, int stageCount, unsigned opaqueStages,
                                bool es) {
  // The short form is taken only when there is exactly one enabled stage, it has a texture bound,
  // and specular is off.
  if (stageCount != 1 || !states.textures[0] || states.Render(RenderState::SpecularEnable) != 0)
    return "";
  const std::string colour =
      ShortTerm(StageOperation(states.Stage(0, TextureStageState::ColorOperation)),
                states.Stage(0, TextureStageState::ColorArgument1),
                states.Stage(0, TextureStageState::ColorArgument2));
  const auto alphaOp = StageOperation(states.Stage(0, TextureStageState::AlphaOperation));
  // When the alpha operation is disabled, the stage keeps current's alpha; in the first stage that
  // is the diffuse alpha, hence "d".
  std::string alpha = alphaOp == StageOperation::Disable
                          ? "d"
                          : ShortTerm(alphaOp, states.Stage(0, TextureStageState::AlphaArgument1),
                                      states.Stage(0, TextureStageState::AlphaArgument2));
  if (colour.empty() || alpha.empty()) return "";
  // In that case "t * d" reduces to "d", and "t" or "t * t" reduces to 1.0. A term with no t is
  // left unchanged.
  if (opaqueStages & 1u) {  // the texel's alpha reads as 1
    if (alpha == "t") alpha = "1.0";
    else if (alpha == "t * d" || alpha == "d * t") alpha = "d";
    else if (alpha == "t * t") alpha = "1.0";
  }
  // Adds the channel selector after each t or d, so "t * d" with ".rgb" becomes "t.rgb * d.rgb";
  // "1.0" is returned as it stands because a float needs no selector.
  auto swizzled = [](const std::string& term, const char* part) {
    if (term == "1.0") return term;
    std::string out;
    for (char c : term) {
      out += c;
      if (c == 't' || c == 'd') out += part;
    }
    return out;
  };
  const bool flat = ShadeMode(states.Render(RenderState::ShadeMode)) == ShadeMode::Flat;
  // Only a coordinate index of exactly 1 selects vUv1; every other value uses vUv0, the same rule
  // as the general form.
  const int coordinate = int(states.Stage(0, TextureStageState::TexCoordIndex)) == 1 ? 1 : 0;
  std::string s = Preamble(es) + std::string(flat ? "flat in" : "in") +
                  " vec4 vDiffuse;\n"
                  "in vec2 vUv" + std::to_string(coordinate) + ";\n"
                  "uniform sampler2D uTexture[8];\n"
                  "uniform float uAlphaRef;\n"
                  "out vec4 fragColor;\n"
                  "void main() {\n"
                  "  vec4 t = texture(uTexture[0], vUv" + std::to_string(coordinate) + ");\n"
                  "  vec4 d = vDiffuse;\n";
  // When both terms are equal and alpha is not overridden, the whole vec4 expression is used
  // directly, for example "fragColor = t * d;".
  if (colour == alpha && !(opaqueStages & 1u)) {
    s += "  fragColor = " + colour + ";\n";
  } else {
    s += "  fragColor = vec4(" + swizzled(colour, ".rgb") + ", " + swizzled(alpha, ".a") + ");\n";
  }
  if (states.Render(RenderState::AlphaTestEnable) != 0) {
    // The 0..1 output alpha is rounded to a whole 0..255 value, so 0.5 becomes floor(127.5 + 0.5)
    // = 128, and uAlphaRef is compared on the same scale as in the general form.
    s += "  float a = floor(fragColor.a * 255.0 + 0.5);\n";
    s += std::string("  if (!(") +
         Comparison(CompareFunction(states.Render(RenderState::AlphaFunction))) +
         ")) discard;\n";
  }
  s += "}\n";
  return s;
}

// Returns 0 on failure, after printing at most 1023 characters of the info log and deleting the
// shader; the caller treats 0 as a refused stage.
GLuint Compile(GLenum kind, const std::string& source) {
  GLuint shader = glCreateShader(kind);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "GL shader refused: %s\n", log);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

// Counts stages from 0 up to the first whose colour operation is Disable, so a stage enabled after
// a disabled one is ignored. For example, stages 0 and 1 enabled and stage 2 disabled gives 2.
int EnabledStages(const DeviceStates& states) {
  int n = 0;
  while (n < kTextureStages &&
         StageOperation(states.Stage(n, TextureStageState::ColorOperation)) !=
             StageOperation::Disable)
    ++n;
  return n;
}

// Writes the key as comma-separated decimals: the stage count; then, for each stage, all of its
// stage states and a texture code (0 for none, 1 for a texture, 2 for an opaque texture); then the
// remaining render states. The alpha function is recorded only while the alpha test is on, so
// changing it with the test off reuses the same program.
std::string ProgramKey(const DeviceStates& states, int stageCount, unsigned opaqueStages) {
  std::string key;
  auto add = [&key](uint32_t v) {
    key += std::to_string(v);
    key += ',';
  };
  add(uint32_t(stageCount));
  for (int i = 0; i < stageCount; ++i) {
    for (int s = 0; s < int(TextureStageState::Count); ++s) add(states.stage[i][s]);
    add(states.textures[i] ? ((opaqueStages >> i) & 1u) + 1 : 0);
  }
  add(states.Render(RenderState::SpecularEnable) != 0);
  add(states.Render(RenderState::ShadeMode));
  add(states.Render(RenderState::AlphaTestEnable) != 0
          ? states.Render(RenderState::AlphaFunction) + 1
          : 0);
  return key;
}

// The flat qualifier here must match the fragment inputs, which is why both sources derive it from
// the same ShadeMode state.
std::string VertexSource(bool flat, bool es) {
  const std::string q = flat ? "flat out" : "out";
  // Desktop GL reads the stored B, G, R, A bytes of a colour in order (GL_BGRA); ES reads them
  // as they lie, and they are put in order here.
  const char* order = es ? ".bgra" : "";
  // Without depth clamping (ES) depth is clamped here, so that nothing is clipped away by it.
  const char* depth = es ? "clamp(aPosition.z, 0.0, 1.0)" : "aPosition.z";
  // The vertex carries position and reciprocal w. Multiplying xy and z by w = 1/rhw makes GL's
  // divide restore them while perspective-correct interpolation still works; an rhw of zero, a
  // negative rhw or an infinite rhw uses w = 1. As an example, x = 0 on a 640-wide target gives
  // (0.5 / 640) * 2 - 1 ≈ -0.998.
  return Preamble(es) +
         "layout(location = 0) in vec4 aPosition;\n"
         "layout(location = 1) in vec4 aDiffuse;\n"
         "layout(location = 2) in vec4 aSpecular;\n"
         "layout(location = 3) in vec2 aUv0;\n"
         "layout(location = 4) in vec2 aUv1;\n"
         "uniform vec2 uTarget;\n" +
         q + " vec4 vDiffuse;\n" + q +
         " vec4 vSpecular;\n"
         "out vec2 vUv0;\n"
         "out vec2 vUv1;\n"
         "void main() {\n"
         // Pixel centres lie on whole coordinates in the runtime's vertices, on halves in GL's.
         "  float rhw = aPosition.w;\n"
         "  float w = (rhw > 0.0 && !isinf(rhw)) ? 1.0 / rhw : 1.0;\n"
         "  vec2 ndc = (aPosition.xy + 0.5) / uTarget * 2.0 - 1.0;\n"
         "  gl_Position = vec4(ndc * w, (" + depth + " * 2.0 - 1.0) * w, w);\n"
         "  gl_PointSize = 1.0;\n"
         "  vDiffuse = aDiffuse" + order + ";\n"
         "  vSpecular = aSpecular" + order + ";\n"
         "  vUv0 = aUv0;\n"
         "  vUv1 = aUv1;\n"
         "}\n";
}

std::string FragmentSource(const DeviceStates& states, int stageCount, unsigned opaqueStages,
                           bool es) {
  if (std::string shortForm = ShortFragmentSource(states, stageCount, opaqueStages, es);
      !shortForm.empty())
    return shortForm;
  const bool flat = ShadeMode(states.Render(RenderState::ShadeMode)) == ShadeMode::Flat;
  const std::string q = flat ? "flat in" : "in";
  std::string s =
      Preamble(es) + q + " vec4 vDiffuse;\n" + q +
      " vec4 vSpecular;\n"
      "in vec2 vUv0;\n"
      "in vec2 vUv1;\n"
      "uniform sampler2D uTexture[8];\n"
      "uniform int uOpaque[8];\n"
      "uniform vec4 uFactor;\n"
      "uniform float uAlphaRef;\n"
      "out vec4 fragColor;\n"
      // Colours as whole values 0..255, and the CPU device's integer rounding on them.
      "vec4 whole(vec4 c) { return floor(clamp(c, 0.0, 1.0) * 255.0 + 0.5); }\n"
      "vec4 div255(vec4 n) { return floor((n + 0.5) / 255.0); }\n"
      "vec4 mul255(vec4 a, vec4 b) { return div255(a * b + 127.0); }\n"
      "void main() {\n"
      "  vec4 diffuse = whole(vDiffuse);\n"
      "  vec4 specular = whole(vSpecular);\n"
      "  vec4 current = diffuse;\n"
      "  float ba;\n"
      "  vec4 x, y, c;\n"
      "  float a;\n";
  // Each stage samples its texel as a whole value, or uses white (255) when no texture is bound.
  // uOpaque then forces the texel's alpha to 255. Colour and alpha are computed from separate
  // arguments and joined into current, which the next stage reads.
  for (int i = 0; i < stageCount; ++i) {
    const std::string n = std::to_string(i);
    const int coordinate = int(states.Stage(i, TextureStageState::TexCoordIndex)) == 1 ? 1 : 0;
    if (states.textures[i])
      s += "  vec4 t" + n + " = whole(texture(uTexture[" + n + "], vUv" +
           std::to_string(coordinate) + "));\n  if (uOpaque[" + n + "] != 0) t" + n +
           ".a = 255.0;\n";
    else
      s += "  vec4 t" + n + " = vec4(255.0);\n";
    auto colorOp = StageOperation(states.Stage(i, TextureStageState::ColorOperation));
    auto alphaOp = StageOperation(states.Stage(i, TextureStageState::AlphaOperation));
    s += "  x = " + Source(states.Stage(i, TextureStageState::ColorArgument1), i) + ";\n";
    s += "  y = " + Source(states.Stage(i, TextureStageState::ColorArgument2), i) + ";\n";
    s += "  ba = " + BlendAlpha(colorOp, i) + ";\n";
    s += "  c = " + Operation(colorOp, "x", "y") + ";\n";
    if (alphaOp == StageOperation::Disable) {
      // A disabled alpha operation carries the previous stage's alpha forward unchanged.
      s += "  a = current.a;\n";
    } else {
      s += "  x = " + Source(states.Stage(i, TextureStageState::AlphaArgument1), i) + ";\n";
      s += "  y = " + Source(states.Stage(i, TextureStageState::AlphaArgument2), i) + ";\n";
      s += "  ba = " + BlendAlpha(alphaOp, i) + ";\n";
      s += "  a = (" + Operation(alphaOp, "x", "y") + ").a;\n";
    }
    s += "  current = vec4(c.rgb, a);\n";
  }
  // Specular is added once, after all stages, to rgb only, and saturates at 255.
  if (states.Render(RenderState::SpecularEnable) != 0)
    s += "  current.rgb = min(vec3(255.0), current.rgb + specular.rgb);\n";
  if (states.Render(RenderState::AlphaTestEnable) != 0) {
    s += "  a = current.a;\n";
    s += std::string("  if (!(") +
         Comparison(CompareFunction(states.Render(RenderState::AlphaFunction))) +
         ")) discard;\n";
  }
  // The value is returned to GL's 0..1 range; because it is a whole value over 255, an 8-bit
  // target stores the same byte.
  s += "  fragColor = current / 255.0;\n}\n";
  return s;
}

ProgramCache::~ProgramCache() { Clear(); }

void ProgramCache::Clear() {
  // Entries that failed to build hold id 0, and only nonzero ids are deleted.
  for (auto& [key, program] : programs_)
    if (program.id) glDeleteProgram(program.id);
  programs_.clear();
}

const Program* ProgramCache::Get(const DeviceStates& states, int stageCount,
                                 unsigned opaqueStages) {
  const std::string key = ProgramKey(states, stageCount, opaqueStages);
  auto found = programs_.find(key);
  // On a hit, a cached failure returns null without compiling again.
  if (found != programs_.end()) return found->second.id ? &found->second : nullptr;
  Program& p = programs_[key];  // a refused program is remembered as 0
  const bool flat = ShadeMode(states.Render(RenderState::ShadeMode)) == ShadeMode::Flat;
  // The vertex source depends only on flat and es, but it is compiled again for every new key.
  GLuint vertex = Compile(GL_VERTEX_SHADER, VertexSource(flat, es));
  GLuint fragment =
      Compile(GL_FRAGMENT_SHADER, FragmentSource(states, stageCount, opaqueStages, es));
  if (vertex && fragment) {
    GLuint id = glCreateProgram();
    glAttachShader(id, vertex);
    glAttachShader(id, fragment);
    glLinkProgram(id);
    GLint ok = 0;
    glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (ok) {
      p.id = id;
      p.target = glGetUniformLocation(id, "uTarget");
      p.factor = glGetUniformLocation(id, "uFactor");
      p.alphaRef = glGetUniformLocation(id, "uAlphaRef");
      p.opaque = glGetUniformLocation(id, "uOpaque");
      // glUniform1iv sets a uniform on the bound program, so the program is bound first; it is
      // still bound when Get returns. The sampler units are set only here, when the program is
      // linked.
      glUseProgram(id);
      GLint units[kTextureStages];
      for (int i = 0; i < kTextureStages; ++i) units[i] = i;
      GLint samplers = glGetUniformLocation(id, "uTexture");
      // The location is negative when the shader declares no uTexture array or the driver removed
      // it, and then no samplers are set.
      if (samplers >= 0) glUniform1iv(samplers, kTextureStages, units);
    } else {
      glDeleteProgram(id);
    }
  }
  // Shaders are released after the link attempt whether it succeeded or not; the program keeps
  // what it needs from them.
  if (vertex) glDeleteShader(vertex);
  if (fragment) glDeleteShader(fragment);
  TakeGlErrors("program build");
  return p.id ? &p : nullptr;
}

}  // namespace qr::platform::gl

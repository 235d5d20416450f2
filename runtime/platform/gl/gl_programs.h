// The texture stages, alpha test and specular sum as GLSL programs: one program per combination
// of states, generated from the states and kept for the next draw that needs the same one. The
// arithmetic is the CPU device's, on whole 0..255 values, so both devices give the same colours.
#pragma once

#include <epoxy/gl.h>

#include <map>
#include <string>

#include "platform/gpu/states.h"

namespace qr::platform::gl {

// Uniform locations of one program.
struct Program {
  GLuint id = 0;
  GLint target = -1;     // the render target's size in pixels
  GLint factor = -1;     // RenderState::TextureFactor as 0..255 values
  GLint alphaRef = -1;   // the alpha test's reference
  GLint opaque = -1;     // per stage: the texture's format has no alpha (reads as 255)
};

// What a program depends on, as a string key. Bit i of opaqueStages: stage i's texture has a
// format without alpha (its texels read as opaque).
std::string ProgramKey(const gpu::DeviceStates& states, int stageCount, unsigned opaqueStages);

class ProgramCache {
 public:
  ~ProgramCache();
  // Programs in GLSL ES 3.00 rather than GLSL 3.30 (set before the first Get).
  bool es = false;
  // The program for these states; null when the driver refused to build it.
  const Program* Get(const gpu::DeviceStates& states, int stageCount, unsigned opaqueStages);
  // Forgets every program (the context is about to go).
  void Clear();
  // Forgets every program without a GL call (the context is gone already, with its programs).
  void Abandon() { programs_.clear(); }
  int Size() const { return int(programs_.size()); }

 private:
  std::map<std::string, Program> programs_;
};

// The GLSL of the fragment stage for these states (exposed for tests of the generator): a short
// form for one plain textured stage, else the general form.
// With es, GLSL ES 3.00 (vertex colours then arrive in B, G, R, A order, as stored, and depth is
// clamped in the vertex stage, ES having no depth clamp).
std::string FragmentSource(const gpu::DeviceStates& states, int stageCount, unsigned opaqueStages,
                           bool es = false);
std::string VertexSource(bool flat, bool es = false);

// Number of leading enabled stages, as the CPU device counts them.
int EnabledStages(const gpu::DeviceStates& states);

}  // namespace qr::platform::gl

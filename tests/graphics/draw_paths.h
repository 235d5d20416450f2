// Tests that hold on every drawing path run once per path: our CPU device and the software
// renderer. A further device kind joins by adding its value and its start below.
#pragma once

#include <string>

#include "graphics_fixture.h"

namespace qr::testing {

enum class DrawPath { kCpuDevice, kSoftware };

inline std::string PathName(const ::testing::TestParamInfo<DrawPath>& info) {
  return info.param == DrawPath::kCpuDevice ? "CpuDevice" : "Software";
}

class OnEachPath : public GraphicsTest, public ::testing::WithParamInterface<DrawPath> {
 protected:
  void Start() {
    SetHardwareRendering(GetParam() == DrawPath::kSoftware ? 0 : 1);
    GraphicsTest::Start();
  }
  void TearDown() override {
    GraphicsTest::TearDown();
    SetHardwareRendering(1);
  }
  bool Software() const { return GetParam() == DrawPath::kSoftware; }
};

#define QR_ON_EACH_PATH(suite) \
  INSTANTIATE_TEST_SUITE_P(Paths, suite, ::testing::Values(qr::testing::DrawPath::kCpuDevice, \
                                                           qr::testing::DrawPath::kSoftware), \
                           qr::testing::PathName)

}  // namespace qr::testing

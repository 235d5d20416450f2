// The system report at start: library version, operating system, processor and its speed.
#include <cstring>

#include "core/lifecycle.h"
#include "core/log.h"
#include "core/timing.h"
#include "platform/platform.h"
#include "qr.h"

namespace qr::core {

// Names the OS from the platform's version record and sets osCode only for the versions listed.
// The generic "Windows" results and the Other family leave the caller's osCode as it was, and
// Other returns the platform's own name.
std::string OsName(int& osCode) {
  using Family = platform::OsVersion::Family;
  platform::OsVersion v = platform::Current().system->Version();
  // Only the first character of the service-pack string is compared. An empty string gives '\0',
  // which matches neither variant name.
  char sp0 = v.servicePack.empty() ? '\0' : v.servicePack[0];
  switch (v.family) {
    case Family::Win32s:
      osCode = 0;
      return "Windows3.1";
    case Family::Windows9x:
      if (v.minor == 0) {
        osCode = 1;
        return sp0 == 'C' ? "Windows95OSR2" : "Windows95";
      }
      if (v.minor == 10) {
        osCode = 2;
        return sp0 == 'A' ? "Windows98SE" : "Windows98";
      }
      if (v.minor == 90) {
        osCode = 3;
        return "WindowsMe";
      }
      return "Windows";
    case Family::WindowsNT:
      if (v.major == 3) { osCode = 0x104; return "WindowsNT 3.51"; }
      if (v.major == 4) { osCode = 0x105; return "Windows4.0"; }
      if (v.major == 5 && v.minor == 0) { osCode = 0x106; return "Windows2000"; }
      if (v.major == 5 && v.minor == 1) { osCode = 0x107; return "WindowsXP"; }
      if (v.major == 6 && v.minor == 0) { osCode = 0x108; return "WindowsVista"; }
      if (v.major == 6 && v.minor == 1) { osCode = 0x109; return "Windows7"; }
      return "Windows";
    case Family::Other:
      break;
  }
  return v.name;
}

namespace {

void ProbeProcessor(CpuFeatures& cpu) {
  platform::System& system = *platform::Current().system;
  // Reset first, so without CPUID the level stays 0 and the vendor and brand stay empty.
  cpu = CpuFeatures{};
  if (!system.HasCpuid()) return;
  platform::CpuidResult leaf0 = system.Cpuid(0);
  // The 12-byte vendor string is taken from EBX, EDX and ECX, in that order.
  std::memcpy(cpu.vendor + 0, &leaf0.ebx, 4);
  std::memcpy(cpu.vendor + 4, &leaf0.edx, 4);
  std::memcpy(cpu.vendor + 8, &leaf0.ecx, 4);
  platform::CpuidResult leaf1 = system.Cpuid(1);
  cpu.timeStampCounter = (leaf1.edx >> 4) & 1;
  // The brand string needs the extended leaves up to 0x80000004; three leaves of 16 bytes each
  // fill 48 bytes.
  if (system.Cpuid(0x80000000u).eax >= 0x80000004u) {
    for (uint32_t i = 0; i < 3; ++i) {
      platform::CpuidResult part = system.Cpuid(0x80000002u + i);
      std::memcpy(cpu.brand + 16 * i + 0, &part.eax, 4);
      std::memcpy(cpu.brand + 16 * i + 4, &part.ebx, 4);
      std::memcpy(cpu.brand + 16 * i + 8, &part.ecx, 4);
      std::memcpy(cpu.brand + 16 * i + 12, &part.edx, 4);
    }
  }
  // Levels nest. Level 1 means CPUID only, 3 needs the MMX bit 23, 4 also needs SSE bit 25, and 5
  // also needs SSE2 bit 26, so a processor reporting SSE without MMX still counts as level 1.
  cpu.level = 1;
  if (leaf1.edx & (1u << 23)) {
    cpu.level = 3;
    if (leaf1.edx & (1u << 25)) {
      cpu.level = 4;
      if (leaf1.edx & (1u << 26)) cpu.level = 5;
    }
  }
}

// Counts time-stamp ticks over 100 ms of the millisecond count.
void MeasureProcessorSpeed(CpuFeatures& cpu) {
  platform::Clock& clock = *platform::Current().clock;
  uint64_t first = clock.TimeStampCounter();
  int start = GetMillisecondCount();
  // Busy-waits. Masking the difference to 31 bits survives the count's wrap: a start of 0x7FFFFFF0
  // and a current count of 10 give 26 ms elapsed.
  while (((GetMillisecondCount() - start) & 0x7FFFFFFF) < 100) {
  }
  uint64_t ticks = clock.TimeStampCounter() - first;
  // Ticks in 100 ms divided by 100000 gives ticks per microsecond. For example, 300,000,000 ticks
  // give 3000 MHz, logged as 3.00 GHz, and store 3,000,000,000 ticks per second.
  cpu.megahertz = int(ticks / 100000);
  Timing().timeStampTicksPerSecond = ticks * 10;
  Timing().hasTimeStampCounter = 1;
  qr::core::WriteOwnLogFormat("ＣＰＵ動作速度：大体%.2fGHz", cpu.megahertz / 1000.0);
}

}  // namespace

void WriteSystemReport() {
  LifecycleState& life = Lifecycle();
  qr::core::WriteOwnLog("システムの情報を出力します\n");
  AddLogIndent();
  qr::core::WriteOwnLogFormat("ＱＲライブラリ Ver%s", "3.01");

  qr::core::WriteOwnLog("ＯＳ  ");
  std::string name = OsName(life.osCode);
  platform::OsVersion version = platform::Current().system->Version();
  qr::core::WriteOwnLogFormat("%s ( Build %d %s )", name.c_str(), version.build, version.servicePack.c_str());

  platform::Clock& clock = *platform::Current().clock;
  // Stored in Timing so that the timer precision test can report it as the resolution.
  Timing().timerPeriod = clock.MinimumTimerPeriod();
  clock.BeginTimerPeriod(Timing().timerPeriod);

  CpuFeatures& cpu = life.cpu;
  ProbeProcessor(cpu);
  // Cleared before probing, so GetMicrosecondCount uses the time-stamp counter only after
  // MeasureProcessorSpeed has set a tick rate.
  Timing().hasTimeStampCounter = 0;
  if (cpu.timeStampCounter) MeasureProcessorSpeed(cpu);

  switch (cpu.level) {
    case 0: qr::core::WriteOwnLog("ＣＰＵＩＤ命令は使えません\n"); break;
    case 1: qr::core::WriteOwnLog("ＭＭＸは使えません\n"); break;
    default:
      qr::core::WriteOwnLog("ＭＭＸ命令を使用します\n");
      if (cpu.level >= 4) qr::core::WriteOwnLog("ＳＳＥ命令が使用可能です\n");
      if (cpu.level >= 5) qr::core::WriteOwnLog("ＳＳＥ２命令が使用可能です\n");
      break;
  }
  // The flags are derived from the nested level: level 4 sets mmx and sse but not sse2.
  cpu.mmx = cpu.level >= 3;
  cpu.sse = cpu.level >= 4;
  cpu.sse2 = cpu.level >= 5;
  if (cpu.level > 0) {
    qr::core::WriteOwnLog("ＣＰＵベンダ：");
    qr::core::WriteOwnLog(cpu.vendor);
    qr::core::WriteOwnLog("\n");
    if (cpu.brand[0] != '\0') qr::core::WriteOwnLogFormat("ＣＰＵ名：%s", cpu.brand);
  }
  SubLogIndent();
}

}  // namespace qr::core

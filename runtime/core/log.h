// The log file: internal parts that start-up and tests use. The writing calls are in qr.h.
#pragma once

#include <string>

namespace qr::core {

struct LogState {
  int disabled = 0;
  int dateStampedName = 0;
  int timeStampsOff = 0;
  std::string fileName;        // without directory
  std::string savedDirectory;  // host path of the directory current at start; empty before
  unsigned startTime = 0;
  int indentation = 0;
  int midLine = 0;
  int echo = 0;  // 1: every text also goes to standard error as UTF-8
};

LogState& Log();

// The runtime's own log lines. Its messages are Shift-JIS in the sources; these put them into
// the game's encoding (core::OwnText) before writing, so that a UTF-8 game's log is UTF-8
// throughout. A "%s" argument must already be in the game's encoding: a game string (a path, a
// face name), text from the host passed through Utf8ToRuntimeText, or ASCII; own text handed
// as an argument goes through OwnText first. The game's WriteLog and WriteLogFormat take its
// strings as they are, and the runtime never calls them itself.
int WriteOwnLog(const char* text);
int WriteOwnLogFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// As WriteOwnLogFormat without the line end it adds: the formatted text exactly.
int WriteOwnLogText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes text in the game's encoding to standard error as UTF-8 (a terminal's encoding), whatever the log's state.
void WriteToTerminal(const char* text);

// Creates the empty log file in the saved directory (start-up).
void CreateLogFile();

}  // namespace qr::core

// What the Ardour tests share: a folder of their own with the plug-in alone in Ardour's VST
// folder and a private home whose configuration points Ardour there, Ardour's own scanner,
// ardour7-lua for sessions made without a window, and the text helpers that read what
// Ardour saves.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velgate::testing {

extern const char kArdourLibraries[];
extern const char kLv2Uri[];
inline constexpr int kPrograms = 10;  // in a bank

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
std::string Quoted(const std::string& text);

// Where the text between the first `before` (searched from `from`) and the next `after`
// lies; npos when either is missing. Found by hand: std::regex recurses once per character
// and overflows the stack on a chunk's 460 KB of base64.
struct Span {
  std::size_t start = std::string::npos;
  std::size_t length = 0;
  bool found() const { return start != std::string::npos; }
};
Span Between(const std::string& text, const std::string& before, const std::string& after, std::size_t from = 0);
std::string Text(const std::string& text, Span span);
// Replaces what lies in the span (which must be found).
std::string Replaced(std::string text, Span span, const std::string& with);

// Ten programs no new instance has: program p routes controller 1 to 74 on channel p + 1,
// every program has a name of its own, and odd programs pass notes.
std::vector<std::uint8_t> KeptBank();

// The VST 2 chunk of the first plug-in of ours in a saved session, decoded; empty when the
// session holds none.
std::vector<std::uint8_t> SessionChunk(const std::string& xml);
// The bank in an LV2 state file's text, decoded (and unpacked); empty when it holds none.
std::vector<std::uint8_t> Lv2Bank(const std::string& turtle);
// The state file's text with its bank replaced by this one, as earlier builds stored it (the
// chunk as it is), and the current program by this one; empty when the text holds no bank or
// program.
std::string WithRawLv2Bank(const std::string& turtle, const std::vector<std::uint8_t>& bank, int program);

class ArdourTest : public ::testing::Test {
 protected:
  // The folder, the plug-in and the configuration; extraOptions are more <Option> lines of
  // Ardour's configuration and extra what goes into its <Extra> section.
  void Prepare(const std::string& extraOptions = "", const std::string& extra = "");

  // What Ardour's programs find their data, configuration and our two builds by, and the
  // private home.
  std::map<std::string, std::string> ArdourVariables() const;
  // The same as an env command for the shell, with Ardour's libraries and no display.
  std::string Environment() const;
  // Runs a command in the folder; its exit status, with its output kept in log_.
  int Run(const std::string& command, const std::string& logName);
  // ardour7-lua on a script on the dummy backend; the script prints "done" as its last step.
  bool RunLua(const std::string& name, const std::string& body);
  // Ardour's scanner indexes the VST 2 build, in a process of its own, as Ardour does it.
  void Scan();
  // A session "sess" with a MIDI track "Router" that carries the VST 2 build, and the LV2
  // build after it when asked.
  void CreateSession(bool withLv2);

  std::string SessionPath() const { return folder_ + "/sess/sess.ardour"; }
  // The LV2 state file that the session names for the LV2 build.
  std::string Lv2StatePath(const std::string& xml) const;

  std::string folder_;
  std::string log_;
};

}  // namespace velgate::testing

// velgate-router-jack under an NSM session manager: the announce, the manager's open, save
// and show/hide requests, and the client's answers, as OSC over UDP (liblo).
//
// Only messages from the manager's own address (the host and port of NSM_URL) are taken,
// with the argument types the protocol gives them; the path and the client id are used
// as they come, never through a shell.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <lo/lo_osc_types.h>
#include <lo/lo_types.h>

class NsmClient {
 public:
  NsmClient() = default;
  ~NsmClient();
  NsmClient(const NsmClient&) = delete;
  NsmClient& operator=(const NsmClient&) = delete;

  // Sets up for the manager at url (NSM_URL); false with the reason when it cannot be used.
  bool Connect(const std::string& url, std::string& error);

  struct Open {
    std::string projectPath;
    std::string displayName;
    std::string clientId;
  };
  // Announces the program with its capabilities (":dirty:optional-gui:" and the like) and
  // waits for the manager's open; false with the reason when the manager refused, did not
  // answer in time, or quit was asked for (quit() true) meanwhile.
  bool Announce(const std::string& capabilities, const std::string& executable, std::chrono::milliseconds patience,
                bool (*quit)(), Open& open, std::string& error);
  bool ManagerShowsGuis() const { return managerShowsGuis_; }

  // The answer to the open (code 0 for success, else an NSM error code).
  void AnswerOpen(int code, const std::string& message);

  struct Requests {
    bool save = false;
    bool show = false;
    bool hide = false;
  };
  // Reads what has come without waiting; the manager's requests since the last call.
  Requests Poll();
  void AnswerSave(int code, const std::string& message);
  void TellGuiShown(bool shown);
  void TellDirty(bool dirty);

  // NSM's error codes.
  static constexpr int kErrGeneral = -1;
  static constexpr int kErrBadProject = -9;
  static constexpr int kErrNotNow = -8;

 private:
  static int OnMessage(const char* path, const char* types, lo_arg** argv, int argc, lo_message message,
                       void* self);
  bool FromManager(lo_message message) const;
  void Answer(const char* request, int code, const std::string& message);
  void Send(const char* path);

  lo_server server_ = nullptr;
  lo_address manager_ = nullptr;
  std::vector<std::string> managerHosts_;  // numeric addresses of the manager's host
  std::string managerPort_;
  bool announced_ = false;
  bool refused_ = false;
  std::string refusal_;
  bool opened_ = false;
  bool managerShowsGuis_ = false;
  Open open_;
  Requests requests_;
};

// A small NSM session manager of the tests' own, since Debian packages none: it speaks the
// documented protocol (API 1.0) over UDP on localhost with liblo, keeps every message a
// client sends it, and sends the manager's messages to the client that announced itself.
#pragma once

#include <lo/lo.h>

#include <chrono>
#include <string>
#include <vector>

namespace velgate::testing {

struct OscMessage {
  std::string path;
  std::string types;
  std::vector<std::string> strings;  // the string arguments in order
  std::vector<int> ints;             // the int arguments in order
};

class NsmServer {
 public:
  NsmServer();
  ~NsmServer();
  NsmServer(const NsmServer&) = delete;
  NsmServer& operator=(const NsmServer&) = delete;

  bool Ok() const { return server_ != nullptr; }
  // NSM_URL for the clients.
  std::string Url() const;

  // Waits for a message of this path (and, where given, this first string argument) that
  // came after the last one taken; false when none came in time.
  bool WaitFor(const std::string& path, OscMessage& message, const std::string& first = "",
               std::chrono::milliseconds patience = std::chrono::seconds(10));
  // Whether such a message came within the time (for what must not come).
  bool Comes(const std::string& path, const std::string& first, std::chrono::milliseconds patience);

  // To the client that announced itself last.
  void ReplyToAnnounce(const std::string& capabilities);
  void Open(const std::string& projectPath, const std::string& displayName, const std::string& clientId);
  void Send(const std::string& path);
  // The same message from another port of this host: a client must not take it.
  void SendFromStranger(const std::string& path);

 private:
  void Receive(std::chrono::milliseconds patience);
  static int Keep(const char* path, const char* types, lo_arg** argv, int argc, lo_message message, void* self);

  lo_server server_ = nullptr;
  lo_address client_ = nullptr;  // the client that announced itself
  std::vector<OscMessage> received_;
  std::size_t taken_ = 0;
};

}  // namespace velgate::testing

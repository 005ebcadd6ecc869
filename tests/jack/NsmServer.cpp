/*
 * Gathers OSC messages that arrive over UDP into a growing list and sends the manager's messages
 * from the same socket. There is no thread here: messages are taken in only while a wait polls, so
 * Keep runs on the caller's thread and the list needs no lock. The waits walk the list with
 * taken_, which moves past messages that do not match as well as the one that does. An announce
 * seen on the way sets the address the sending methods use, so wait for it before replying or
 * opening.
 */
#include "tests/jack/NsmServer.h"

#include <lo/lo.h>

#include <cstdint>
#include <cstring>
#include <thread>

namespace velgate::testing {
namespace {

void Quiet(int /*number*/, const char* /*message*/, const char* /*where*/) {}

}  // namespace

int NsmServer::Keep(const char* path, const char* types, lo_arg** argv, int argc, lo_message message, void* self) {
  auto& server = *static_cast<NsmServer*>(self);
  OscMessage kept;
  kept.path = path;
  kept.types = types;
  // Arguments other than strings and ints show up only in types. Indexes count within each kind:
  // for "sssiii" the fourth argument is ints[0].
  for (int i = 0; i < argc; ++i) {
    // liblo's arguments lie at 4-byte steps, where its 8-byte union may not: read as bytes.
    if (types[i] == 's') kept.strings.emplace_back(reinterpret_cast<const char*>(argv[i]));
    if (types[i] == 'i') {
      std::int32_t value = 0;
      std::memcpy(&value, argv[i], sizeof value);
      kept.ints.push_back(value);
    }
  }
  if (kept.path == "/nsm/server/announce") {
    if (server.client_ != nullptr) lo_address_free(server.client_);
    // The source address belongs to the message and goes with it, so an address of our own is
    // built from its host and port.
    const lo_address source = lo_message_get_source(message);
    server.client_ = lo_address_new(lo_address_get_hostname(source), lo_address_get_port(source));
  }
  server.received_.push_back(std::move(kept));
  return 0;
}

NsmServer::NsmServer() {
  server_ = lo_server_new_with_proto(nullptr, LO_UDP, &Quiet);
  // A null path and null types match every message, so unexpected ones are kept too.
  if (server_ != nullptr) lo_server_add_method(server_, nullptr, nullptr, &NsmServer::Keep, this);
}

NsmServer::~NsmServer() {
  if (client_ != nullptr) lo_address_free(client_);
  if (server_ != nullptr) lo_server_free(server_);
}

std::string NsmServer::Url() const {
  return "osc.udp://127.0.0.1:" + std::to_string(lo_server_get_port(server_)) + "/";
}

void NsmServer::Receive(std::chrono::milliseconds patience) {
  lo_server_recv_noblock(server_, static_cast<int>(patience.count()));
}

bool NsmServer::WaitFor(const std::string& path, OscMessage& message, const std::string& first,
                        std::chrono::milliseconds patience) {
  const auto end = std::chrono::steady_clock::now() + patience;
  for (;;) {
    for (; taken_ < received_.size(); ++taken_) {
      const OscMessage& m = received_[taken_];
      if (m.path == path && (first.empty() || (!m.strings.empty() && m.strings[0] == first))) {
        message = m;
        // Step past the match before returning, or the next wait for the same path would find this
        // message again.
        ++taken_;
        return true;
      }
    }
    if (std::chrono::steady_clock::now() > end) return false;
    Receive(std::chrono::milliseconds(20));
  }
}

bool NsmServer::Comes(const std::string& path, const std::string& first, std::chrono::milliseconds patience) {
  OscMessage ignored;
  const std::size_t from = taken_;
  const bool came = WaitFor(path, ignored, first, patience);
  // A look that found nothing puts the cursor back, so what it passed over is still there for the
  // next WaitFor.
  if (!came) taken_ = from;
  return came;
}

void NsmServer::ReplyToAnnounce(const std::string& capabilities) {
  // Sending through server_ makes the message come from the port the client announced itself to.
  lo_send_from(client_, server_, LO_TT_IMMEDIATE, "/reply", "ssss",
               "/nsm/server/announce", "Welcome", "velgate-test-nsm", capabilities.c_str());
}

void NsmServer::Open(const std::string& projectPath, const std::string& displayName, const std::string& clientId) {
  lo_send_from(client_, server_, LO_TT_IMMEDIATE, "/nsm/client/open",
               "sss", projectPath.c_str(), displayName.c_str(), clientId.c_str());
}

void NsmServer::Send(const std::string& path) {
  lo_send_from(client_, server_, LO_TT_IMMEDIATE, path.c_str(), "");
}

void NsmServer::SendFromStranger(const std::string& path) {
  // With no port given, the system picks a free one, so only the sender's address differs from
  // what Send does.
  const lo_server stranger = lo_server_new_with_proto(nullptr, LO_UDP, &Quiet);
  if (stranger == nullptr) return;
  lo_send_from(client_, stranger, LO_TT_IMMEDIATE, path.c_str(), "");
  lo_server_free(stranger);
}

}  // namespace velgate::testing

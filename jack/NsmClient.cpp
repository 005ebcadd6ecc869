/*
 * Speaks OSC over one UDP server that serves as both the receiving port and the source of what is
 * sent. Connect works out which senders count as the manager and opens the port; Announce then
 * sends the greeting and pumps the server until an open arrives. Incoming messages run through
 * OnMessage, which only sets flags and stores strings, except for a second open, which it answers
 * at once. OnMessage runs inside the receive calls of Announce and Poll, on the caller's thread,
 * so the fields need no lock. Connect must have succeeded before anything is sent.
 */
#include "jack/NsmClient.h"

#include <lo/lo.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void QuietLiblo(int /*number*/, const char* /*message*/, const char* /*where*/) {}

// The numeric addresses a host name stands for, as liblo gives a sender's address.
std::vector<std::string> NumericAddresses(const std::string& host) {
  std::vector<std::string> addresses;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // One socket type keeps getaddrinfo from listing each address once per type.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return addresses;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    char text[NI_MAXHOST];
    if (getnameinfo(entry->ai_addr, entry->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0) {
      addresses.emplace_back(text);
    }
  }
  freeaddrinfo(found);
  return addresses;
}

// An IPv4 address seen through an IPv6 socket.
std::string Unmapped(const std::string& address) {
  return address.rfind("::ffff:", 0) == 0 ? address.substr(7) : address;
}

// Takes ownership of a string liblo allocated and frees it; null becomes an empty string, which
// Connect then rejects.
std::string Owned(char* text) {
  std::string copy = text != nullptr ? text : "";
  std::free(text);
  return copy;
}

}  // namespace

NsmClient::~NsmClient() {
  if (manager_ != nullptr) lo_address_free(manager_);
  if (server_ != nullptr) lo_server_free(server_);
}

bool NsmClient::Connect(const std::string& url, std::string& error) {
  if (lo_url_get_protocol_id(url.c_str()) != LO_UDP) {
    error = "NSM_URL \"" + url + "\" is no osc.udp:// address";
    return false;
  }
  const std::string host = Owned(lo_url_get_hostname(url.c_str()));
  managerPort_ = Owned(lo_url_get_port(url.c_str()));
  // A name may stand for several addresses, and the manager may send from whichever of them, so
  // all are kept, in the same unmapped form FromManager compares.
  for (const std::string& address : NumericAddresses(host)) managerHosts_.push_back(Unmapped(address));
  if (managerHosts_.empty() || managerPort_.empty()) {
    error = "NSM_URL \"" + url + "\" names no host and port that can be reached";
    return false;
  }
  manager_ = lo_address_new_from_url(url.c_str());
  // The null port lets the system choose a free one.
  server_ = lo_server_new_with_proto(nullptr, LO_UDP, &QuietLiblo);
  if (manager_ == nullptr || server_ == nullptr) {
    error = "cannot open a UDP port for the session manager";
    return false;
  }
  // Null path and types match every message, so OnMessage does its own sorting.
  lo_server_add_method(server_, nullptr, nullptr, &NsmClient::OnMessage, this);
  return true;
}

// Both sides are compared as text: the port must be equal, and the unmapped host must be one of
// those Connect collected.
bool NsmClient::FromManager(lo_message message) const {
  const lo_address source = lo_message_get_source(message);
  if (source == nullptr) return false;
  const char* const host = lo_address_get_hostname(source);
  const char* const port = lo_address_get_port(source);
  if (host == nullptr || port == nullptr || managerPort_ != port) return false;
  const std::string sender = Unmapped(host);
  for (const std::string& address : managerHosts_) {
    if (address == sender) return true;
  }
  return false;
}

int NsmClient::OnMessage(const char* path, const char* types, lo_arg** argv, int argc, lo_message message,
                         void* self) {
  auto& nsm = *static_cast<NsmClient*>(self);
  if (!nsm.FromManager(message) || path == nullptr || types == nullptr) return 0;
  const std::string kind = path;
  const std::string typeTags = types;
  // liblo's arguments lie in the message at 4-byte steps, where its union (8-byte aligned)
  // may not: they are read as bytes.
  const auto text = [&](int i) { return std::string(reinterpret_cast<const char*>(argv[i])); };
  // liblo has already turned the integer into the host's byte order, so copying its four bytes is
  // enough.
  const auto number = [&](int i) {
    std::int32_t value = 0;
    std::memcpy(&value, argv[i], sizeof value);
    return value;
  };
  if (kind == "/reply" && argc >= 1 && typeTags.rfind("s", 0) == 0 && text(0) == "/nsm/server/announce") {
    nsm.announced_ = true;
    // The fourth string carries the manager's capabilities; a shorter reply still counts as an
    // answer but leaves the flag false.
    if (typeTags.rfind("ssss", 0) == 0) nsm.managerShowsGuis_ = text(3).find(":optional-gui:") != std::string::npos;
  } else if (kind == "/error" && typeTags.rfind("sis", 0) == 0 && text(0) == "/nsm/server/announce") {
    nsm.refused_ = true;
    nsm.refusal_ = text(2) + " (" + std::to_string(number(1)) + ")";
  } else if (kind == "/nsm/client/open" && typeTags == "sss") {
    if (nsm.opened_) {
      // Without the switch capability there is one open per run.
      nsm.Answer("/nsm/client/open", kErrNotNow, "velgate-router-jack opens one project per run");
      return 0;
    }
    nsm.open_ = {text(0), text(1), text(2)};
    nsm.opened_ = true;
  } else if (kind == "/nsm/client/save" && typeTags.empty()) {
    nsm.requests_.save = true;
  } else if (kind == "/nsm/client/show_optional_gui" && typeTags.empty()) {
    // The later of show and hide wins: show followed by hide before the next Poll leaves only hide
    // set.
    nsm.requests_.show = true;
    nsm.requests_.hide = false;
  } else if (kind == "/nsm/client/hide_optional_gui" && typeTags.empty()) {
    nsm.requests_.hide = true;
    nsm.requests_.show = false;
  }
  return 0;
}

// Success depends on the open alone, and it is tested first: an open already received wins over a
// refusal, a quit or the deadline.
bool NsmClient::Announce(const std::string& capabilities, const std::string& executable,
                         std::chrono::milliseconds patience, bool (*quit)(), Open& open, std::string& error) {
  // Sent from the server's own socket, so the manager's answer comes back to the port that is read
  // here.
  lo_send_from(manager_, server_, LO_TT_IMMEDIATE, "/nsm/server/announce", "sssiii", "Velgate-Router",
               capabilities.c_str(), executable.c_str(), 1, 0, static_cast<int>(getpid()));
  const auto end = std::chrono::steady_clock::now() + patience;
  while (!opened_) {
    if (refused_) {
      error = "the session manager refused the announce: " + refusal_;
      return false;
    }
    if (quit()) {
      error = "ended before the session manager opened a project";
      return false;
    }
    if (std::chrono::steady_clock::now() > end) {
      error = announced_ ? "the session manager sent no open" : "no answer from the session manager";
      return false;
    }
    // Waits at most 50 ms for a message, which bounds how long a quit or the deadline goes
    // unnoticed.
    lo_server_recv_noblock(server_, 50);
  }
  open = open_;
  return true;
}

void NsmClient::Answer(const char* request, int code, const std::string& message) {
  if (code == 0) {
    lo_send_from(manager_, server_, LO_TT_IMMEDIATE, "/reply", "ss", request, message.c_str());
  } else {
    lo_send_from(manager_, server_, LO_TT_IMMEDIATE, "/error", "sis", request, code, message.c_str());
  }
}

void NsmClient::Send(const char* path) { lo_send_from(manager_, server_, LO_TT_IMMEDIATE, path, ""); }

void NsmClient::AnswerOpen(int code, const std::string& message) { Answer("/nsm/client/open", code, message); }
void NsmClient::AnswerSave(int code, const std::string& message) { Answer("/nsm/client/save", code, message); }
void NsmClient::TellGuiShown(bool shown) { Send(shown ? "/nsm/client/gui_is_shown" : "/nsm/client/gui_is_hidden"); }
void NsmClient::TellDirty(bool dirty) { Send(dirty ? "/nsm/client/is_dirty" : "/nsm/client/is_clean"); }

NsmClient::Requests NsmClient::Poll() {
  // Each receive handles what is waiting and returns 0 once nothing is left.
  while (server_ != nullptr && lo_server_recv_noblock(server_, 0) > 0) {
  }
  const Requests requests = requests_;
  // Clearing hands each request out once; several saves since the last call merge into one.
  requests_ = {};
  return requests;
}

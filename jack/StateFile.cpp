/*
 * Works out where the router's bank is kept, judges what a path holds, and reads, sets aside or
 * replaces the file. Reading gives its verdict inside the returned contents, while setting aside
 * and writing return an empty name or false with the reason in an error string. Writing and the
 * removal of leftovers share one naming scheme for temporary files, so a change to it affects
 * both. Nothing is remembered between calls.
 */
#include "jack/StateFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace {

// An empty HOME counts as unset; the password entry comes next, and the current folder is the last
// resort.
std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != 0) return home;
  if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr) return user->pw_dir;
  return ".";
}

// Works byte by byte, so a two-byte UTF-8 letter becomes two underscores; "a/b" becomes "a_b",
// ".x" becomes "_.x" and an empty name "_".
std::string SafeFileName(const std::string& name) {
  std::string safe;
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::strchr("-_.+ ", c) != nullptr;
    // strchr also finds the string's terminating zero, so a zero byte would pass as plain without
    // the second test.
    safe.push_back(plain && c != 0 ? c : '_');
  }
  if (safe.empty() || safe[0] == '.') safe.insert(safe.begin(), '_');  // no hidden or "." names
  return safe;
}

// Reads errno at the time of the call, so it has to follow the failed call before anything else
// can change errno.
std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// ".NAME.", which mkstemp's six characters follow in a temporary file of NAME. Appended, not
// prefixed: GCC 12 at -O3 warns of an overlap that cannot happen in "." + name.
std::string TemporaryPrefix(const std::filesystem::path& target) {
  return std::string(".").append(target.filename().string()).append(".");
}

}  // namespace

// Follows only the last component, one link per turn: /a/x.fxb pointing to ../b/y.fxb becomes
// /a/../b/y.fxb, which is normalized to /b/y.fxb. A ring of links ends at the turn limit with
// whichever path was reached.
std::string FollowLinks(const std::string& path) {
  std::filesystem::path current(path);
  for (int links = 0; links < 40; ++links) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(current, ec)) break;
    const std::filesystem::path target = std::filesystem::read_symlink(current, ec);
    if (ec) break;
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  return current.lexically_normal().string();
}

std::string StatePathProblem(const std::string& path) {
  struct stat info{};
  // stat follows links, so the kind judged is that of the link's target.
  if (stat(path.c_str(), &info) != 0) {
    // Nothing there yet (or a folder on the way missing): the first save creates it.
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return std::string("cannot be looked at (") + std::strerror(errno) + ")";
  }
  if (S_ISREG(info.st_mode)) return {};
  if (S_ISDIR(info.st_mode)) return "a folder";
  if (S_ISFIFO(info.st_mode)) return "a FIFO";
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
  if (S_ISSOCK(info.st_mode)) return "a socket";
  return "not a regular file";
}

std::vector<std::string> RemoveLeftTemporaries(const std::string& path) {
  const std::filesystem::path target(path);
  // A bare file name has an empty parent path, which could not be opened as a folder.
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  const std::string prefix = TemporaryPrefix(target);
  std::vector<std::string> removed;
  std::error_code ec;
  for (std::filesystem::directory_iterator entry(folder, ec), end; !ec && entry != end; entry.increment(ec)) {
    const std::string name = entry->path().filename().string();
    // For main.fxb the prefix is ".main.fxb.", 10 characters, so only names of exactly 16 that
    // start with it match.
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    std::error_code kind;
    // is_regular_file looks through links, so links need their own test to be left alone.
    if (!entry->is_regular_file(kind) || entry->is_symlink(kind)) continue;
    if (unlink(entry->path().c_str()) == 0) removed.push_back(entry->path().string());
  }
  return removed;
}

// Each byte is mixed in by XOR before the multiplication, which wraps modulo 2^64. An empty vector
// still gives a key, starting with "0-". The longest key is 20 digits, a dash and 16 hex digits,
// which fits the buffer.
std::string ContentKey(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const std::uint8_t byte : bytes) {
    hash ^= byte;
    hash *= 1099511628211ull;
  }
  char key[48];
  std::snprintf(key, sizeof key, "%zu-%016llx", bytes.size(), static_cast<unsigned long long>(hash));
  return key;
}

std::string DefaultStatePath(const std::string& clientName, const std::string& serverName) {
  const char* const xdg = std::getenv("XDG_CONFIG_HOME");
  const std::string config = xdg != nullptr && xdg[0] == '/' ? std::string(xdg) : HomeFolder() + "/.config";
  // The same client name on another server is another router, with a bank of its own.
  std::string server = serverName;
  if (server.empty()) {
    const char* const fromEnvironment = std::getenv("JACK_DEFAULT_SERVER");
    if (fromEnvironment != nullptr) server = fromEnvironment;
  }
  // Appended, not prefixed, as in TemporaryPrefix.
  std::string suffix;
  if (!server.empty() && server != "default") suffix.append("@").append(SafeFileName(server));
  return config + "/velgate-router/" + SafeFileName(clientName) + suffix + ".fxb";
}

StateFileContents ReadStateFile(const std::string& path, std::int32_t pluginId, std::int32_t pluginVersion,
                                std::size_t bankSize) {
  StateFileContents contents;
  struct stat info{};
  // Any failure of stat leaves the result at its initial Missing.
  if (stat(path.c_str(), &info) != 0) return contents;
  // Checked before readPresetFile, so an oversized file is never loaded; one of exactly the limit
  // still is.
  if (static_cast<std::uintmax_t>(info.st_size) > kLargestStateFile) {
    contents.result = StateRead::Damaged;
    contents.problem = "it is " + std::to_string(info.st_size) + " bytes, far more than a bank";
    return contents;
  }
  PresetReadResult read = readPresetFile(path);
  // Damaged is the assumption from here on; the failing branches only add the reason, and the last
  // one replaces the verdict.
  contents.result = StateRead::Damaged;
  if (!read.ok) {
    contents.problem = read.error;
    return contents;
  }
  const PresetFile& bank = read.preset;
  if (bank.type != PresetType::BankChunk) {
    contents.problem = "it holds no bank chunk";
  } else if (bank.fxId != pluginId) {
    contents.problem = "it belongs to another plug-in (id '" + fourCCText(bank.fxId) + "')";
  } else if (bank.chunk.size() < bankSize) {
    contents.problem = "its bank is cut short (" + std::to_string(bank.chunk.size()) + " of " +
                       std::to_string(bankSize) + " bytes)";
  } else {
    // With a bankSize of 1000, a chunk of 1200 bytes is Newer whatever its version, while one of
    // 900 was already rejected above, even with a higher version.
    contents.result = bank.chunk.size() > bankSize || bank.fxVersion > pluginVersion ? StateRead::Newer : StateRead::Ok;
    if (contents.result == StateRead::Newer) {
      contents.problem = "it was saved by a newer version (" + std::to_string(bank.fxVersion) + ")";
    }
  }
  // Comes last because `bank` refers to the object moved from. The preset is handed over for a
  // Damaged verdict too, so result has to be looked at first.
  contents.bank = std::move(read.preset);
  return contents;
}

std::string SetStateFileAside(const std::string& path, const std::string& kind, std::string& error) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = path + "." + kind + "-" + stamp;
  std::string aside = base;
  std::error_code ec;
  // rename would replace an existing file, so a free name is sought first: base, then base-1,
  // base-2. If exists itself fails it answers false, which ends the search.
  for (int n = 1; std::filesystem::exists(aside, ec); ++n) aside = base + "-" + std::to_string(n);
  if (std::rename(path.c_str(), aside.c_str()) != 0) {
    error = Errno("cannot rename " + path + " to " + aside);
    return {};
  }
  return aside;
}

bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
  const std::filesystem::path target(path);
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    error = "cannot create the folder " + folder.string() + ": " + ec.message();
    return false;
  }
  // The temporary file lies beside the target because rename cannot cross file systems.
  std::string temporary = (folder / (TemporaryPrefix(target) + "XXXXXX")).string();
  // mkstemp replaces the six X characters in the string itself, so `temporary` names the real file
  // from here on.
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    error = Errno("cannot create a file in " + folder.string());
    return false;
  }
  // mkstemp creates the file for its owner alone; this lets others read it.
  fchmod(fd, 0644);
  std::size_t written = 0;
  while (written < bytes.size()) {
    // write may take only part of the bytes, so each turn continues where the last one stopped; an
    // interrupted call is repeated.
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the final name on a
  // file with incomplete contents.
  bool stored = written == bytes.size() && fsync(fd) == 0;
  if (!stored) error = Errno("cannot write " + temporary);
  // close can still report a write error; an earlier failure keeps its own message.
  if (close(fd) != 0 && stored) {
    stored = false;
    error = Errno("cannot write " + temporary);
  }
  if (!stored) {
    unlink(temporary.c_str());
    return false;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = Errno("cannot rename " + temporary + " to " + path);
    unlink(temporary.c_str());
    return false;
  }
  // The rename itself reaches the disk with the folder's entry.
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  // The new file is already in place, so a failure to open or flush the folder does not change the
  // result.
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

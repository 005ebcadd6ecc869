/*
 * Owns one plug-in at a time, from opening it to closing it. load picks the LV2 or the VST 2
 * route, and both end in an effect record that dispatch calls without knowing which it is. text
 * builds on dispatch for requests answered in a buffer.
 */
#include "host/PluginLoader.h"

#include <dlfcn.h>

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/Lv2Effect.h"
#include "host/OpcodeNames.h"

namespace {

using EntryPoint = AEffect* (*)(audioMasterCallback);

constexpr std::size_t kTextBufferSize = 256;

EntryPoint findEntry(void* handle, std::string& name) {
  // VSTPluginMain is tried first, so it wins when both names are exported.
  for (const char* candidate : {"VSTPluginMain", "main"}) {
    if (void* const symbol = dlsym(handle, candidate)) {
      name = candidate;
      return reinterpret_cast<EntryPoint>(symbol);
    }
  }
  return nullptr;
}

}  // namespace

std::string directoryOf(const std::string& path) {
  char resolved[PATH_MAX];
  // Symbolic links are resolved, so the result is the folder of the real file. If that fails, the
  // path is used as given.
  std::string full = realpath(path.c_str(), resolved) != nullptr ? resolved : path;
  const std::size_t slash = full.find_last_of('/');
  if (slash == std::string::npos) return "./";
  return full.substr(0, slash + 1);
}

PluginLoader::~PluginLoader() { unload(); }

LoadResult PluginLoader::load(const std::string& path, audioMasterCallback callback) {
  // The previous plug-in goes first, so a failed load leaves nothing loaded.
  unload();
  if (lv2host::IsLv2Plugin(path)) {
    std::string error;
    bool refused = false;
    effect_ = lv2host::CreateLv2Effect(path, callback, error, refused);
    // handle_ stays null on this route, so unload later sends effClose and has no library to
    // close.
    if (effect_ == nullptr) return {refused ? LoadStatus::Refused : LoadStatus::NotLoadable, error};
    lv2_ = true;
    entryName_ = "lv2_descriptor";
    return {LoadStatus::Loaded, {}};
  }
  // A bare file name means the file here, as it does for every other command; dlopen would
  // look for it along the library path instead.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* const why = dlerror();
    return {LoadStatus::NotLoadable, std::string("cannot open the plug-in: ") + (why ? why : path)};
  }
  const EntryPoint entry = findEntry(handle_, entryName_);
  if (entry == nullptr) {
    unload();
    return {LoadStatus::NotLoadable, "not a VST 2 plug-in: neither VSTPluginMain nor main is exported"};
  }
  // Kept in a local until its magic and dispatcher are checked, so unload cannot send effClose to
  // an unknown record. Until then effect() returns null, even to a callback made from inside the
  // entry point.
  AEffect* const created = entry(callback);
  if (created == nullptr) {
    unload();
    return {LoadStatus::Refused, "the plug-in refused to load"};
  }
  if (created->magic != kEffectMagic || created->dispatcher == nullptr) {
    // Not an effect record we may talk to; leave it alone and unload.
    dlclose(handle_);
    handle_ = nullptr;
    return {LoadStatus::NotLoadable, "not a VST 2 plug-in: the effect record has no 'VstP' magic"};
  }
  effect_ = created;
  return {LoadStatus::Loaded, {}};
}

void PluginLoader::unload() {
  // effClose has to come before dlclose, because the dispatcher's code lives in the library.
  if (effect_ != nullptr) {
    dispatch(effClose);
    effect_ = nullptr;
  }
  lv2_ = false;
  if (handle_ != nullptr) {
    dlclose(handle_);
    handle_ = nullptr;
  }
}

VstIntPtr PluginLoader::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                 float opt) const {
  if (effect_ == nullptr) return 0;
  const VstIntPtr result = effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
  // Printed after the call, since the line includes the result. Editor idle calls are left out
  // because they repeat constantly.
  if (trace_ && opcode != effEditIdle) {
    // The can-do question is the only text a host hands in; show it.
    const std::string asked = opcode == effCanDo && ptr != nullptr
                                  ? " \"" + std::string(static_cast<const char*>(ptr), strnlen(static_cast<const char*>(ptr), 256)) + "\""
                                  : "";
    std::fprintf(stderr, "trace: host -> plug-in %s index=%d value=%" PRIdPTR " opt=%g%s = %" PRIdPTR "\n",
                 effectOpcodeName(opcode).c_str(), index, value, static_cast<double>(opt), asked.c_str(), result);
  }
  return result;
}

std::string PluginLoader::text(VstInt32 opcode, VstInt32 index, VstIntPtr value, bool* answered) const {
  char buffer[kTextBufferSize] = {};
  const VstIntPtr result = dispatch(opcode, index, value, buffer);
  // Ends the text even if the plug-in filled all 256 bytes.
  buffer[kTextBufferSize - 1] = '\0';
  // Either sign counts as an answer: a nonzero result with no text, or text with a result of 0.
  if (answered != nullptr) *answered = result != 0 || buffer[0] != '\0';
  return buffer;
}

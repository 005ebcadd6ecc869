/*
 * Starts shell tools on the built LV2 bundle and carries a bank and program through lilv state
 * files by way of a live plug-in instance. SaveLilvState feeds both values into a BundleWorld
 * instance and has lilv write down what that instance then holds; LoadLilvState goes the other way
 * and reads the instance back. Each of them makes one HostUrids before its BundleWorld and shares
 * it between the plug-in and lilv, so a number means the same URI to both. Instantiate has to
 * succeed before Restore or Save is called.
 */
#include "tests/lv2/Lv2Support.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/state/state.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "plugin/lv2/Lv2Ports.h"
#include "plugin/lv2/PackedBank.h"

namespace velgate::testing {

std::string Lv2Path() { return std::string(VELGATE_BINARY_DIR) + "/lv2"; }
std::string Lv2Bundle() { return Lv2Path() + "/velgate-router.lv2"; }

ToolRun RunLv2Tool(const std::string& commandLine) {
  ToolRun run;
  // An assignment in front of a command reaches that command alone, so in a pipeline only the
  // first stage sees LV2_PATH.
  const std::string full = "LV2_PATH='" + Lv2Path() + "' " + commandLine + " 2>&1";
  std::FILE* const pipe = popen(full.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  // Reads until the pipe is empty before pclose waits, since a tool with much to print would
  // otherwise block on a full pipe. The buffer has no terminating zero, hence the explicit length.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
  const int status = pclose(pipe);
  // A tool ended by a signal has no exit code and gives -1, the same as a pipe that never opened;
  // a command the shell can't find gives 127.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::vector<Build> BothBuilds() { return {{"vst2", VELGATE_PLUGIN_PATH}, {"lv2", Lv2Bundle()}}; }

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that can't be opened gives an empty vector, just like an empty file, so callers can't
  // tell the two apart.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

HostUrids::HostUrids() {
  // The callbacks find their object through this address, so a HostUrids must stay where it was
  // built.
  map_.handle = this;
  map_.map = [](LV2_URID_Map_Handle h, const char* uri) -> LV2_URID {
    auto& uris = static_cast<HostUrids*>(h)->uris_;
    for (std::size_t i = 0; i < uris.size(); ++i) {
      // A number is the place in uris_ plus one: the first URI asked for gets 1, the second 2, and
      // a repeated one its old number. This keeps 0 free, which LV2 reserves for "no URID".
      // Entries must never be removed or reordered.
      if (uris[i] == uri) return static_cast<LV2_URID>(i + 1);
    }
    uris.emplace_back(uri);
    return static_cast<LV2_URID>(uris.size());
  };
  unmap_.handle = this;
  unmap_.unmap = [](LV2_URID_Unmap_Handle h, LV2_URID id) -> const char* {
    auto& uris = static_cast<HostUrids*>(h)->uris_;
    return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
  };
}

namespace {

constexpr std::uint32_t kPod = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;

// The built bundle in a world of its own, and one instance of it at a time.
class BundleWorld {
 public:
  // The instance is handed the address of the map in urids, so urids must outlive this object.
  explicit BundleWorld(HostUrids& urids) : urids_(urids) {
    world_ = lilv_world_new();
    // The slash at the end marks a folder; lilv needs it to resolve the bundle's relative file
    // names.
    bundle_ = lilv_new_file_uri(world_, nullptr, (Lv2Bundle() + "/").c_str());
    uri_ = lilv_new_uri(world_, kRouterUri);
    lilv_world_load_specifications(world_);
    lilv_world_load_bundle(world_, bundle_);
    plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri_);
  }
  ~BundleWorld() {
    // The instance and the nodes go before the world they came from.
    if (instance_ != nullptr) lilv_instance_free(instance_);
    lilv_node_free(uri_);
    lilv_node_free(bundle_);
    lilv_world_free(world_);
  }
  BundleWorld(const BundleWorld&) = delete;
  BundleWorld& operator=(const BundleWorld&) = delete;

  // Also fails when the plug-in loads but offers no state interface. The instance is then still
  // held and the destructor frees it.
  bool Instantiate() {
    if (plugin_ == nullptr) return false;
    const LV2_Feature map = {LV2_URID__map, &urids_.map_};
    const LV2_Feature unmap = {LV2_URID__unmap, &urids_.unmap_};
    const LV2_Feature* const features[] = {&map, &unmap, nullptr};
    instance_ = lilv_plugin_instantiate(plugin_, 48000.0, features);
    state_ = instance_ != nullptr ? static_cast<const LV2_State_Interface*>(
                                        lilv_instance_get_extension_data(instance_, LV2_STATE__interface))
                                  : nullptr;
    return state_ != nullptr;
  }

  // Handed as the handle to both callbacks below. Restore reads bank and program; Save fills saved
  // and program. The bank is only pointed to, so it must outlive Restore, and it may be null when
  // only Save follows.
  struct Values {
    const std::vector<std::uint8_t>* bank;
    std::vector<std::uint8_t> saved;
    std::int32_t program;
    LV2_URID bankKey, packedKey, programKey, chunk, integer;
  };
  // A bank to restore is given as earlier builds saved it (the chunk as it is); what is
  // saved is the packed chunk, unpacked.
  Values ValuesFor(const std::vector<std::uint8_t>* bank, std::int32_t program) {
    return {bank,
            {},
            program,
            urids_.Map(kLv2StateBankUri),
            urids_.Map(kLv2StatePackedBankUri),
            urids_.Map(kLv2StateProgramUri),
            urids_.Map(LV2_ATOM__Chunk),
            urids_.Map(LV2_ATOM__Int)};
  }

  bool Restore(Values& values) {
    const auto retrieve = [](LV2_State_Handle h, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                             std::uint32_t* flags) -> const void* {
      auto& v = *static_cast<Values*>(h);
      *flags = kPod;
      if (key == v.bankKey) {
        *size = v.bank->size();
        *type = v.chunk;
        return v.bank->data();
      }
      // The packed key gets null too, meaning "not stored", which leaves the plug-in only the
      // unpacked bank to restore from.
      if (key != v.programKey) return nullptr;
      *size = sizeof v.program;
      *type = v.integer;
      return &v.program;
    };
    return state_->restore(lilv_instance_get_handle(instance_), retrieve, &values, kPod, nullptr) == LV2_STATE_SUCCESS;
  }

  bool Save(Values& values) {
    const auto store = [](LV2_State_Handle h, std::uint32_t key, const void* value, std::size_t size, std::uint32_t,
                          std::uint32_t) -> LV2_State_Status {
      auto& v = *static_cast<Values*>(h);
      const auto* const bytes = static_cast<const std::uint8_t*>(value);
      // A packed bank that does not unpack is reported to the plug-in as a failed store. Keys not
      // handled here are accepted and dropped.
      if (key == v.packedKey && !UnpackBank(bytes, size, v.saved)) return LV2_STATE_ERR_UNKNOWN;
      if (key == v.programKey && size == sizeof v.program) std::memcpy(&v.program, value, size);
      return LV2_STATE_SUCCESS;
    };
    return state_->save(lilv_instance_get_handle(instance_), store, &values, kPod, nullptr) == LV2_STATE_SUCCESS;
  }

  LilvWorld* world_;
  LilvNode* bundle_;
  LilvNode* uri_;
  const LilvPlugin* plugin_ = nullptr;
  LilvInstance* instance_ = nullptr;
  const LV2_State_Interface* state_ = nullptr;
  HostUrids& urids_;
};

}  // namespace

bool SaveLilvState(const std::string& folder, const std::vector<std::uint8_t>& bank, std::int32_t program,
                   const std::map<std::string, float>& ports) {
  HostUrids urids;
  BundleWorld world(urids);
  if (!world.Instantiate()) return false;
  BundleWorld::Values values = world.ValuesFor(&bank, program);
  if (!world.Restore(values)) return false;
  struct Ports {
    const std::map<std::string, float>* values;
    LV2_URID floatType;
  } given{&ports, urids.Map(LV2_ATOM__Float)};
  // A null answer means no value for that port, so symbols missing from the map, or all of them
  // with an empty map, are left out of the state.
  const auto getValue = [](const char* symbol, void* data, std::uint32_t* size, std::uint32_t* type) -> const void* {
    const auto& p = *static_cast<const Ports*>(data);
    const auto found = p.values->find(symbol);
    if (found == p.values->end()) return nullptr;
    *size = sizeof(float);
    *type = p.floatType;
    return &found->second;
  };
  // Takes the snapshot from the running instance, so Restore must have come first.
  LilvState* const state = lilv_state_new_from_instance(world.plugin_, world.instance_, &urids.map_, nullptr, nullptr,
                                                        nullptr, folder.c_str(), getValue, &given, kPod, nullptr);
  if (state == nullptr) return false;
  const bool saved = lilv_state_save(world.world_, &urids.map_, &urids.unmap_, state, nullptr, folder.c_str(),
                                     "state.ttl") == 0;
  lilv_state_free(state);
  return saved;
}

bool LoadLilvState(const std::string& folder, std::vector<std::uint8_t>& bank, std::int32_t& program) {
  HostUrids urids;
  BundleWorld world(urids);
  if (!world.Instantiate()) return false;
  LilvState* const state = lilv_state_new_from_file(world.world_, &urids.map_, nullptr, (folder + "/state.ttl").c_str());
  if (state == nullptr) return false;
  const LV2_Feature map = {LV2_URID__map, &urids.map_};
  const LV2_Feature* const features[] = {&map, nullptr};
  // No port setter is given, so control values in the file are ignored. The call returns nothing;
  // a failed restore can show only in what Save yields.
  lilv_state_restore(state, world.instance_, nullptr, nullptr, 0, features);
  lilv_state_free(state);
  // -1 stays as the program if the instance stores none. The caller's bank and program are written
  // only after Save succeeds.
  BundleWorld::Values values = world.ValuesFor(nullptr, -1);
  if (!world.Save(values)) return false;
  bank = values.saved;
  program = values.program;
  return true;
}

}  // namespace velgate::testing

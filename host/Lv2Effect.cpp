/*
 * Makes an LV2 plug-in usable through a VST 2 effect record, so a host that speaks only AEffect
 * can load, play, edit and save it. CreateLv2Effect builds the object and loads the plug-in with
 * lilv; from then on the record's function pointers lead back to the object until effClose deletes
 * it. Each control input port becomes a parameter, queued MIDI becomes an atom sequence for run(),
 * and the sequence that comes back goes to the host callback. Chunks and programs are handled by
 * saving the plug-in's LV2 state, changing one property and restoring the whole. The UI runs
 * against the same instance and reports its edits through the same parameter path.
 */
#include "host/Lv2Effect.h"

#include <dlfcn.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/midi/midi.h>
#include <lv2/port-props/port-props.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "plugin/lv2/Lv2Ports.h"
#include "plugin/lv2/PackedBank.h"
#include "plugin/ValueMapChunks.h"

namespace lv2host {

namespace {

// LV2 fixes the sample rate when a plug-in is instantiated, so this one holds for the life of the
// instance.
constexpr double kInstantiateRate = 44100.0;
// Size of each MIDI buffer, 65536 bytes, with the atom and sequence headers counted in.
constexpr std::size_t kSequenceBytes = 1 << 16;
constexpr VstInt32 kMaxEvents = 4096;
// The number of equal records a bank is divided into, and the limit for program indexes: 0 to 9.
constexpr int kBankPrograms = 10;

// URIs to integers, for the plug-in and its UI, on any thread.
class UridMap {
 public:
  // The LV2 structs carry this object's address as their handle, so a UridMap must stay where it
  // was built. It is a member of the non-copyable Lv2Effect, which is itself created on the heap.
  UridMap() {
    map_.handle = this;
    map_.map = [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*>(h)->Map(uri); };
    unmap_.handle = this;
    unmap_.unmap = [](LV2_URID_Unmap_Handle h, LV2_URID urid) { return static_cast<UridMap*>(h)->Unmap(urid); };
  }
  // An integer is the position in uris_ plus one, so the first URI gets 1 and 0 is left to mean no
  // URID, as LV2 requires. The same text gives the same integer each time, and entries are not
  // removed.
  LV2_URID Map(const char* uri) {
    const std::lock_guard<std::mutex> hold(mutex_);
    const auto found = ids_.find(uri);
    if (found != ids_.end()) return found->second;
    uris_.push_back(std::make_unique<std::string>(uri));
    const auto id = static_cast<LV2_URID>(uris_.size());
    ids_.emplace(*uris_.back(), id);
    return id;
  }
  const char* Unmap(LV2_URID id) {
    const std::lock_guard<std::mutex> hold(mutex_);
    // The pointer is used after the lock is released. It stays valid because each string has its
    // own allocation, which does not move when uris_ grows, and lives as long as the map.
    return id >= 1 && id <= uris_.size() ? uris_[id - 1]->c_str() : nullptr;
  }
  LV2_URID_Map map_{};
  LV2_URID_Unmap unmap_{};

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<std::string>> uris_;
  std::unordered_map<std::string, LV2_URID> ids_;
};

// One property of a saved LV2 state. The value is a copy of its own, so it can be changed between
// a save and a restore.
struct StateProperty {
  LV2_URID key = 0;
  LV2_URID type = 0;
  std::uint32_t flags = 0;
  std::vector<std::uint8_t> value;
};

// A control input port. Its place in controls_ is the VST parameter index, while index is the LV2
// port number: with two atom ports first, parameter 0 is port 2.
struct ControlPort {
  std::uint32_t index = 0;
  std::string name;
  // The plug-in reads this very float, since the port is connected to its address.
  float value = 0.0f;
  bool toggled = false;
};

// Owns a lilv node and frees it.
struct Node {
  LilvNode* node;
  explicit Node(LilvNode* n) : node(n) {}
  ~Node() { lilv_node_free(node); }
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  // Lets a Node be passed straight to lilv calls that take a const node.
  operator const LilvNode*() const { return node; }
};

// A missing node gives an empty string, so callers can pass optional lilv results without a check.
// The text is copied and outlives the node.
std::string Text(const LilvNode* node) { return node != nullptr ? lilv_node_as_string(node) : ""; }

// Falls back to the path as given when it cannot be resolved, for instance because it does not
// exist; the failure then shows when no plug-in is found.
std::string Absolute(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

// The object behind the effect record. The record is a member, so both have one lifetime, and its
// object pointer leads from the C callbacks back here.
class Lv2Effect {
 public:
  Lv2Effect(audioMasterCallback host) : host_(host) {
    effect_.object = this;
    effect_.dispatcher = [](AEffect* e, VstInt32 op, VstInt32 i, VstIntPtr v, void* p, float o) -> VstIntPtr {
      Lv2Effect* const self = Of(e);
      // Closing is handled here and not in Dispatch, so that no member function is still running
      // on the object when it is deleted. The record lies inside the object, and the host must not
      // touch it after this call.
      if (op == effClose) {
        delete self;
        return 1;
      }
      return self->Dispatch(op, i, v, p, o);
    };
    // The audio buffers are ignored, as only events and controls are carried. Both process entries
    // therefore do the same work.
    effect_.processReplacing = [](AEffect* e, float**, float**, VstInt32 n) { Of(e)->Process(n); };
    effect_.process = [](AEffect* e, float**, float**, VstInt32 n) { Of(e)->Process(n); };
    effect_.setParameter = [](AEffect* e, VstInt32 i, float v) { Of(e)->SetParameter(i, v); };
    effect_.getParameter = [](AEffect* e, VstInt32 i) { return Of(e)->GetParameter(i); };
    effect_.flags = effFlagsCanReplacing | effFlagsProgramChunks;
    effect_.version = 1;
  }
  // The order matters. The UI may hold the instance's handle, so it closes first; an active
  // instance is deactivated before it is freed; and the world goes last, because plugin_ belongs
  // to it. Each step checks its pointer, so this also cleans up after a Load that failed half-way.
  ~Lv2Effect() {
    CloseUi();
    if (instance_ != nullptr) {
      if (active_) lilv_instance_deactivate(instance_);
      lilv_instance_free(instance_);
    }
    if (world_ != nullptr) lilv_world_free(world_);
  }
  Lv2Effect(const Lv2Effect&) = delete;
  Lv2Effect& operator=(const Lv2Effect&) = delete;

  static Lv2Effect* Of(AEffect* e) { return static_cast<Lv2Effect*>(e->object); }
  AEffect* Effect() { return &effect_; }

  // On failure returns false with the reason in error. The refused flag is set only when the
  // plug-in was found but would not instantiate, which tells that case from one where nothing was
  // found.
  bool Load(const std::string& path, std::string& error, bool& refused);
  void Describe(std::FILE* out) const;

 private:
  VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
  VstIntPtr CallHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0) {
    return host_(&effect_, opcode, index, value, ptr, opt);
  }
  void Process(VstInt32 frames);
  void SetParameter(VstInt32 index, float value);
  float GetParameter(VstInt32 index) const;
  bool TextAnswer(VstInt32 opcode, VstInt32 index, char* text) const;

  // State.
  bool SaveState(std::vector<StateProperty>& properties);
  bool RestoreState(const std::vector<StateProperty>& properties);
  StateProperty* BankOf(std::vector<StateProperty>& properties) const;
  StateProperty* ProgramOf(std::vector<StateProperty>& properties) const;
  VstIntPtr GetChunk(void** data, bool program);
  VstIntPtr SetChunk(const void* data, VstIntPtr size, bool program);
  VstIntPtr SetProgram(VstIntPtr index);
  VstIntPtr GetProgram();

  // UI.
  VstIntPtr OpenUi(void* window);
  void CloseUi();
  void UiWrite(std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer);

  AEffect effect_;
  audioMasterCallback host_;
  UridMap urids_;
  LilvWorld* world_ = nullptr;
  // Owned by world_, so it is not freed by itself.
  const LilvPlugin* plugin_ = nullptr;
  LilvInstance* instance_ = nullptr;
  const LV2_State_Interface* state_ = nullptr;
  bool active_ = false;
  std::string uri_;

  std::vector<ControlPort> controls_;
  // The port number, or -1 when there is no such port. The 64-bit type holds any LV2 port number
  // as well as the -1.
  std::int64_t midiIn_ = -1;
  std::int64_t midiOut_ = -1;
  // Made of 64-bit words, since atoms must start on an 8-byte boundary and a byte vector does not
  // promise that by its type.
  std::vector<std::uint64_t> inBuffer_ = std::vector<std::uint64_t>(kSequenceBytes / 8);
  std::vector<std::uint64_t> outBuffer_ = std::vector<std::uint64_t>(kSequenceBytes / 8);
  // Events received since the last processed block, waiting for the next one.
  std::vector<VstMidiEvent> pending_;
  std::vector<VstMidiEvent> sentStore_;
  std::vector<VstEvent*> sentList_;
  std::vector<std::uint8_t> chunk_;  // what the last effGetChunk handed out

  LV2_URID midiEvent_ = 0;
  LV2_URID atomSequence_ = 0;
  LV2_URID atomChunk_ = 0;
  LV2_URID atomInt_ = 0;
  LV2_URID eventTransfer_ = 0;
  LV2_URID atomObject_ = 0;
  LV2_URID stateChanged_ = 0;
  LV2_URID packedBank_ = 0;  // Velgate-Router's bank as its LV2 build stores it
  LV2_URID rawBank_ = 0;     // and as its earlier builds stored it

  void* uiLibrary_ = nullptr;
  const LV2UI_Descriptor* uiDescriptor_ = nullptr;
  LV2UI_Handle ui_ = nullptr;
  const LV2UI_Idle_Interface* uiIdle_ = nullptr;
  LV2UI_Resize uiResize_{};
  LV2UI_Touch uiTouch_{};
  // The last size the UI asked for. A right edge of 0 means none is known yet, and closing the UI
  // keeps the old value.
  ERect rect_{0, 0, 0, 0};
};

bool Lv2Effect::Load(const std::string& path, std::string& error, bool& refused) {
  refused = false;
  world_ = lilv_world_new();
  // Text with "://" in it is taken as a plug-in URI and looked up among the installed plug-ins;
  // the rest is a bundle folder on disk.
  const bool bundle = path.find("://") == std::string::npos;
  if (bundle) {
    std::string folder = Absolute(path);
    // LV2 bundle URIs end in a slash. Without it the files inside would resolve against the parent
    // folder and the comparison below would not match.
    if (folder.back() != '/') folder += '/';
    Node bundleUri(lilv_new_file_uri(world_, nullptr, folder.c_str()));
    // Loading a single bundle does not bring in the LV2 specifications and plug-in classes, so
    // they are loaded first. In the other branch lilv_world_load_all does this itself.
    lilv_world_load_specifications(world_);
    lilv_world_load_plugin_classes(world_);
    lilv_world_load_bundle(world_, bundleUri);
    const LilvPlugins* const plugins = lilv_world_get_all_plugins(world_);
    LILV_FOREACH(plugins, i, plugins) {
      const LilvPlugin* const p = lilv_plugins_get(plugins, i);
      // The world may list plug-ins from elsewhere, so the first one that belongs to this bundle
      // is taken.
      if (lilv_node_equals(lilv_plugin_get_bundle_uri(p), bundleUri)) {
        plugin_ = p;
        break;
      }
    }
    if (plugin_ == nullptr) {
      error = "no LV2 plug-in in the bundle " + folder;
      return false;
    }
  } else {
    lilv_world_load_all(world_);
    Node uri(lilv_new_uri(world_, path.c_str()));
    plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri);
    if (plugin_ == nullptr) {
      error = "no LV2 plug-in with the URI " + path + " (LV2_PATH names where to look)";
      return false;
    }
  }
  uri_ = Text(lilv_plugin_get_uri(plugin_));
  // The URIs used later are mapped once here, so that processing a block compares plain integers
  // and needs neither the lock nor a string lookup.
  midiEvent_ = urids_.Map(LV2_MIDI__MidiEvent);
  atomSequence_ = urids_.Map(LV2_ATOM__Sequence);
  atomChunk_ = urids_.Map(LV2_ATOM__Chunk);
  atomInt_ = urids_.Map(LV2_ATOM__Int);
  eventTransfer_ = urids_.Map(LV2_ATOM__eventTransfer);
  atomObject_ = urids_.Map(LV2_ATOM__Object);
  stateChanged_ = urids_.Map(LV2_STATE__StateChanged);
  packedBank_ = urids_.Map(kLv2StatePackedBankUri);
  rawBank_ = urids_.Map(kLv2StateBankUri);

  Node inputClass(lilv_new_uri(world_, LV2_CORE__InputPort));
  Node outputClass(lilv_new_uri(world_, LV2_CORE__OutputPort));
  Node controlClass(lilv_new_uri(world_, LV2_CORE__ControlPort));
  Node atomClass(lilv_new_uri(world_, LV2_ATOM__AtomPort));
  Node midiClass(lilv_new_uri(world_, LV2_MIDI__MidiEvent));
  Node toggled(lilv_new_uri(world_, LV2_CORE__toggled));
  const std::uint32_t ports = lilv_plugin_get_num_ports(plugin_);
  std::vector<float> defaults(ports, 0.0f);
  lilv_plugin_get_port_ranges_float(plugin_, nullptr, nullptr, defaults.data());
  // Sorts the ports into parameters and MIDI ports. Parameters keep the order of the ports, and if
  // several atom ports of one direction accept MIDI, the last one is used.
  for (std::uint32_t i = 0; i < ports; ++i) {
    const LilvPort* const port = lilv_plugin_get_port_by_index(plugin_, i);
    const bool input = lilv_port_is_a(plugin_, port, inputClass);
    if (lilv_port_is_a(plugin_, port, controlClass) && input) {
      ControlPort control;
      control.index = i;
      LilvNode* const name = lilv_port_get_name(plugin_, port);
      control.name = Text(name);
      lilv_node_free(name);
      // lilv reports a port without a default as NaN. Zero replaces it, so the plug-in never
      // starts from a NaN control.
      control.value = std::isnan(defaults[i]) ? 0.0f : defaults[i];
      control.toggled = lilv_port_has_property(plugin_, port, toggled);
      controls_.push_back(control);
    } else if (lilv_port_is_a(plugin_, port, atomClass) && lilv_port_supports_event(plugin_, port, midiClass)) {
      (input ? midiIn_ : midiOut_) = i;
    }
  }

  const LV2_Feature mapFeature = {LV2_URID__map, &urids_.map_};
  const LV2_Feature unmapFeature = {LV2_URID__unmap, &urids_.unmap_};
  const LV2_Feature* const features[] = {&mapFeature, &unmapFeature, nullptr};
  instance_ = lilv_plugin_instantiate(plugin_, kInstantiateRate, features);
  if (instance_ == nullptr) {
    // The world and the plug-in description are still held at this point; the caller frees them by
    // deleting the object.
    error = "the LV2 plug-in " + uri_ + " refused to instantiate";
    refused = true;
    return false;
  }
  state_ = static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance_, LV2_STATE__interface));
  // One cell shared by every control output. The plug-in needs somewhere to write these values,
  // and nothing here reads them.
  static float scratch = 0.0f;
  // Every port first gets a null connection, then the kinds known here get real memory. The order
  // matters, as a later connection replaces an earlier one; ports of other kinds stay null.
  for (std::uint32_t i = 0; i < ports; ++i) lilv_instance_connect_port(instance_, i, nullptr);
  // The plug-in keeps these addresses, so controls_ must not grow or be reordered from here on: a
  // reallocation would leave it reading freed memory.
  for (ControlPort& control : controls_) lilv_instance_connect_port(instance_, control.index, &control.value);
  for (std::uint32_t i = 0; i < ports; ++i) {
    const LilvPort* const port = lilv_plugin_get_port_by_index(plugin_, i);
    if (lilv_port_is_a(plugin_, port, controlClass) && !lilv_port_is_a(plugin_, port, inputClass)) {
      lilv_instance_connect_port(instance_, i, &scratch);
    }
  }
  if (midiIn_ >= 0) lilv_instance_connect_port(instance_, static_cast<std::uint32_t>(midiIn_), inBuffer_.data());
  if (midiOut_ >= 0) lilv_instance_connect_port(instance_, static_cast<std::uint32_t>(midiOut_), outBuffer_.data());

  // A plug-in that reads a VST 2 plug-in's presets names its id; velgate-host's preset files
  // then match both builds.
  Node idProperty(lilv_new_uri(world_, "https://velgate-router.org/ns#vst2UniqueId"));
  LilvNodes* const ids = lilv_plugin_get_value(plugin_, idProperty);
  const std::string id = ids != nullptr && lilv_nodes_size(ids) > 0 ? Text(lilv_nodes_get_first(ids)) : "";
  lilv_nodes_free(ids);
  // Only an id of exactly four characters can form a VST id; any other length leaves the record's
  // id as it was.
  if (id.size() == 4) {
    effect_.uniqueID = VstFourCC(id[0], id[1], id[2], id[3]);
  }
  effect_.numParams = static_cast<VstInt32>(controls_.size());
  effect_.numPrograms = 0;
  LilvUIs* const uis = lilv_plugin_get_uis(plugin_);
  Node x11(lilv_new_uri(world_, LV2_UI__X11UI));
  // One X11 UI is enough to announce an editor. Other UI types do not count, because OpenUi can
  // only embed X11.
  LILV_FOREACH(uis, i, uis) {
    if (lilv_ui_is_a(lilv_uis_get(uis, i), x11)) effect_.flags |= effFlagsHasEditor;
  }
  lilv_uis_free(uis);
  // Both vectors are capped at kMaxEvents where they are filled, so with this room set aside
  // adding an event during processing does not allocate.
  pending_.reserve(kMaxEvents);
  sentStore_.reserve(kMaxEvents);
  // A state of a bank of ten records and a current program has programs the host can select.
  std::vector<StateProperty> properties;
  // A trial save, which needs the instance and the mapped URIs from above. A bank of 1000 bytes
  // divides into ten records of 100 and gives ten programs; one of 1003 bytes does not and leaves
  // the count at 0.
  if (SaveState(properties)) {
    const StateProperty* const bank = BankOf(properties);
    if (bank != nullptr && bank->value.size() % kBankPrograms == 0 && ProgramOf(properties) != nullptr) {
      effect_.numPrograms = kBankPrograms;
    }
  }
  return true;
}

void Lv2Effect::Describe(std::FILE* out) const {
  std::fprintf(out, "LV2 URI:         %s\n", uri_.c_str());
  const LilvPluginClass* const cls = lilv_plugin_get_class(plugin_);
  std::fprintf(out, "LV2 class:       %s\n", cls != nullptr ? Text(lilv_plugin_class_get_label(cls)).c_str() : "");
  LilvNodes* const types = lilv_plugin_get_value(plugin_, Node(lilv_new_uri(world_, LILV_NS_RDF "type")));
  LILV_FOREACH(nodes, i, types) std::fprintf(out, "LV2 type:        %s\n", Text(lilv_nodes_get(types, i)).c_str());
  lilv_nodes_free(types);
  std::fprintf(out, "LV2 bundle:      %s\n", Text(lilv_plugin_get_bundle_uri(plugin_)).c_str());
  const std::uint32_t ports = lilv_plugin_get_num_ports(plugin_);
  for (std::uint32_t i = 0; i < ports; ++i) {
    const LilvPort* const port = lilv_plugin_get_port_by_index(plugin_, i);
    std::vector<std::string> names;
    // The class list belongs to the port and is not freed, unlike the property list below, which
    // the caller owns.
    const LilvNodes* const classes = lilv_port_get_classes(plugin_, port);
    LILV_FOREACH(nodes, c, classes) names.push_back(Text(lilv_nodes_get(classes, c)));
    LilvNodes* const properties = lilv_port_get_properties(plugin_, port);
    LILV_FOREACH(nodes, p, properties) names.push_back(Text(lilv_nodes_get(properties, p)));
    lilv_nodes_free(properties);
    // Classes and properties are mixed in one list; sorting makes the printed order independent of
    // the order lilv returns.
    std::sort(names.begin(), names.end());
    // Holds the last part of each URI, after its final # or slash, so one that ends in
    // lv2core#InputPort prints as InputPort. A URI with neither is kept whole, because npos + 1
    // wraps round to 0.
    std::string kinds;
    // Appended in two steps: GCC 12 warns (-Wrestrict) at -O2 about " " + a temporary string.
    for (const std::string& uri : names) kinds.append(" ").append(uri, uri.find_last_of("#/") + 1);
    LilvNode* const name = lilv_port_get_name(plugin_, port);
    std::fprintf(out, "LV2 port %u:      %s \"%s\"%s\n", i, Text(lilv_port_get_symbol(plugin_, port)).c_str(),
                 Text(name).c_str(), kinds.c_str());
    lilv_node_free(name);
  }
  LilvUIs* const uis = lilv_plugin_get_uis(plugin_);
  LILV_FOREACH(uis, i, uis) {
    const LilvUI* const ui = lilv_uis_get(uis, i);
    const LilvNodes* const classes = lilv_ui_get_classes(ui);
    std::string kinds;
    LILV_FOREACH(nodes, c, classes) kinds.append(" ").append(Text(lilv_nodes_get(classes, c)));
    std::fprintf(out, "LV2 UI:          %s%s\n", Text(lilv_ui_get_uri(ui)).c_str(), kinds.c_str());
  }
  lilv_uis_free(uis);
  std::fprintf(out, "LV2 state:       %s\n", state_ != nullptr ? "yes" : "no");
}

// Answers the host's requests. Opcodes without a case of their own go on to TextAnswer, which
// returns false for those it does not know, so the host gets 0.
VstIntPtr Lv2Effect::Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  switch (opcode) {
    case effMainsChanged:
      // LV2 wants activate and deactivate in strict pairs. The flag turns a repeated switch-on or
      // switch-off into nothing.
      if (value != 0 && !active_) {
        lilv_instance_activate(instance_);
        active_ = true;
      } else if (value == 0 && active_) {
        lilv_instance_deactivate(instance_);
        active_ = false;
      }
      return 0;
    case effProcessEvents: {
      const auto* const events = static_cast<const VstEvents*>(ptr);
      if (events == nullptr) return 0;
      // Indexing goes through a pointer because the entries run on to numEvents, whatever array
      // size the struct declares.
      VstEvent* const* const list = events->events;
      // Events beyond the limit are dropped, while the call still answers 1.
      for (VstInt32 i = 0; i < events->numEvents && pending_.size() < kMaxEvents; ++i) {
        if (list[i] == nullptr || list[i]->type != kVstMidiType) continue;
        VstMidiEvent event;
        // The event is copied, since the host's memory need only last for this call.
        std::memcpy(&event, list[i], sizeof event);
        pending_.push_back(event);
      }
      return 1;
    }
    case effGetChunk:
      // A non-zero index asks for the current program alone, zero for the whole bank. effSetChunk
      // uses the same rule.
      return GetChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk:
      return SetChunk(ptr, value, index != 0);
    case effSetProgram:
      return SetProgram(value);
    case effGetProgram:
      return GetProgram();
    case effCanBeAutomated:
      return index >= 0 && index < effect_.numParams ? 1 : 0;
    case effGetPlugCategory:
      return 0;
    case effGetVstVersion:
      return 2400;
    case effCanDo: {
      const char* const text = static_cast<const char*>(ptr);
      if (text == nullptr) return 0;
      const bool midi = std::strcmp(text, "receiveVstEvents") == 0 || std::strcmp(text, "receiveVstMidiEvent") == 0;
      const bool sends = std::strcmp(text, "sendVstEvents") == 0 || std::strcmp(text, "sendVstMidiEvent") == 0;
      // The answer depends on the MIDI ports found in Load. Unknown abilities get -1, a plain no,
      // where 0 would mean that the plug-in does not know.
      return (midi && midiIn_ >= 0) || (sends && midiOut_ >= 0) ? 1 : -1;
    }
    case effEditGetRect:
      // There is no size until the UI has called its resize feature, so a host that asks before
      // the first effEditOpen gets 0.
      if (ptr == nullptr || rect_.right == 0) return 0;
      *static_cast<ERect**>(ptr) = &rect_;
      return 1;
    case effEditOpen:
      return OpenUi(ptr);
    case effEditClose:
      CloseUi();
      return 1;
    case effEditIdle:
      // A non-zero result from idle means that the UI has been closed on its side, so its
      // resources are released here.
      if (ui_ != nullptr && uiIdle_ != nullptr && uiIdle_->idle(ui_) != 0) CloseUi();
      return 0;
    default:
      (void)opt;
      return TextAnswer(opcode, index, static_cast<char*>(ptr)) ? 1 : 0;
  }
}

// Builds the text for the name and parameter requests. False means the opcode is unknown, the
// index is out of range or there is no buffer, and the buffer is then left untouched.
bool Lv2Effect::TextAnswer(VstInt32 opcode, VstInt32 index, char* text) const {
  if (text == nullptr) return false;
  std::string answer;
  switch (opcode) {
    case effGetEffectName:
    case effGetProductString: {
      LilvNode* const name = lilv_plugin_get_name(plugin_);
      answer = Text(name);
      lilv_node_free(name);
      break;
    }
    case effGetVendorString: {
      LilvNode* const author = lilv_plugin_get_author_name(plugin_);
      answer = Text(author);
      lilv_node_free(author);
      break;
    }
    case effGetParamName:
      if (index < 0 || index >= effect_.numParams) return false;
      answer = controls_[static_cast<std::size_t>(index)].name;
      break;
    case effGetParamDisplay: {
      if (index < 0 || index >= effect_.numParams) return false;
      const ControlPort& c = controls_[static_cast<std::size_t>(index)];
      char value[32];
      std::snprintf(value, sizeof value, "%g", static_cast<double>(c.value));
      // A toggle counts as on only above the middle: 0.5 shows Off and 0.6 shows On. Other
      // controls show their plain port value, which is not scaled to the range 0 to 1.
      answer = c.toggled ? (c.value > 0.5f ? "On" : "Off") : value;
      break;
    }
    case effGetParamLabel:
      if (index < 0 || index >= effect_.numParams) return false;
      // Control ports have no unit text here, so a valid index succeeds with an empty label.
      break;
    default:
      return false;
  }
  // Hosts size these buffers by the usual limits; 64 covers every one of them.
  std::snprintf(text, 64, "%s", answer.c_str());
  return true;
}

// A block: the waiting events as the input sequence, run(), the output sequence handed to
// the host callback as the block's events.
void Lv2Effect::Process(VstInt32 frames) {
  if (!active_ || frames < 0) return;
  // A sequence must be in time order. The stable sort keeps events of the same frame as they
  // arrived, so a note-off sent before a note-on stays before it.
  std::stable_sort(pending_.begin(), pending_.end(),
                   [](const VstMidiEvent& a, const VstMidiEvent& b) { return a.deltaFrames < b.deltaFrames; });
  auto* const in = reinterpret_cast<LV2_Atom_Sequence*>(inBuffer_.data());
  in->atom.type = atomSequence_;
  // An atom's size leaves out its own 8-byte header, so an empty sequence already counts the 8
  // bytes of its body header. Each event added below increases it.
  in->atom.size = sizeof(LV2_Atom_Sequence_Body);
  in->body.unit = 0;
  in->body.pad = 0;
  for (const VstMidiEvent& event : pending_) {
    const auto status = static_cast<std::uint8_t>(event.midiData[0]);
    // The message length follows from the status byte. 0xC5 and 0xD0 both give 0xC0 under the mask
    // and take 2 bytes; 0x90 gives 0x80 and takes 3; from 0xF0 up only the status byte is passed.
    const std::uint32_t size = status >= 0xF0 ? 1 : (status & 0xE0) == 0xC0 ? 2 : 3;
    // Each event takes a 16-byte header plus its data padded to 8 bytes, so 24 bytes for every
    // length used here. The padding keeps the next event aligned.
    const std::uint32_t need = sizeof(LV2_Atom_Event) + lv2_atom_pad_size(size);
    // With 16 bytes of headers the buffer holds (65536 - 16) / 24 = 2730 events. Those left over
    // are discarded when the queue is cleared.
    if (sizeof(LV2_Atom) + in->atom.size + need > kSequenceBytes) break;
    // The end of the sequence so far: the size counts the body header, so the first event lands 16
    // bytes into the buffer.
    auto* const ev = reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<std::uint8_t*>(LV2_ATOM_BODY(&in->atom)) +
                                                       in->atom.size);
    // Keeps each time inside the block: with 256 frames, 300 becomes 255 and -5 becomes 0. An
    // empty block puts everything at 0. Clamping cannot undo the sorted order.
    ev->time.frames = std::clamp<VstInt32>(event.deltaFrames, 0, frames > 0 ? frames - 1 : 0);
    ev->body.size = size;
    ev->body.type = midiEvent_;
    std::memcpy(LV2_ATOM_BODY(&ev->body), event.midiData, size);
    in->atom.size += need;
  }
  pending_.clear();
  auto* const out = reinterpret_cast<LV2_Atom_Sequence*>(outBuffer_.data());
  // Before run() an output atom port announces its room as a chunk, here 65528 bytes. The plug-in
  // overwrites it with a sequence and its true size, so both fields must be reset for every block.
  out->atom.type = atomChunk_;
  out->atom.size = kSequenceBytes - sizeof(LV2_Atom);
  lilv_instance_run(instance_, static_cast<std::uint32_t>(frames));

  sentStore_.clear();
  // A plug-in that wrote nothing leaves the chunk type in place, and the block then has no output.
  // The size check keeps the walk inside the buffer.
  if (midiOut_ >= 0 && out->atom.type == atomSequence_ && out->atom.size <= kSequenceBytes - sizeof(LV2_Atom)) {
    LV2_ATOM_SEQUENCE_FOREACH(out, ev) {
      // Only short messages fit into a VstMidiEvent, so longer ones such as system exclusive are
      // skipped.
      if (ev->body.type != midiEvent_ || ev->body.size == 0 || ev->body.size > 3) continue;
      VstMidiEvent event{};
      event.type = kVstMidiType;
      event.byteSize = 24;
      event.deltaFrames = static_cast<VstInt32>(ev->time.frames);
      std::memcpy(event.midiData, LV2_ATOM_BODY(&ev->body), ev->body.size);
      if (sentStore_.size() < kMaxEvents) sentStore_.push_back(event);
    }
  }
  if (sentStore_.empty()) return;
  // Pointers are collected only after sentStore_ is complete, so they all refer to its final
  // storage.
  sentList_.clear();
  for (VstMidiEvent& event : sentStore_) sentList_.push_back(reinterpret_cast<VstEvent*>(&event));
  // The list as the effect record's callers expect it: count, reserved, then the pointers.
  std::vector<std::uint8_t> list(offsetof(VstEvents, events) + sizeof(VstEvent*) * sentList_.size());
  auto* const events = reinterpret_cast<VstEvents*>(list.data());
  events->numEvents = static_cast<VstInt32>(sentList_.size());
  events->reserved = 0;
  std::memcpy(list.data() + offsetof(VstEvents, events), sentList_.data(), sizeof(VstEvent*) * sentList_.size());
  // The list is freed on return and the events are overwritten by a later block, so the callback
  // has to copy what it wants to keep.
  CallHost(audioMasterProcessEvents, 0, 0, events);
}

// The value is stored as the port's own value, with no scaling or clamping. UiWrite comes through
// here as well, so changes from the host and from the UI take effect in the same way.
void Lv2Effect::SetParameter(VstInt32 index, float value) {
  if (index < 0 || index >= effect_.numParams) return;
  // A plug-in reads its ports in run(): the value takes effect in an empty block now, as a
  // VST 2 parameter does, so a state request that follows sees it. Before the host switches
  // the plug-in on, that block runs between an activation and a deactivation of its own.
  // The first block after an activation or a restored state may take the ports as they are
  // without acting on them: an empty block before the change is that one.
  if (!active_) lilv_instance_activate(instance_);
  lilv_instance_run(instance_, 0);
  controls_[static_cast<std::size_t>(index)].value = value;
  lilv_instance_run(instance_, 0);
  if (!active_) lilv_instance_deactivate(instance_);
}

float Lv2Effect::GetParameter(VstInt32 index) const {
  if (index < 0 || index >= effect_.numParams) return 0.0f;
  return controls_[static_cast<std::size_t>(index)].value;
}

// Collects the plug-in's state as a list of copied properties. The callers that change a bank or a
// program edit this list and hand it to RestoreState, so properties they do not touch come through
// unchanged.
bool Lv2Effect::SaveState(std::vector<StateProperty>& properties) {
  if (state_ == nullptr || state_->save == nullptr) return false;
  properties.clear();
  // A lambda without captures converts to the C function pointer LV2 asks for; the list travels
  // through the handle.
  const auto store = [](LV2_State_Handle handle, std::uint32_t key, const void* value, std::size_t size,
                        std::uint32_t type, std::uint32_t flags) -> LV2_State_Status {
    auto& list = *static_cast<std::vector<StateProperty>*>(handle);
    StateProperty property;
    property.key = key;
    property.type = type;
    property.flags = flags;
    // The plug-in's pointer is only good during this call, so the bytes are copied.
    property.value.assign(static_cast<const std::uint8_t*>(value), static_cast<const std::uint8_t*>(value) + size);
    list.push_back(std::move(property));
    return LV2_STATE_SUCCESS;
  };
  if (state_->save(lilv_instance_get_handle(instance_), store, &properties, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                   nullptr) != LV2_STATE_SUCCESS) {
    return false;
  }
  // Velgate-Router's LV2 build stores its bank packed: the host sees the chunk it is, and
  // gives it back as the earlier builds stored it, which the plug-in reads too.
  for (StateProperty& property : properties) {
    if (property.key != packedBank_) continue;
    std::vector<std::uint8_t> bank;
    // A bank that cannot be unpacked fails the whole save, so no caller works on packed bytes as
    // if they were records.
    if (!UnpackBank(property.value.data(), property.value.size(), bank)) return false;
    property.key = rawBank_;
    property.value = std::move(bank);
  }
  return true;
}

bool Lv2Effect::RestoreState(const std::vector<StateProperty>& properties) {
  if (state_ == nullptr || state_->restore == nullptr) return false;
  // Looks properties up by key; the first match wins, and an unknown key gives null. The returned
  // pointers lead into the caller's list, which outlives the restore call.
  const auto retrieve = [](LV2_State_Handle handle, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                           std::uint32_t* flags) -> const void* {
    const auto& list = *static_cast<const std::vector<StateProperty>*>(handle);
    for (const StateProperty& property : list) {
      if (property.key != key) continue;
      if (size != nullptr) *size = property.value.size();
      if (type != nullptr) *type = property.type;
      if (flags != nullptr) *flags = property.flags;
      return property.value.data();
    }
    return nullptr;
  };
  const bool restored = state_->restore(lilv_instance_get_handle(instance_), retrieve,
                                        const_cast<std::vector<StateProperty>*>(&properties),
                                        LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr) == LV2_STATE_SUCCESS;
  // Uses up the first block after a restore, which may take the ports as they stand without acting
  // on them. An inactive instance must not be run, so it is skipped.
  if (restored && active_) lilv_instance_run(instance_, 0);
  return restored;
}

// The bank chunk is the state's largest chunk property.
StateProperty* Lv2Effect::BankOf(std::vector<StateProperty>& properties) const {
  StateProperty* bank = nullptr;
  for (StateProperty& property : properties) {
    // The comparison is strict, so of two equally large chunks the first is taken. The pointer
    // leads into the given vector and holds only while that vector is not resized.
    if (property.type == atomChunk_ && (bank == nullptr || property.value.size() > bank->value.size())) bank = &property;
  }
  return bank;
}

// The current program: the state's integer property, for a state that holds a bank of ten.
StateProperty* Lv2Effect::ProgramOf(std::vector<StateProperty>& properties) const {
  for (StateProperty& property : properties) {
    if (property.type == atomInt_ && property.value.size() == sizeof(std::int32_t)) return &property;
  }
  return nullptr;
}

// Returns the size in bytes, or 0 on failure, when the host's pointer is left unset. The memory is
// chunk_, so it stays valid until the next successful request or until the effect closes.
VstIntPtr Lv2Effect::GetChunk(void** data, bool program) {
  if (data == nullptr) return 0;
  std::vector<StateProperty> properties;
  if (!SaveState(properties)) return 0;
  StateProperty* const bank = BankOf(properties);
  if (bank == nullptr) return 0;
  if (!program) {
    chunk_ = bank->value;
  } else {
    StateProperty* const current = ProgramOf(properties);
    if (current == nullptr) return 0;
    std::int32_t index;
    std::memcpy(&index, current->value.data(), sizeof index);
    if (index < 0 || index >= kBankPrograms) return 0;
    if (bank->value.size() % kBankPrograms == 0) {
      // For a bank of 1000 bytes and program 3, the record is 100 bytes and the copy covers bytes
      // 300 to 399.
      const std::size_t record = bank->value.size() / kBankPrograms;
      chunk_.assign(bank->value.begin() + static_cast<long>(record) * index,
                    bank->value.begin() + static_cast<long>(record) * (index + 1));
    } else {
      // Velgate-Router's bank with value maps after its records: the program takes its own.
      chunk_ = ProgramChunkOfBank(bank->value.data(), bank->value.size(), index);
      if (chunk_.empty()) return 0;
    }
  }
  *data = chunk_.data();
  return static_cast<VstIntPtr>(chunk_.size());
}

// Takes the current state, replaces the bank or one program in it and restores the result. If any
// step before the restore fails, the plug-in has not been touched.
VstIntPtr Lv2Effect::SetChunk(const void* data, VstIntPtr size, bool program) {
  if (data == nullptr || size < 0) return 0;
  std::vector<StateProperty> properties;
  if (!SaveState(properties)) return 0;
  StateProperty* const bank = BankOf(properties);
  if (bank == nullptr) return 0;
  const auto* const bytes = static_cast<const std::uint8_t*>(data);
  if (!program) {
    // The length is not compared with the old bank; whether the new one is accepted is up to the
    // plug-in's restore.
    bank->value.assign(bytes, bytes + size);
  } else {
    StateProperty* const current = ProgramOf(properties);
    if (current == nullptr) return 0;
    std::int32_t index;
    std::memcpy(&index, current->value.data(), sizeof index);
    if (index < 0 || index >= kBankPrograms) return 0;
    const std::size_t record = bank->value.size() / kBankPrograms;
    // The plain copy needs both an evenly divided bank and a chunk of exactly one record: 100
    // bytes for a bank of 1000. Every other combination goes to BankWithProgram, which may change
    // the bank's length.
    if (bank->value.size() % kBankPrograms == 0 && static_cast<std::size_t>(size) == record) {
      std::memcpy(bank->value.data() + record * static_cast<std::size_t>(index), bytes, record);
    } else {
      // A Velgate-Router program with value maps, or a bank that has them.
      std::vector<unsigned char> changed =
          BankWithProgram(bank->value.data(), bank->value.size(), index, bytes, static_cast<std::size_t>(size));
      if (changed.empty()) return 0;
      bank->value.assign(changed.begin(), changed.end());
    }
  }
  return RestoreState(properties) ? 1 : 0;
}

// Selects a program by writing its number into a saved state and restoring it, so the bank passes
// through unchanged. The result is 0 whether or not the switch worked; GetProgram shows the
// outcome.
VstIntPtr Lv2Effect::SetProgram(VstIntPtr index) {
  std::vector<StateProperty> properties;
  if (index < 0 || index >= kBankPrograms || !SaveState(properties)) return 0;
  StateProperty* const current = ProgramOf(properties);
  if (current == nullptr) return 0;
  const auto value = static_cast<std::int32_t>(index);
  std::memcpy(current->value.data(), &value, sizeof value);
  RestoreState(properties);
  return 0;
}

// Reads the number from a fresh save, so it follows changes made in the plug-in or its UI. With no
// state or no program property it returns 0, the same as for the first program.
VstIntPtr Lv2Effect::GetProgram() {
  std::vector<StateProperty> properties;
  if (!SaveState(properties)) return 0;
  const StateProperty* const current = ProgramOf(properties);
  if (current == nullptr) return 0;
  std::int32_t index;
  std::memcpy(&index, current->value.data(), sizeof index);
  return index;
}

VstIntPtr Lv2Effect::OpenUi(void* window) {
  // Only one UI exists at a time, so a second open replaces the first.
  CloseUi();
  if (window == nullptr) return 0;
  LilvUIs* const uis = lilv_plugin_get_uis(plugin_);
  Node x11(lilv_new_uri(world_, LV2_UI__X11UI));
  const LilvUI* chosen = nullptr;
  LILV_FOREACH(uis, i, uis) {
    // With several X11 UIs the last one listed is chosen.
    if (lilv_ui_is_a(lilv_uis_get(uis, i), x11)) chosen = lilv_uis_get(uis, i);
  }
  if (chosen == nullptr) {
    lilv_uis_free(uis);
    return 0;
  }
  char* const binary = lilv_file_uri_parse(Text(lilv_ui_get_binary_uri(chosen)).c_str(), nullptr);
  char* const bundle = lilv_file_uri_parse(Text(lilv_ui_get_bundle_uri(chosen)).c_str(), nullptr);
  // The path and the URI are copied into strings here, because chosen belongs to the list that is
  // freed just below.
  const std::string bundlePath = bundle != nullptr ? bundle : "";
  const std::string uiUri = Text(lilv_ui_get_uri(chosen));
  lilv_uis_free(uis);
  // RTLD_NOW makes missing symbols fail here and not in the middle of a UI call; RTLD_LOCAL keeps
  // the library's symbols away from other libraries.
  uiLibrary_ = binary != nullptr ? dlopen(binary, RTLD_NOW | RTLD_LOCAL) : nullptr;
  lilv_free(binary);
  lilv_free(bundle);
  if (uiLibrary_ == nullptr) {
    std::fprintf(stderr, "velgate-host: cannot open the UI binary: %s\n", dlerror());
    return 0;
  }
  using DescriptorFunction = const LV2UI_Descriptor* (*)(std::uint32_t);
  const auto descriptors = reinterpret_cast<DescriptorFunction>(dlsym(uiLibrary_, "lv2ui_descriptor"));
  // A library may hold several UIs, numbered from 0 until the function returns null. The one whose
  // URI matches the plug-in's data is used.
  for (std::uint32_t i = 0; descriptors != nullptr; ++i) {
    const LV2UI_Descriptor* const d = descriptors(i);
    if (d == nullptr) break;
    if (uiUri == d->URI) uiDescriptor_ = d;
  }
  if (uiDescriptor_ == nullptr) {
    // Unloads the library again; since ui_ is still null, no cleanup function is called.
    CloseUi();
    return 0;
  }
  uiResize_.handle = this;
  uiResize_.ui_resize = [](LV2UI_Feature_Handle h, int width, int height) {
    auto* const self = static_cast<Lv2Effect*>(h);
    // The fields run top, left, bottom, right, so a window 400 wide and 300 high has bottom 300
    // and right 400. The size is stored before the host is told, so effEditGetRect already gives
    // the new one from inside that callback.
    self->rect_ = ERect{0, 0, static_cast<VstInt16>(height), static_cast<VstInt16>(width)};
    self->CallHost(audioMasterSizeWindow, width, height);
    return 0;
  };
  const LV2_Feature parent = {LV2_UI__parent, window};
  // Gives the UI the plug-in's own instance handle, which is why the UI must be gone before the
  // instance is freed.
  const LV2_Feature access = {LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle(instance_)};
  const LV2_Feature idle = {LV2_UI__idleInterface, nullptr};
  const LV2_Feature resize = {LV2_UI__resize, &uiResize_};
  // A gesture on a control: the plug-in's begin and end edit.
  uiTouch_.handle = this;
  uiTouch_.touch = [](LV2UI_Feature_Handle h, std::uint32_t port, bool grabbed) {
    auto* const self = static_cast<Lv2Effect*>(h);
    for (std::size_t i = 0; i < self->controls_.size(); ++i) {
      // The UI speaks of port numbers and the host of parameter indexes, so the port is looked up.
      // Ports that are not control inputs report nothing.
      if (self->controls_[i].index == port) {
        self->CallHost(grabbed ? audioMasterBeginEdit : audioMasterEndEdit, static_cast<VstInt32>(i));
      }
    }
  };
  const LV2_Feature touch = {LV2_UI__touch, &uiTouch_};
  const LV2_Feature map = {LV2_URID__map, &urids_.map_};
  const LV2_Feature unmap = {LV2_URID__unmap, &urids_.unmap_};
  // VELGATE_HOST_LV2_UI_FEATURES=noparent, noaccess or noidle leaves a feature out, as some
  // hosts do (Qtractor calls the idle interface without passing its feature).
  const char* const omit = std::getenv("VELGATE_HOST_LV2_UI_FEATURES");
  const bool noParent = omit != nullptr && std::strstr(omit, "noparent") != nullptr;
  const bool noAccess = omit != nullptr && std::strstr(omit, "noaccess") != nullptr;
  const bool noIdle = omit != nullptr && std::strstr(omit, "noidle") != nullptr;
  // The feature structs are locals, valid only during instantiate. The resize and touch data they
  // point to are members, because the UI goes on calling them afterwards.
  std::vector<const LV2_Feature*> features = {&resize, &touch, &map, &unmap};
  if (!noIdle) features.push_back(&idle);
  if (!noParent) features.push_back(&parent);
  if (!noAccess) features.push_back(&access);
  features.push_back(nullptr);
  LV2UI_Widget widget = nullptr;
  // The controller handed back by the UI is this object, passed to instantiate below.
  const auto write = [](LV2UI_Controller c, std::uint32_t port, std::uint32_t size, std::uint32_t format,
                        const void* buffer) { static_cast<Lv2Effect*>(c)->UiWrite(port, size, format, buffer); };
  ui_ = uiDescriptor_->instantiate(uiDescriptor_, uri_.c_str(), bundlePath.c_str(), write, this, &widget,
                                   features.data());
  if (ui_ == nullptr) {
    CloseUi();
    return 0;
  }
  // Both the function and the interface are optional; without them effEditIdle has nothing to
  // call.
  uiIdle_ = uiDescriptor_->extension_data != nullptr
                ? static_cast<const LV2UI_Idle_Interface*>(uiDescriptor_->extension_data(LV2_UI__idleInterface))
                : nullptr;
  return 1;
}

// Releases whatever part of a UI exists and does nothing if there is none, so OpenUi can use it at
// any failure. Cleanup must run before dlclose, since its code and the descriptor live in the
// library, and the pointers are cleared so that no later idle call reaches unloaded code.
void Lv2Effect::CloseUi() {
  if (ui_ != nullptr && uiDescriptor_ != nullptr) uiDescriptor_->cleanup(ui_);
  ui_ = nullptr;
  uiIdle_ = nullptr;
  uiDescriptor_ = nullptr;
  if (uiLibrary_ != nullptr) dlclose(uiLibrary_);
  uiLibrary_ = nullptr;
}

// The UI's port writes: a control value is the host's parameter change, reported as the
// plug-in's automation; state:StateChanged is the plug-in's update-display notice.
void Lv2Effect::UiWrite(std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer) {
  if (buffer == nullptr) return;
  // In the LV2 UI interface format 0 means a single float for a control port. Any other size under
  // that format is ignored.
  if (format == 0 && size == sizeof(float)) {
    for (std::size_t i = 0; i < controls_.size(); ++i) {
      if (controls_[i].index != port) continue;
      float value;
      std::memcpy(&value, buffer, sizeof value);
      // The value is set before the host hears of it, so a host that reads the parameter or the
      // state from inside the callback sees the new one.
      SetParameter(static_cast<VstInt32>(i), value);
      CallHost(audioMasterAutomate, static_cast<VstInt32>(i), 0, nullptr, value);
    }
    return;
  }
  // The size is checked first, because the object's type is read from a header that a smaller
  // buffer would not contain.
  if (format == eventTransfer_ && size >= sizeof(LV2_Atom_Object)) {
    const auto* const object = static_cast<const LV2_Atom_Object*>(buffer);
    if (object->atom.type == atomObject_ && object->body.otype == stateChanged_) CallHost(audioMasterUpdateDisplay);
  }
}

}  // namespace

bool IsLv2Plugin(const std::string& path) {
  if (path.rfind("http://", 0) == 0 || path.rfind("https://", 0) == 0 || path.rfind("urn:", 0) == 0) return true;
  std::string folder = path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // Goes by the name alone and does not look at the disk. Trailing slashes are gone by now, so
  // "Router.lv2/" counts, while a bare ".lv2" with nothing before it does not.
  return folder.size() > 4 && folder.compare(folder.size() - 4, 4, ".lv2") == 0;
}

// The caller gets the record but not the object: it gives both up by sending effClose, not by
// deleting the record. On failure nothing is left to free and the result is null.
AEffect* CreateLv2Effect(const std::string& path, audioMasterCallback host, std::string& error, bool& refused) {
  auto* const effect = new Lv2Effect(host);
  if (!effect->Load(path, error, refused)) {
    delete effect;
    return nullptr;
  }
  return effect->Effect();
}

void PrintLv2Description(AEffect* effect, std::FILE* out) {
  if (effect == nullptr || effect->object == nullptr) return;
  // The effect must come from CreateLv2Effect, since the cast takes its object for an Lv2Effect
  // without a check.
  static_cast<Lv2Effect*>(effect->object)->Describe(out);
}

}  // namespace lv2host

#include "plugin/lv2/Lv2State.h"

#include <cstring>
#include <vector>

#include "plugin/VSTPlugin.h"
#include "plugin/lv2/Lv2Router.h"
#include "plugin/lv2/PackedBank.h"

namespace {

LV2_State_Status Save(LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle,
                      std::uint32_t /*flags*/, const LV2_Feature* const* /*features*/) {
  auto* const router = static_cast<Lv2Router*>(instance);
  VSTPlugin& plugin = router->Plugin();
  void* bank = nullptr;
  // A snapshot the plug-in keeps until the next save: the host copies it during store().
  const VstInt32 size = plugin.getChunk(&bank, false);
  if (bank == nullptr || size <= 0) return LV2_STATE_ERR_UNKNOWN;
  const std::vector<std::uint8_t> packed = PackBank(bank, static_cast<std::size_t>(size));
  if (packed.empty()) return LV2_STATE_ERR_UNKNOWN;
  const Lv2Urids& urids = router->Urids();
  const std::uint32_t keep = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
  LV2_State_Status status = store(handle, urids.statePackedBank, packed.data(), packed.size(), urids.atomChunk, keep);
  if (status != LV2_STATE_SUCCESS) return status;
  const std::int32_t program = plugin.getProgram();
  return store(handle, urids.stateProgram, &program, sizeof program, urids.atomInt, keep);
}

// Reads what the VST 2 build's setChunk reads: this size, the earlier ones, and newer
// versions' larger banks in part (with the newer-version message), packed as this build
// saves them or as they are, as earlier builds saved them. A state without a bank, or with
// a packed bank that does not unpack whole, leaves the plug-in as it is.
LV2_State_Status Restore(LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                         std::uint32_t /*flags*/, const LV2_Feature* const* /*features*/) {
  auto* const router = static_cast<Lv2Router*>(instance);
  VSTPlugin& plugin = router->Plugin();
  const Lv2Urids& urids = router->Urids();
  std::size_t size = 0;
  std::uint32_t type = 0;
  std::uint32_t flags = 0;
  std::vector<std::uint8_t> unpacked;
  const void* bank = retrieve(handle, urids.statePackedBank, &size, &type, &flags);
  if (bank != nullptr) {
    if (type != urids.atomChunk) return LV2_STATE_ERR_BAD_TYPE;
    if (!UnpackBank(bank, size, unpacked)) return LV2_STATE_ERR_UNKNOWN;
    bank = unpacked.data();
    size = unpacked.size();
  } else {
    bank = retrieve(handle, urids.stateBank, &size, &type, &flags);
    if (bank == nullptr) return LV2_STATE_ERR_NO_PROPERTY;
    if (type != urids.atomChunk) return LV2_STATE_ERR_BAD_TYPE;
  }
  if (size > 0x7fffffff || plugin.setChunk(const_cast<void*>(bank), static_cast<VstInt32>(size), false) != 1) {
    return LV2_STATE_ERR_UNKNOWN;
  }
  const void* const program = retrieve(handle, urids.stateProgram, &size, &type, &flags);
  if (program != nullptr && type == urids.atomInt && size == sizeof(std::int32_t)) {
    std::int32_t index;
    std::memcpy(&index, program, sizeof index);
    plugin.setProgram(index);  // ignores an index that names no program
  }
  router->Restored();
  return LV2_STATE_SUCCESS;
}

constexpr LV2_State_Interface kInterface = {&Save, &Restore};

}  // namespace

const LV2_State_Interface* Lv2StateInterface() { return &kInterface; }

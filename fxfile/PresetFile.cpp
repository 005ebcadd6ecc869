/*
 * Turns the bytes of a VST program or bank file into a PresetFile and back. Parsing takes six
 * common fields, picks the body reader by kind and returns either a full preset or only an error.
 * A single Reader carries the position through the nested readers, and the length is checked ahead
 * of each group of reads. Writing mirrors that order through a Writer and fills in the byte size
 * after each magic last, when the length is known. The file functions add disk access around these
 * two.
 */
#include "fxfile/PresetFile.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "fxfile/BinaryFile.h"

using namespace preset_format;

namespace {

// Big-endian cursor over the bytes. Only has and remaining look at the end; int32, name, skip and
// take go ahead unchecked, so callers must test the length first. It keeps a reference, so the
// vector must outlive it.
class Reader {
 public:
  Reader(const std::vector<std::uint8_t>& bytes, std::size_t offset) : bytes_(bytes), pos_(offset) {}
  // Subtracts rather than adding n to pos_, so a huge n cannot wrap around and pass.
  bool has(std::size_t n) const { return pos_ <= bytes_.size() && bytes_.size() - pos_ >= n; }
  std::size_t remaining() const { return pos_ <= bytes_.size() ? bytes_.size() - pos_ : 0; }
  std::size_t position() const { return pos_; }
  std::int32_t int32() {
    const std::uint32_t v = (static_cast<std::uint32_t>(bytes_[pos_]) << 24) |
                            (static_cast<std::uint32_t>(bytes_[pos_ + 1]) << 16) |
                            (static_cast<std::uint32_t>(bytes_[pos_ + 2]) << 8) | bytes_[pos_ + 3];
    pos_ += 4;
    return static_cast<std::int32_t>(v);
  }
  float float32() { return std::bit_cast<float>(int32()); }
  std::string name(std::size_t width) {
    const char* const start = reinterpret_cast<const char*>(bytes_.data() + pos_);
    pos_ += width;
    // Stops at the first zero byte; a field with none gives all width characters, and pos_ moves
    // the full width either way.
    return std::string(start, strnlen(start, width));
  }
  void skip(std::size_t n) { pos_ += n; }
  std::vector<std::uint8_t> take(std::size_t n) {
    std::vector<std::uint8_t> out(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_),
                                  bytes_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
    pos_ += n;
    return out;
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t pos_;
};

class Writer {
 public:
  void int32(std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  void float32(float value) { int32(std::bit_cast<std::int32_t>(value)); }
  void name(const std::string& text, std::size_t width) {
    // Keeps one byte for the terminating zero, so width must be at least 1: 30 characters in a
    // 28-byte field become 27 and one zero.
    const std::size_t n = std::min(text.size(), width - 1);
    bytes.insert(bytes.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
    bytes.insert(bytes.end(), width - n, 0);
  }
  void zeros(std::size_t n) { bytes.insert(bytes.end(), n, 0); }
  void raw(const std::vector<std::uint8_t>& data) { bytes.insert(bytes.end(), data.begin(), data.end()); }
  // The size field after the magic counts the bytes that follow it.
  void patchSize(std::size_t start) {
    // The 8 bytes left out are the magic and the size field itself: a program of 2 parameters
    // takes 56 + 8 = 64 bytes and stores 56.
    const auto size = static_cast<std::uint32_t>(bytes.size() - start - 8);
    for (int i = 0; i < 4; ++i) bytes[start + 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
  }
  std::vector<std::uint8_t> bytes;
};

PresetReadResult failure(std::string error) {
  PresetReadResult result;
  result.error = std::move(error);
  return result;
}

// declared is 64 bits wide so that a parameter count times 4 fits, as does a negative size read
// from the file.
std::string sizeMismatch(const char* what, std::int64_t declared, std::size_t present) {
  return std::string("the ") + what + " size (" + std::to_string(declared) +
         " bytes) does not match the file (" + std::to_string(present) + " bytes follow the header)";
}

// The chunk size field and the chunk, which must end the file exactly.
bool readChunk(Reader& in, PresetFile& out, std::string& error) {
  if (!in.has(4)) {
    error = "truncated: the chunk size is missing";
    return false;
  }
  const std::int32_t size = in.int32();
  // The sign is tested first, since -1 cast to size_t would become a huge length.
  if (size < 0 || static_cast<std::size_t>(size) != in.remaining()) {
    error = sizeMismatch("chunk", size, in.remaining());
    return false;
  }
  out.chunk = in.take(static_cast<std::size_t>(size));
  return true;
}

// One 'FxCk' program record from its 'CcnK' magic on.
bool readParamsProgram(Reader& in, std::int32_t bankId, PresetProgram& out, std::string& error) {
  // One test covers all the fixed fields: seven 4-byte integers and the 28-byte name make 56.
  if (!in.has(kProgramHeaderSize)) {
    error = "truncated: a program of the bank is incomplete";
    return false;
  }
  const std::int32_t magic = in.int32();
  in.int32();  // byte size, not trusted: several hosts write it wrongly
  const std::int32_t kind = in.int32();
  if (magic != kChunkMagic || kind != kProgramParams) {
    error = "a program of the bank is not an 'FxCk' program";
    return false;
  }
  in.int32();  // format version
  if (in.int32() != bankId) {
    error = "a program of the bank belongs to another plug-in";
    return false;
  }
  in.int32();  // plug-in version
  const std::int32_t count = in.int32();
  out.name = in.name(kProgramNameSize);
  // The remaining bytes may hold later programs too, so this only bounds the count. The next
  // record starts right after these parameters, as the stored size is not used.
  if (count < 0 || static_cast<std::size_t>(count) > in.remaining() / 4) {
    error = "truncated: a program of the bank has fewer parameters than it declares";
    return false;
  }
  for (std::int32_t i = 0; i < count; ++i) out.params.push_back(in.float32());
  return true;
}

// parsePreset has already checked that the count and the name are present. For a chunk the count
// is kept as stored and not compared with anything.
bool readProgramBody(Reader& in, PresetFile& out, std::string& error) {
  out.count = in.int32();
  out.programName = in.name(kProgramNameSize);
  if (out.type == PresetType::ProgramChunk) return readChunk(in, out, error);
  // Compared by division: count * 4 would wrap around in a 32-bit size_t.
  if (out.count < 0 || in.remaining() % 4 != 0 || static_cast<std::size_t>(out.count) != in.remaining() / 4) {
    error = sizeMismatch("parameter list", static_cast<std::int64_t>(out.count) * 4, in.remaining());
    return false;
  }
  for (std::int32_t i = 0; i < out.count; ++i) out.params.push_back(in.float32());
  return true;
}

bool readBankBody(Reader& in, PresetFile& out, std::string& error) {
  out.count = in.int32();
  if (out.formatVersion >= 2) {
    // The current program takes the first 4 of the 128 reserved bytes, so both branches move on by
    // 128 and end at offset 156.
    out.currentProgram = in.int32();
    in.skip(kBankReservedSize - 4);
  } else {
    in.skip(kBankReservedSize);
  }
  if (out.type == PresetType::BankChunk) return readChunk(in, out, error);
  if (out.count < 0) {
    error = "the bank declares a negative number of programs";
    return false;
  }
  // A huge count costs little: nothing is reserved ahead, and the loop ends at the first record
  // that lacks its 56 header bytes.
  for (std::int32_t i = 0; i < out.count; ++i) {
    PresetProgram program;
    if (!readParamsProgram(in, out.fxId, program, error)) return false;
    out.programs.push_back(std::move(program));
  }
  if (in.remaining() != 0) {
    error = "the file has " + std::to_string(in.remaining()) + " bytes after the last program";
    return false;
  }
  return true;
}

// When known comes back false the returned type is only a filler, so callers must test the flag
// before using it.
PresetType typeOf(std::int32_t kind, bool& known) {
  known = true;
  if (kind == kProgramParams) return PresetType::ProgramParams;
  if (kind == kProgramChunk) return PresetType::ProgramChunk;
  if (kind == kBankPrograms) return PresetType::BankPrograms;
  if (kind == kBankChunk) return PresetType::BankChunk;
  known = false;
  return PresetType::ProgramChunk;
}

std::int32_t kindOf(PresetType type) {
  switch (type) {
    case PresetType::ProgramParams: return kProgramParams;
    case PresetType::ProgramChunk: return kProgramChunk;
    case PresetType::BankPrograms: return kBankPrograms;
    case PresetType::BankChunk: return kBankChunk;
  }
  return kProgramChunk;
}

// Each nested record has its own magic and size, so start marks where patchSize must write. The
// record's format version is 1 whatever the bank's is, and its ids come from the bank, since
// readParamsProgram rejects a differing fxId.
void writeParamsProgram(Writer& out, const PresetFile& bank, const PresetProgram& program) {
  const std::size_t start = out.bytes.size();
  out.int32(kChunkMagic);
  out.int32(0);
  out.int32(kProgramParams);
  out.int32(1);
  out.int32(bank.fxId);
  out.int32(bank.fxVersion);
  out.int32(static_cast<std::int32_t>(program.params.size()));
  out.name(program.name, kProgramNameSize);
  for (const float value : program.params) out.float32(value);
  out.patchSize(start);
}

}  // namespace

std::string fourCCText(std::int32_t id) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<unsigned char>(static_cast<std::uint32_t>(id) >> shift);
    text.push_back(c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '.');
  }
  return text;
}

PresetReadResult parsePreset(const std::vector<std::uint8_t>& bytes) {
  Reader in(bytes, 0);
  // 28 bytes are the six common fields and the count that follows them in every kind.
  if (!in.has(28)) return failure("truncated: " + std::to_string(bytes.size()) + " bytes are no preset header");
  PresetReadResult result;
  PresetFile& out = result.preset;
  if (in.int32() != kChunkMagic) return failure("not a VST preset file (no 'CcnK' magic)");
  in.int32();  // byte size, not trusted: several hosts write it wrongly
  const std::int32_t kind = in.int32();
  bool known = false;
  out.type = typeOf(kind, known);
  if (!known) return failure("unknown preset kind '" + fourCCText(kind) + "'");
  out.formatVersion = in.int32();
  out.fxId = in.int32();
  out.fxVersion = in.int32();
  const std::size_t header = out.isBank() ? kBankHeaderSize : kProgramHeaderSize;
  // The position is 24 here, so a program needs 32 more bytes (count and name) and a bank 132
  // (count and reserved area).
  if (!in.has(header - in.position())) {
    return failure(std::string("truncated: the ") + (out.isBank() ? "bank" : "program") + " header is incomplete");
  }
  const bool ok = out.isBank() ? readBankBody(in, out, result.error) : readProgramBody(in, out, result.error);
  // A fresh result is returned so that no half-read preset goes out with the error.
  if (!ok) return failure(result.error);
  result.ok = true;
  return result;
}

std::vector<std::uint8_t> serializePreset(const PresetFile& preset) {
  Writer out;
  out.int32(kChunkMagic);
  out.int32(0);
  out.int32(kindOf(preset.type));
  out.int32(preset.formatVersion);
  out.int32(preset.fxId);
  out.int32(preset.fxVersion);
  if (preset.isBank()) {
    const bool paramsBank = preset.type == PresetType::BankPrograms;
    // For parameter kinds the count comes from the vector itself and preset.count is ignored; a
    // chunk is opaque, so preset.count is written as given.
    out.int32(paramsBank ? static_cast<std::int32_t>(preset.programs.size()) : preset.count);
    if (preset.formatVersion >= 2) {
      out.int32(preset.currentProgram);
      out.zeros(kBankReservedSize - 4);
    } else {
      out.zeros(kBankReservedSize);
    }
    if (paramsBank) {
      for (const PresetProgram& program : preset.programs) writeParamsProgram(out, preset, program);
    }
  } else {
    const bool paramsProgram = preset.type == PresetType::ProgramParams;
    out.int32(paramsProgram ? static_cast<std::int32_t>(preset.params.size()) : preset.count);
    out.name(preset.programName, kProgramNameSize);
    if (paramsProgram) {
      for (const float value : preset.params) out.float32(value);
    }
  }
  if (preset.isChunk()) {
    out.int32(static_cast<std::int32_t>(preset.chunk.size()));
    out.raw(preset.chunk);
  }
  out.patchSize(0);
  return out.bytes;
}

PresetReadResult readPresetFile(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!readBinaryFile(path, bytes, error)) return failure(error);
  PresetReadResult result = parsePreset(bytes);
  // Only parse errors need the path here; readBinaryFile's messages already name it.
  if (!result.ok) result.error = path + ": " + result.error;
  return result;
}

bool writePresetFile(const std::string& path, const PresetFile& preset, std::string& error) {
  return writeBinaryFile(path, serializePreset(preset), error);
}

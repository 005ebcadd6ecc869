/*
 * Holds a text, a block of bytes, an int or a float, with format telling which is current. Text
 * and custom bytes are copied into buffers the object owns. Each kind has its own field, so
 * setting one leaves the others stored: the number getters check format first, while the text and
 * custom getters return whatever buffer is there.
 */
#include "toolkit/gui/SData.h"

#include <cstring>
#include <utility>

namespace quil::gui {

static char* CopyBytes(const char* source, unsigned int count) {
  char* const copy = new char[count];
  if (count > 0) std::memcpy(copy, source, count);
  return copy;
}

SData::SData(int dataFormat, const void* source, int dataSize)
    : format(dataFormat), text(nullptr), custom(nullptr), valueI(0), valueF(0.0f),
      size(dataSize > 0 ? static_cast<unsigned int>(dataSize) : 0u), customBytes_(0) {
  switch (dataFormat) {
    case kText:
      // The caller's byte count gives way to the measured one: "abc" gets size 4, terminator
      // included, and null or empty text gets kEmpty.
      SetTextData(static_cast<const char*>(source));
      return;
    case kInteger:
      if (source != nullptr) std::memcpy(&valueI, source, sizeof valueI);
      return;
    case kFloat:
      if (source != nullptr) std::memcpy(&valueF, source, sizeof valueF);
      return;
    case kCustom:
      // A negative byte count is refused rather than read as a huge unsigned one.
      if (dataSize < 0) {
        MakeEmpty();
        return;
      }
      SetCustomData(static_cast<const char*>(source));
      return;
    default:
      size = 0;
      return;
  }
}

SData::SData(const SData& other)
    : format(other.format), text(nullptr), custom(nullptr), valueI(other.valueI), valueF(other.valueF),
      size(other.size), customBytes_(other.customBytes_) {
  if (other.text != nullptr) text = CopyBytes(other.text, static_cast<unsigned int>(std::strlen(other.text)) + 1);
  // customBytes_ is the length the buffer was made with; SetSize may have changed size since, and
  // copying by size could then read past the end.
  if (other.custom != nullptr) custom = CopyBytes(other.custom, other.customBytes_);
}

SData& SData::operator=(const SData& other) {
  if (this == &other) return *this;
  // Copying comes before any change, so a failed allocation leaves this object as it was; the old
  // buffers are freed with copy.
  SData copy(other);
  std::swap(format, copy.format);
  std::swap(text, copy.text);
  std::swap(custom, copy.custom);
  std::swap(valueI, copy.valueI);
  std::swap(valueF, copy.valueF);
  std::swap(size, copy.size);
  std::swap(customBytes_, copy.customBytes_);
  return *this;
}

SData::~SData() {
  delete[] text;
  delete[] custom;
}

unsigned int SData::GetSize() const { return size; }
void SData::SetSize(unsigned int dataSize) { size = dataSize; }
void SData::SetFormat(int dataFormat) { format = dataFormat; }
int SData::GetFormat() const { return format; }

const char* SData::GetTextData() const { return text; }
const char* SData::GetCustomData() const { return custom; }

// Changes only the format and size; the buffers stay until a setter or the destructor frees them.
void SData::MakeEmpty() {
  format = kEmpty;
  size = 0;
}

// Both setters copy before freeing, so a source inside the old value stays readable.
void SData::SetTextData(const char* source) {
  const bool empty = source == nullptr || source[0] == 0;
  const unsigned int bytes = empty ? 0u : static_cast<unsigned int>(std::strlen(source)) + 1;
  char* const copy = empty ? nullptr : CopyBytes(source, bytes);
  delete[] text;
  text = copy;
  if (empty) {
    MakeEmpty();
    return;
  }
  size = bytes;
  format = kText;
}

// Reads size bytes from source, so size must be right beforehand, through the constructor or
// SetSize. A non-null source with size 0 still counts as custom data, not as empty.
void SData::SetCustomData(const char* source) {
  const bool empty = source == nullptr;
  char* const copy = empty ? nullptr : CopyBytes(source, size);
  delete[] custom;
  custom = copy;
  customBytes_ = empty ? 0u : size;
  if (empty) {
    MakeEmpty();
    return;
  }
  format = kCustom;
}

void SData::SetValueI(int value) {
  valueI = value;
  format = kInteger;
}

const int* SData::GetValueI() const { return format == kInteger ? &valueI : nullptr; }

void SData::SetValueF(float value) {
  valueF = value;
  format = kFloat;
}

const float* SData::GetValueF() const { return format == kFloat ? &valueF : nullptr; }

}  // namespace quil::gui

#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

namespace quil::data {

// A growable, always zero-terminated byte string. Capacity grows in whole steps of N
// bytes (never by doubling), so short texts stay in 32 or 64 bytes.
//
// The fields are public and in this order on purpose: callers read and write them
// directly, as a record.
template <unsigned N, typename C>
class datastring {
  static_assert(std::is_same_v<C, char>, "datastring holds bytes");
  static_assert(N > 0, "the allocation step must not be zero");

 public:
  C* buffer;              // the text, never null, always terminated
  unsigned int capacity;  // bytes allocated for buffer
  unsigned int length;    // characters plus one for the terminator; 1 means empty
  unsigned int step;      // allocation granule (N)

  datastring() : buffer(nullptr), capacity(N), length(1), step(N) {
    buffer = NewZeroed(capacity);
  }

  // Formats as vsnprintf with a limit of size - 1 bytes, so at most size - 2 characters.
  datastring(unsigned int size, const char* format, ...) __attribute__((format(printf, 3, 4)))
      : buffer(nullptr), capacity(RoundUp(size)), length(1), step(N) {
    buffer = NewZeroed(capacity);
    if (size > capacity) size = capacity;
    if (size < 2 || format == nullptr) return;
    va_list args;
    va_start(args, format);
    length = FormatInto(buffer, size, format, args) + 1;
    va_end(args);
  }

  datastring(const datastring& other) : buffer(nullptr), capacity(0), length(1), step(N) {
    capacity = RoundUp(other.length);
    buffer = NewZeroed(capacity);
    std::memcpy(buffer, other.buffer, other.length);
    length = other.length;
  }

  datastring& operator=(const datastring& other) {
    if (this == &other) return *this;
    buffer[0] = 0;
    length = 1;
    return AppendBytes(other.buffer, other.length - 1);
  }

  ~datastring() { delete[] buffer; }

  // Replaces the text. A pointer into this string's own buffer is copied first.
  datastring& operator=(const char* text) {
    if (text != nullptr && Owns(text)) {
      const datastring copy = FromOwnText(text);
      return *this = copy;
    }
    buffer[0] = 0;
    length = 1;
    return Append(text);
  }

  datastring& Append(const char* text) {
    if (text == nullptr) return *this;
    return AppendBytes(text, static_cast<unsigned int>(std::strlen(text)));
  }

  datastring& Append(char c) {
    if (c == 0) return *this;
    return AppendBytes(&c, 1);
  }

  // Formats into a temporary buffer of size bytes (at most size - 2 characters) and appends.
  datastring& Append(unsigned int size, const char* format, ...) __attribute__((format(printf, 3, 4))) {
    if (size < 2 || format == nullptr) return *this;
    C* const scratch = new C[size];
    va_list args;
    va_start(args, format);
    const unsigned int written = FormatInto(scratch, size, format, args);
    va_end(args);
    AppendBytes(scratch, written);
    delete[] scratch;
    return *this;
  }

  // Empties the text; with shrink, also gives back a buffer larger than one step.
  datastring& Clear(bool shrink) {
    if (shrink && capacity > step) {
      delete[] buffer;
      capacity = step;
      buffer = NewZeroed(capacity);
    }
    buffer[0] = 0;
    length = 1;
    return *this;
  }

  // Replaces the buffer by an empty, zero-filled one of at least size bytes.
  datastring& Initialize(unsigned int size) {
    const unsigned int wanted = RoundUp(size);
    delete[] buffer;
    capacity = wanted;
    buffer = NewZeroed(capacity);
    length = 1;
    return *this;
  }

  // Splits a copy of the text at any of the delimiter characters, skipping empty pieces,
  // and appends the pieces to tokens. Returns the number appended.
  int Tokenize(std::vector<datastring<32, char>>& tokens, const char* delimiters) const {
    const char* const set = delimiters != nullptr ? delimiters : "";
    int count = 0;
    const char* p = buffer;
    while (*p != 0) {
      p += std::strspn(p, set);
      const std::size_t piece = std::strcspn(p, set);
      if (piece == 0) break;
      datastring<32, char> token;
      token.AppendBytes(p, static_cast<unsigned int>(piece));
      tokens.push_back(token);
      ++count;
      p += piece;
    }
    return count;
  }

  const char* Text() const { return buffer; }
  unsigned int Size() const { return length - 1; }

  // Appends count bytes (no terminator among them). Grows by whole steps when needed;
  // the source may lie inside this string's own buffer. Kept out of line: inlined into
  // callers with constant texts, GCC loses the capacity check and warns of overflows
  // that cannot happen.
  __attribute__((noinline)) datastring& AppendBytes(const C* bytes, unsigned int count) {
    if (count == 0) return *this;
    const std::uint64_t needed = std::uint64_t{length} + count;
    if (needed > MaxCapacity()) return *this;  // would not fit in 32 bits: refuse
    const unsigned int newLength = static_cast<unsigned int>(needed);
    if (newLength <= capacity) {
      std::memmove(buffer + length - 1, bytes, count);
      buffer[newLength - 1] = 0;
      length = newLength;
      return *this;
    }
    const unsigned int newCapacity = RoundUp(newLength);
    C* const grown = NewZeroed(newCapacity);
    std::memcpy(grown, buffer, length - 1);
    std::memcpy(grown + length - 1, bytes, count);
    grown[newLength - 1] = 0;
    delete[] buffer;  // only now: bytes may have pointed into it
    buffer = grown;
    capacity = newCapacity;
    length = newLength;
    return *this;
  }

 private:
  static constexpr std::uint64_t MaxCapacity() { return 0xFFFFFFFFull / N * N; }

  // The smallest whole number of steps that holds bytes (at least one step).
  static unsigned int RoundUp(unsigned int bytes) {
    if (bytes <= N) return N;
    const std::uint64_t steps = (std::uint64_t{bytes} + N - 1) / N;
    const std::uint64_t rounded = steps * N;
    return static_cast<unsigned int>(rounded > MaxCapacity() ? MaxCapacity() : rounded);
  }

  static C* NewZeroed(unsigned int bytes) { return new C[bytes](); }

  // vsnprintf with a limit of size - 1 bytes; returns the characters actually written.
  static unsigned int FormatInto(C* target, unsigned int size, const char* format, va_list args) {
    const int wanted = std::vsnprintf(target, size - 1, format, args);
    target[size - 1] = 0;
    if (wanted < 0) {
      target[0] = 0;
      return 0;
    }
    const unsigned int limit = size - 2;
    return static_cast<unsigned int>(wanted) < limit ? static_cast<unsigned int>(wanted) : limit;
  }

  bool Owns(const char* p) const {
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer);
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    return at >= begin && at < begin + capacity;
  }

  datastring FromOwnText(const char* text) const {
    datastring copy;
    copy.AppendBytes(text, static_cast<unsigned int>(std::strlen(text)));
    return copy;
  }
};

}  // namespace quil::data

#pragma once

namespace quil::gui {

// A tagged value for the clipboard utilities: empty, text, integer, float or custom bytes.
class SData {
 public:
  static constexpr int kEmpty = 0;
  static constexpr int kText = 1;
  static constexpr int kInteger = 16;
  static constexpr int kFloat = 32;
  static constexpr int kCustom = 128;

  int format;
  char* text;    // owned, or null
  char* custom;  // owned, or null
  int valueI;
  float valueF;
  unsigned int size;  // bytes of text (with terminator) or custom data

  // For kText, source is a C string; for kInteger an int; for kFloat a float; for kCustom
  // size bytes. Text that is missing or empty, custom bytes without a source or with a
  // negative size, and any unknown format leave the size 0 (and the first two the format
  // empty); a missing number leaves the value 0.
  SData(int dataFormat, const void* source, int dataSize);
  SData(const SData& other);
  SData& operator=(const SData& other);
  virtual ~SData();

  virtual unsigned int GetSize() const;
  virtual void SetSize(unsigned int dataSize);
  virtual void SetFormat(int dataFormat);
  virtual int GetFormat() const;

  const char* GetTextData() const;
  const char* GetCustomData() const;
  // Copies a non-empty text (format becomes text), else empties the value.
  void SetTextData(const char* source);
  // Copies size bytes (format becomes custom, also for 0 bytes); a null source empties it.
  void SetCustomData(const char* source);
  void SetValueI(int value);
  const int* GetValueI() const;  // null unless the format is integer
  void SetValueF(float value);
  const float* GetValueF() const;  // null unless the format is float

 private:
  void MakeEmpty();

  // Bytes allocated for custom. size is a plain field that SetSize may change later, so
  // copies go by this count and never read past the array.
  unsigned int customBytes_;
};

}  // namespace quil::gui

/*
 * Turns the --action texts into EditorStep records without carrying any of them out. A text is
 * split at white space, its first word picks the kind of step, and small helpers check the
 * remaining words and store them in the step. They return false on a bad word or number, and the
 * step may then be half filled. The first text that fails ends the parse, so a caller gets either
 * the whole script or an error with no steps.
 */
#include "host/EditorScript.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

// strtol reads an empty text as 0 with nothing left over, so that case is turned away first. errno
// is cleared because strtol sets it on overflow but does not reset it. Both limits are allowed
// values, and out changes only on success.
bool toInt(const std::string& text, long low, long high, int& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || value < low || value > high) return false;
  out = static_cast<int>(value);
  return true;
}

// Leaves button as it was when the word names no button; a click without one thereby keeps the
// default of 1.
bool toButton(const std::string& text, int& button) {
  if (text == "left") button = 1;
  else if (text == "middle") button = 2;
  else if (text == "right") button = 3;
  else return false;
  return true;
}

bool isModifier(const std::string& text) { return text == "shift" || text == "control" || text == "alt"; }

bool parseParam(const std::string& text, EditorStep& step) {
  const std::size_t eq = text.find('=');
  if (eq == std::string::npos || !toInt(text.substr(0, eq), 0, 1 << 20, step.index)) return false;
  const std::string number = text.substr(eq + 1);
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(number.c_str(), &end);
  // isfinite is needed for "nan": strtod accepts it, and both range tests would let it through,
  // since comparisons with it are false.
  if (number.empty() || errno != 0 || *end != '\0' || !std::isfinite(value) || value < 0.0 || value > 1.0) return false;
  step.value = static_cast<float>(value);
  return true;
}

// Reads "X Y" from words[1], words[2].
bool parsePoint(const std::vector<std::string>& words, EditorStep& step) {
  return words.size() >= 3 && toInt(words[1], 0, 32767, step.x) && toInt(words[2], 0, 32767, step.y);
}

bool parseStep(const std::string& text, EditorStep& step) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  if (words.empty()) return false;
  step.text = text;
  const std::string& verb = words[0];
  using Kind = EditorStep::Kind;
  if (verb == "wait") {
    step.kind = Kind::Wait;
    return words.size() == 2 && toInt(words[1], 0, 600000, step.milliseconds);
  }
  if (verb == "click" || verb == "press") {
    step.kind = verb == "click" ? Kind::Click : Kind::Press;
    if (!parsePoint(words, step)) return false;
    for (std::size_t i = 3; i < words.size(); ++i) {
      // A button name counts only as the fourth word: "click 10 20 right shift" gives button 3
      // with shift, while "click 10 20 shift right" fails at "right". A press takes no modifiers.
      if (i == 3 && toButton(words[i], step.button)) continue;
      if (verb != "click" || !isModifier(words[i])) return false;
      step.modifiers.push_back(words[i]);
    }
    return true;
  }
  if (verb == "move") {
    step.kind = Kind::Move;
    return words.size() == 3 && parsePoint(words, step);
  }
  if (verb == "release") {
    step.kind = Kind::Release;
    return words.size() == 1 || (words.size() == 2 && toButton(words[1], step.button));
  }
  if (verb == "param") {
    step.kind = Kind::Param;
    return words.size() == 2 && parseParam(words[1], step);
  }
  if (verb == "program") {
    step.kind = Kind::Program;
    return words.size() == 2 && toInt(words[1], 0, 1 << 20, step.index);
  }
  if (verb == "pixel") {
    step.kind = Kind::Pixel;
    if (words.size() != 3 && words.size() != 6) return false;
    // The three colour parts come as a set or not at all; without them expected keeps its -1
    // entries.
    if (words.size() == 6) {
      for (int i = 0; i < 3; ++i) {
        if (!toInt(words[3 + static_cast<std::size_t>(i)], 0, 255, step.expected[i])) return false;
      }
    }
    return parsePoint(words, step);
  }
  if (verb == "screenshot") {
    step.kind = Kind::Screenshot;
    if (words.size() != 2) return false;
    step.path = words[1];
    return true;
  }
  if (verb == "drag") {
    step.kind = Kind::Drag;
    // "drag 10 20 110 20 5 40" goes from (10, 20) to (110, 20) with count 5 and 40 milliseconds. A
    // count of 0 is refused.
    return words.size() == 7 && parsePoint(words, step) && toInt(words[3], 0, 32767, step.x2) &&
           toInt(words[4], 0, 32767, step.y2) && toInt(words[5], 1, 10000, step.count) &&
           toInt(words[6], 0, 10000, step.milliseconds);
  }
  if (verb == "idle") {
    step.kind = Kind::Idle;
    step.on = words.size() == 2 && words[1] == "on";
    return words.size() == 2 && (words[1] == "on" || words[1] == "off");
  }
  if (verb == "cursor") {
    step.kind = Kind::Cursor;
    return words.size() == 1;
  }
  if (verb == "cc") {
    // cc CONTROLLER VALUE [CHANNEL]: one block with that Control Change, from the audio side.
    step.kind = Kind::Controller;
    // The controller's value, 0 to 127, is kept in y, not in value.
    return (words.size() == 3 || words.size() == 4) && toInt(words[1], 0, 127, step.index) &&
           toInt(words[2], 0, 127, step.y) && (words.size() == 3 || toInt(words[3], 1, 16, step.channel));
  }
  if (verb == "key") {
    step.kind = Kind::Key;
    if (words.size() != 2) return false;
    step.path = words[1];
    return true;
  }
  if (verb == "close" || verb == "open") {
    step.kind = verb == "close" ? Kind::Close : Kind::Open;
    return words.size() == 1;
  }
  return false;
}

}  // namespace

EditorScript parseEditorScript(const std::vector<std::string>& actions) {
  EditorScript script;
  for (const std::string& action : actions) {
    EditorStep step;
    if (!parseStep(action, step)) {
      script.error = "--action: not a step: \"" + action + "\"";
      // Steps parsed before the bad one are dropped, so that half a script cannot be run by
      // mistake.
      script.steps.clear();
      return script;
    }
    script.steps.push_back(step);
  }
  return script;
}

// The steps of an editor script (--action): what a user does with the editor open, as
// pointer and key input through XTest, and what the host itself does meanwhile.
#pragma once

#include <string>
#include <vector>

struct EditorStep {
  enum class Kind {
    Wait, Click, Press, Move, Release, Param, Program, Pixel, Screenshot, Close, Open, Drag, Idle, Cursor,
    Controller, Key
  };
  Kind kind = Kind::Wait;
  int x = 0;
  int y = 0;
  int button = 1;                       // X button: 1 left, 2 middle, 3 right
  std::vector<std::string> modifiers;   // "shift", "control", "alt": held around a click
  int milliseconds = 0;                 // wait; drag: between motions
  int x2 = 0;                           // drag: where it ends
  int y2 = 0;
  int count = 0;                        // drag: motions
  bool on = true;                       // idle
  int index = 0;                        // param, program; cc: the controller
  int channel = 1;                      // cc: 1 to 16
  float value = 0.0f;                   // param
  int expected[3] = {-1, -1, -1};       // pixel: the colour to wait for, when given
  std::string path;                     // screenshot; key: the key's X name (Escape)
  std::string text;                     // the step as written
};

struct EditorScript {
  std::vector<EditorStep> steps;
  std::string error;  // empty when every step was understood
};

// Parses every step; the first one not understood names itself in the error.
EditorScript parseEditorScript(const std::vector<std::string>& actions);

// The process-wide drawing resources: the built-in colour table and the shared pens,
// brushes and fonts.
#pragma once

class SStaticData {
 public:
  // Allocates the built-in colours on the current display.
  void AddColours() {}
  // Deletes every font, brush and pen held, in this order; called at unload.
  void Release() {}
};

extern SStaticData statdata;

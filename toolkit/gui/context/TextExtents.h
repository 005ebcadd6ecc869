// The results of the last text measurement of this thread, shared by the drawing's
// measuring and rotated-text operations. Per thread, so drawing from two threads (the
// idle thread paints into bitmaps) never races on them.
#pragma once

#include <X11/Xlib.h>

namespace quil::gui::context {

inline thread_local int direction = 0;
inline thread_local int ascent = 0;
inline thread_local int descent2 = 0;
inline thread_local XCharStruct overall = {};

}  // namespace quil::gui::context

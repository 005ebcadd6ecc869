/*
 * Counts what the other clients of an X server hold, as the XRes extension reports it, and the
 * direct children of a window.
 */
#include "tests/support/ServerResources.h"

#include <X11/extensions/XRes.h>

namespace velgate::testing {

ServerCount CountOtherClients(Display* d) {
  ServerCount count;
  XResClient* clients = nullptr;
  int n = 0;
  if (XResQueryClients(d, &n, &clients) == 0) return count;
  // An id is its client's base plus bits within the mask, so clearing those bits of a fresh id
  // leaves our own base: 0x2400007 with mask 0x1fffff gives 0x2400000.
  const XID ownBase = XAllocID(d) & ~clients[0].resource_mask;
  const Atom window = XInternAtom(d, "WINDOW", False);
  const Atom pixmap = XInternAtom(d, "PIXMAP", False);
  const Atom gc = XInternAtom(d, "GC", False);
  for (int i = 0; i < n; ++i) {
    if (clients[i].resource_base == ownBase || clients[i].resource_base == 0) continue;
    ++count.clients;
    XResType* types = nullptr;
    int t = 0;
    // A client may have gone since the list was read; it stays in the client count but adds no
    // resources.
    if (XResQueryClientResources(d, clients[i].resource_base, &t, &types) == 0) continue;
    for (int k = 0; k < t; ++k) {
      const int c = static_cast<int>(types[k].count);
      if (types[k].resource_type == window) count.windows += c;
      if (types[k].resource_type == pixmap) count.pixmaps += c;
      if (types[k].resource_type == gc) count.gcs += c;
    }
    XFree(types);
  }
  XFree(clients);
  return count;
}

void PrintTo(const ServerCount& c, std::ostream* out) {
  *out << c.clients << " clients, " << c.windows << " windows, " << c.pixmaps << " pixmaps, " << c.gcs << " GCs";
}

int ChildCount(Display* d, Window w) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &count) == 0) return -1;
  // A window without children yields a null list and the result 0, distinct from -1 for a failed
  // query.
  if (children != nullptr) XFree(children);
  return static_cast<int>(count);
}

}  // namespace velgate::testing

/*
 * Watches and drives another program's windows over its own X connection. FindWindow and WaitGone
 * poll the server every 50 ms, with X errors ignored meanwhile, and SendKey posts a press and a
 * release to a window found that way. A failed connection leaves display_ null, which these three
 * calls check before they use it.
 */
#include "tests/setup/x_client.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <thread>

namespace {
Display* dpy(void* d) { return static_cast<Display*>(d); }
// Xlib's default handler ends the program on a protocol error, so this one replaces it during the
// polling.
int ignore_errors(Display*, XErrorEvent*) { return 0; }
}  // namespace

XClient::XClient(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}

XClient::~XClient() {
  if (display_) XCloseDisplay(dpy(display_));
}

std::string XClient::Title(unsigned long w) {
  Display* d = dpy(display_);
  Atom name = XInternAtom(d, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string title;
  // The length of 256 counts 32-bit units, so at most 1024 bytes of title are read. A window
  // without the property yields an empty title.
  if (XGetWindowProperty(d, w, name, 0, 256, False, utf8, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return title;
}

unsigned long XClient::FindWindow(const std::string& title, int seconds) {
  if (!display_) return 0;
  Display* d = dpy(display_);
  // Windows can go between listing and asking: their errors mean "not it".
  auto old = XSetErrorHandler(ignore_errors);
  unsigned long found = 0;
  // Twenty tries of 50 ms make up a second; with 0 seconds the server is not asked at all.
  for (int i = 0; i < seconds * 20 && !found; ++i) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
      for (unsigned k = 0; k < count && !found; ++k) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[k], &a) && a.map_state == IsViewable &&
            Title(children[k]) == title)
          found = children[k];
      }
      if (children) XFree(children);
    }
    if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Errors arrive late, so the sync brings in those still under way before the old handler
  // returns.
  XSync(d, False);
  XSetErrorHandler(old);
  return found;
}

bool XClient::WaitGone(unsigned long w, int seconds) {
  if (!display_) return false;
  Display* d = dpy(display_);
  auto old = XSetErrorHandler(ignore_errors);
  bool gone = false;
  for (int i = 0; i < seconds * 20 && !gone; ++i) {
    XWindowAttributes a;
    // A failed query means the window was destroyed, which counts as gone just like being
    // unmapped.
    gone = !XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  XSync(d, False);
  XSetErrorHandler(old);
  return gone;
}

void XClient::SendKey(unsigned long w, const char* key) {
  if (!display_) return;
  Display* d = dpy(display_);
  XKeyEvent e = {};
  e.display = d;
  e.window = w;
  e.root = DefaultRootWindow(d);
  e.subwindow = None;
  e.time = CurrentTime;
  e.same_screen = True;
  // Key events carry key codes, so the symbol is mapped through this server's keyboard layout.
  e.keycode = XKeysymToKeycode(d, XStringToKeysym(key));
  e.type = KeyPress;
  XSendEvent(d, w, True, KeyPressMask, reinterpret_cast<XEvent*>(&e));
  e.type = KeyRelease;
  XSendEvent(d, w, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&e));
  // No reply is awaited here, so without the flush the events could stay in Xlib's buffer.
  XFlush(d);
}

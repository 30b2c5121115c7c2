// A plain X client for the program tests: finds a program's window by its
// title and sends it keys. Kept apart so that Xlib's macros never meet the
// test framework's names.
#pragma once
#include <string>

class XClient {
 public:
  explicit XClient(const std::string& display);
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  bool ok() const { return display_ != nullptr; }
  // A top-level window on screen with that UTF-8 title, or 0 after the wait.
  unsigned long FindWindow(const std::string& title, int seconds);
  // True once the window is gone or hidden.
  bool WaitGone(unsigned long window, int seconds);
  // Presses and releases the key named as X names key symbols ("Return").
  void SendKey(unsigned long window, const char* key);

 private:
  std::string Title(unsigned long window);
  void* display_ = nullptr;
};

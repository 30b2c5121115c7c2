// Big5 is the system's text everywhere; UTF-8 only at the Linux interfaces
// that need it (window title, message boxes, typed characters).
#pragma once
#include <string>
#include <string_view>

// Bytes that do not convert become '?'; conversion never fails as a whole.
std::string os_big5_to_utf8(std::string_view big5);
std::string os_utf8_to_big5(std::string_view utf8);
// For lines a developer reads: nothing is lost, so a byte that starts no
// Big5 character, and a control byte, is written as \xNN instead.
std::string os_big5_to_utf8_escaped(std::string_view big5);

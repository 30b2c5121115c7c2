#include "tools/recmake/recording.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>

#include "engine/input/input.h"

namespace recmake {

namespace {

struct KeyName {
  const char* name;
  int32_t key;  // set-1 scan code, +128 for an extended key
};
constexpr KeyName kKeys[] = {
    {"esc", KEY_ESC},     {"space", KEY_SPACE}, {"enter", 28},         {"up", KEY_UP},
    {"down", KEY_DOWN},   {"left", KEY_LEFT},   {"right", KEY_RIGHT},  {"shift", KEY_LSHIFT},
    {"lctrl", KEY_LCTRL}, {"f1", KEY_F1},       {"f2", KEY_F2},        {"f10", KEY_F10},
    {"f11", KEY_F11},     {"f12", KEY_F12},
};
// Letters by their set-1 scan codes, a to z.
constexpr int32_t kLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                  49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// The game's key bits as its input handler derives them from held keys.
struct GameKey {
  int32_t key;
  uint32_t bit;
};
constexpr GameKey kGameKeys[] = {
    {KEY_UP, INPUT_KEY_UP},        {KEY_DOWN, INPUT_KEY_DOWN},   {KEY_LEFT, INPUT_KEY_LEFT},
    {KEY_RIGHT, INPUT_KEY_RIGHT},  {KEY_SPACE, INPUT_KEY_SPACE}, {KEY_ESC, INPUT_KEY_ESC},
    {KEY_LSHIFT, INPUT_KEY_SHIFT}, {KEY_F10, INPUT_KEY_F10},     {KEY_F11, INPUT_KEY_F11},
    {KEY_F12, INPUT_KEY_F12},      {KEY_F1, INPUT_KEY_F1},       {KEY_F2, INPUT_KEY_F2},
};

int32_t key_of(const std::string& name) {
  for (const KeyName& k : kKeys)
    if (name == k.name) return k.key;
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return kLetters[name[0] - 'a'];
  return -1;
}

bool held(const uint32_t set[8], int32_t key) { return (set[key >> 5] >> (key & 31)) & 1u; }

// The input as a player makes it, one update at a time: each record carries
// the edges a live poll would have seen against the update before.
class Player {
 public:
  explicit Player(Recording* out) : out_(out) {}

  void Move(int x, int y) {
    x_ = x;
    y_ = y;
    Emit();
  }
  void Button(uint32_t button, bool down) {
    buttons_ = down ? (buttons_ | button) : (buttons_ & ~button);
    Emit();
  }
  void Click(uint32_t button, int x, int y) {
    x_ = x;
    y_ = y;
    Button(button, true);
    Button(button, false);
  }
  // Keys are held two updates: the input handler's press edge comes from
  // the key set of the update before, as with a live keyboard.
  void Key(int32_t key) {
    keys_[key >> 5] |= 1u << (key & 31);
    Emit();
    Emit();
    keys_[key >> 5] &= ~(1u << (key & 31));
    Emit();
  }
  void Type(uint32_t c) {
    char_ = c;
    Emit();
  }
  void Wait(int n) {
    for (int i = 0; i < n; ++i) Emit();
  }
  void Mark(const std::string& name) { out_->marks.push_back({name, static_cast<int>(out_->records.size())}); }
  void Append(const Recording& r) {
    for (const auto& m : r.marks) out_->marks.push_back({m.name, static_cast<int>(out_->records.size()) + m.record});
    out_->records.insert(out_->records.end(), r.records.begin(), r.records.end());
    // The episode leaves its own pointer and keys behind.
    if (!r.records.empty()) {
      const InputRecord& last = r.records.back();
      x_ = last.x;
      y_ = last.y;
      buttons_ = last.mouseBits & (INPUT_MOUSE_LEFT | INPUT_MOUSE_RIGHT);
      std::memcpy(keys_, last.keyHeld, sizeof keys_);
      std::memcpy(prevKeys_, last.keyHeld, sizeof keys_);
      prevButtons_ = buttons_;
      prevX_ = x_;
      prevY_ = y_;
    }
  }
  size_t Size() const { return out_->records.size(); }

 private:
  void Emit() {
    InputRecord r;
    r.x = static_cast<int16_t>(x_);
    r.y = static_cast<int16_t>(y_);
    uint32_t m = INPUT_VALID;
    if (buttons_ & INPUT_MOUSE_LEFT) m |= INPUT_MOUSE_LEFT;
    if (buttons_ & INPUT_MOUSE_RIGHT) m |= INPUT_MOUSE_RIGHT;
    const uint32_t down = buttons_ & ~prevButtons_;
    if (down & INPUT_MOUSE_LEFT) m |= INPUT_MOUSE_LEFT_DOWN | INPUT_MOUSE_LEFT_REPEAT;
    if (down & INPUT_MOUSE_RIGHT) m |= INPUT_MOUSE_RIGHT_DOWN | INPUT_MOUSE_RIGHT_REPEAT;
    if (x_ != prevX_ || y_ != prevY_) m |= INPUT_MOUSE_MOVED;
    r.mouseBits = m;
    uint32_t k = 0;
    for (const GameKey& g : kGameKeys) {
      if (held(keys_, g.key)) k |= g.bit;
      if (held(prevKeys_, g.key) && !held(prevPrevKeys_, g.key)) k |= g.bit << kInputEdgeShift;
    }
    r.keyBits = k;
    std::memcpy(r.keyHeld, keys_, sizeof keys_);
    r.lastChar = char_;
    char_ = 0;
    out_->records.push_back(r);
    std::memcpy(prevPrevKeys_, prevKeys_, sizeof keys_);
    std::memcpy(prevKeys_, keys_, sizeof keys_);
    prevButtons_ = buttons_;
    prevX_ = x_;
    prevY_ = y_;
  }

  Recording* out_;
  int x_ = 320, y_ = 240, prevX_ = 320, prevY_ = 240;
  uint32_t buttons_ = 0, prevButtons_ = 0;
  uint32_t keys_[8] = {}, prevKeys_[8] = {}, prevPrevKeys_[8] = {};
  uint32_t char_ = 0;
};

bool number(const std::string& word, int lo, int hi, int* out) {
  if (word.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(word.c_str(), &end, 10);
  if (*end || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

}  // namespace

int Recording::MarkAt(const std::string& name) const {
  for (const Mark& m : marks)
    if (m.name == name) return m.record;
  return -1;
}

bool parse_script(const std::string& text, Recording* out, std::string* error, size_t maxRecords) {
  *out = Recording{};
  Player p(out);
  std::istringstream lines(text);
  std::string line;
  for (int n = 1; std::getline(lines, line); ++n) {
    const size_t cut = line.find_first_of("#;");
    if (cut != std::string::npos) line.resize(cut);
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    if (w.empty()) continue;
    auto fail = [&](const char* why) {
      *error = "line " + std::to_string(n) + ": " + why + ": " + line;
      return false;
    };
    int a = 0, b = 0;
    const std::string& op = w[0];
    if ((op == "move" || op == "click" || op == "rclick") && w.size() == 4 && w[1] == "cell" && op != "move") {
      if (!number(w[2], 0, 1000, &a) || !number(w[3], 0, 1000, &b)) return fail("bad cell");
      p.Click(op == "click" ? INPUT_MOUSE_LEFT : INPUT_MOUSE_RIGHT, a * 16 + 8, b * 16 + 8);
    } else if ((op == "move" || op == "click" || op == "rclick") && w.size() == 3) {
      if (!number(w[1], -32768, 32767, &a) || !number(w[2], -32768, 32767, &b)) return fail("bad position");
      if (op == "move")
        p.Move(a, b);
      else
        p.Click(op == "click" ? INPUT_MOUSE_LEFT : INPUT_MOUSE_RIGHT, a, b);
    } else if ((op == "press" || op == "release") && w.size() == 3) {
      if (!number(w[1], -32768, 32767, &a) || !number(w[2], -32768, 32767, &b)) return fail("bad position");
      p.Move(a, b);
      p.Button(INPUT_MOUSE_LEFT, op == "press");
    } else if (op == "key" && w.size() == 2) {
      const int32_t key = key_of(w[1]);
      if (key < 0) return fail("unknown key");
      p.Key(key);
    } else if (op == "type" && w.size() == 2 && w[1].size() == 1) {
      p.Type(static_cast<uint8_t>(w[1][0]));
    } else if (op == "wait" && w.size() == 2) {
      if (!number(w[1], 0, 60 * 60 * 60 * 24, &a)) return fail("bad count");
      if (static_cast<size_t>(a) > maxRecords - std::min(maxRecords, p.Size())) return fail("too long");
      p.Wait(a);
    } else if (op == "mark" && w.size() == 2) {
      p.Mark(w[1]);
    } else {
      return fail("unknown step");
    }
    if (p.Size() > maxRecords) return fail("too long");
  }
  return true;
}

// The file's layout is written out here rather than borrowed from the
// game's reader, so a test that plays our recordings checks that reader too.
std::string to_bytes(const Recording& r) {
  std::string bytes;
  bytes.reserve(r.records.size() * kInputRecordSize);
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(v >> (8 * i)));
  };
  for (const InputRecord& x : r.records) {
    put32(x.keyBits);
    put32(x.mouseBits);
    put32(static_cast<uint16_t>(x.x) | static_cast<uint32_t>(static_cast<uint16_t>(x.y)) << 16);
    for (uint32_t w : x.keyHeld) put32(w);
    put32(x.lastChar);
  }
  return bytes;
}

Recording from_bytes(const std::string& bytes) {
  Recording r;
  auto get32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return v;
  };
  for (size_t at = 0; at + kInputRecordSize <= bytes.size(); at += kInputRecordSize) {
    InputRecord x;
    x.keyBits = get32(at);
    x.mouseBits = get32(at + 4);
    const uint32_t xy = get32(at + 8);
    x.x = static_cast<int16_t>(xy & 0xFFFF);
    x.y = static_cast<int16_t>(xy >> 16);
    for (int i = 0; i < 8; ++i) x.keyHeld[i] = get32(at + 12 + 4 * i);
    x.lastChar = get32(at + 44);
    r.records.push_back(x);
  }
  return r;
}

Recording random_soak(const SoakOptions& o) {
  Recording out;
  Player p(&out);
  std::mt19937 rng(o.seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int32_t keys[] = {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_SPACE, 28};
  size_t nextEpisode = static_cast<size_t>(o.episodeEvery);
  size_t episode = 0;
  const size_t total = static_cast<size_t>(o.updates);
  while (p.Size() < total) {
    if (!o.episodes.empty() && o.episodeEvery > 0 && p.Size() >= nextEpisode) {
      p.Append(o.episodes[episode++ % o.episodes.size()]);
      nextEpisode = p.Size() + static_cast<size_t>(o.episodeEvery);
      continue;
    }
    const int what = pick(0, 99);
    if (what < 45) {
      p.Click(INPUT_MOUSE_LEFT, pick(0, 639), pick(0, 479));
    } else if (what < 60) {
      p.Move(pick(0, 639), pick(0, 479));
    } else if (what < 68) {
      // The main menu, opened and closed again, by key or by button.
      if (pick(0, 1)) {
        p.Key(KEY_ESC);
        p.Wait(pick(5, 60));
        p.Key(KEY_ESC);
      } else {
        p.Click(INPUT_MOUSE_RIGHT, pick(0, 639), pick(0, 479));
        p.Wait(pick(5, 60));
        p.Click(INPUT_MOUSE_RIGHT, pick(0, 639), pick(0, 479));
      }
    } else if (what < 80) {
      p.Key(keys[pick(0, 5)]);
    } else {
      p.Wait(pick(1, 120));
    }
  }
  out.records.resize(total);
  return out;
}

}  // namespace recmake

#include "tools/recmake/recording.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <deque>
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
// the edges a live poll would have seen against the update before. With a
// trail, the state after each record is kept beside it, so that a player
// that drops records it made can go on from the last one it kept.
class Player {
 public:
  struct State {
    int x = 320, y = 240;
    uint32_t buttons = 0;
    uint32_t keys[8] = {}, prevKeys[8] = {};  // held now, and at the record before
  };

  explicit Player(Recording* out, std::vector<State>* trail = nullptr) : out_(out), trail_(trail) {}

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
  // Every key and button up, in one record; nothing when none is held.
  void ReleaseAll() {
    bool any = buttons_ != 0;
    for (uint32_t w : keys_) any = any || w != 0;
    if (!any) return;
    buttons_ = 0;
    std::memset(keys_, 0, sizeof keys_);
    Emit();
  }
  void Mark(const std::string& name) { out_->marks.push_back({name, static_cast<int>(out_->records.size())}); }
  void Append(const Recording& r) {
    for (const auto& m : r.marks) out_->marks.push_back({m.name, static_cast<int>(out_->records.size()) + m.record});
    // The episode leaves its own pointer and keys behind.
    for (const InputRecord& x : r.records) {
      out_->records.push_back(x);
      std::memcpy(s_.prevKeys, s_.keys, sizeof s_.keys);
      std::memcpy(s_.keys, x.keyHeld, sizeof s_.keys);
      s_.x = x.x;
      s_.y = x.y;
      s_.buttons = x.mouseBits & (INPUT_MOUSE_LEFT | INPUT_MOUSE_RIGHT);
      if (trail_) trail_->push_back(s_);
    }
    Resume(s_);
  }
  size_t Size() const { return out_->records.size(); }
  // Goes on from a state a record left.
  void Resume(const State& s) {
    s_ = s;
    x_ = s.x;
    y_ = s.y;
    std::memcpy(keys_, s.keys, sizeof keys_);
    buttons_ = s.buttons;
    char_ = 0;
  }

 private:
  void Emit() {
    InputRecord r;
    r.x = static_cast<int16_t>(x_);
    r.y = static_cast<int16_t>(y_);
    uint32_t m = INPUT_VALID;
    if (buttons_ & INPUT_MOUSE_LEFT) m |= INPUT_MOUSE_LEFT;
    if (buttons_ & INPUT_MOUSE_RIGHT) m |= INPUT_MOUSE_RIGHT;
    const uint32_t down = buttons_ & ~s_.buttons;
    if (down & INPUT_MOUSE_LEFT) m |= INPUT_MOUSE_LEFT_DOWN | INPUT_MOUSE_LEFT_REPEAT;
    if (down & INPUT_MOUSE_RIGHT) m |= INPUT_MOUSE_RIGHT_DOWN | INPUT_MOUSE_RIGHT_REPEAT;
    if (x_ != s_.x || y_ != s_.y) m |= INPUT_MOUSE_MOVED;
    r.mouseBits = m;
    uint32_t k = 0;
    for (const GameKey& g : kGameKeys) {
      if (held(keys_, g.key)) k |= g.bit;
      if (held(s_.keys, g.key) && !held(s_.prevKeys, g.key)) k |= g.bit << kInputEdgeShift;
    }
    r.keyBits = k;
    std::memcpy(r.keyHeld, keys_, sizeof keys_);
    r.lastChar = char_;
    char_ = 0;
    out_->records.push_back(r);
    std::memcpy(s_.prevKeys, s_.keys, sizeof keys_);
    std::memcpy(s_.keys, keys_, sizeof keys_);
    s_.buttons = buttons_;
    s_.x = x_;
    s_.y = y_;
    if (trail_) trail_->push_back(s_);
  }

  Recording* out_;
  std::vector<State>* trail_;
  State s_;  // as of the last record
  // The next record's.
  int x_ = 320, y_ = 240;
  uint32_t buttons_ = 0;
  uint32_t keys_[8] = {};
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

// The player's records wait in a queue until the game takes them, each with
// the state it leaves and the episode it belongs to, so that what was meant
// for the map can be dropped when a fight starts, and the reverse.
struct SoakPlayer::Impl {
  struct Queued {
    InputRecord record;
    Player::State after;
    int episode;
  };

  explicit Impl(const SoakOptions& options)
      : o(options), rng(options.seed), nextDue(options.episodeEvery) {}

  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

  // What the player made since the last call joins the queue.
  void Queue(int episode) {
    const long at = made + static_cast<long>(queue.size());
    for (const Mark& m : scratch.marks) marks.push_back({m.name, static_cast<int>(at + m.record)});
    for (size_t i = 0; i < scratch.records.size(); ++i) queue.push_back({scratch.records[i], trail[i], episode});
    scratch = Recording{};
    trail.clear();
  }

  void Drop() {
    queue.clear();
    while (!marks.empty() && marks.back().record >= made) marks.pop_back();
    player.Resume(given);
    player.ReleaseAll();
    Queue(-1);
  }

  // A key of the fight menu's main row: row 0 is the key 1.
  void Command(int row) {
    player.Key(2 + row);
    player.Wait(10);
  }
  // The pointer goes there before the button: the menu judges a press by
  // where the pointer was at the update before.
  void Point(int x, int y) {
    player.Move(x, y);
    player.Click(INPUT_MOUSE_LEFT, x, y);
    player.Wait(10);
  }

  void FightAction(const Sight& s) {
    if (s.turn != turn) {
      turn = s.turn;
      walks = 0;
    }
    int leave = -1;
    for (int row : s.leave)
      if (row >= 0 && (leave < 0 || Pick(0, 1))) leave = row;
    switch (s.ask) {
      case Sight::Ask::kCommand:
        if (leaving && leave >= 0) {
          Command(leave);
        } else if (s.foe && s.foeInReach && s.attack >= 0) {
          Command(s.attack);
        } else if (s.step && walks < 2) {
          ++walks;  // a walk the field refuses is not tried for ever
          Point(s.stepX, s.stepY);
        } else if (s.defend >= 0) {
          Command(s.defend);
        } else if (leave >= 0) {
          Command(leave);
        } else {
          player.Wait(10);
        }
        break;
      case Sight::Ask::kTarget:
        if (s.foe && s.foeInReach) {
          Point(s.foeX, s.foeY);
        } else {
          player.Click(INPUT_MOUSE_RIGHT, 320, 240);
          player.Wait(10);
        }
        break;
      case Sight::Ask::kBack:
        player.Click(INPUT_MOUSE_RIGHT, 320, 240);
        player.Wait(10);
        break;
      case Sight::Ask::kResults:
        player.Click(INPUT_MOUSE_LEFT, 320, 240);
        player.Wait(10);
        break;
      case Sight::Ask::kNothing:
        player.Wait(Pick(1, 10));
        break;
    }
  }

  void MapAction(const Sight& s) {
    if (due < o.episodes.size()) {
      if (s.calm) {
        player.Append(o.episodes[due]);
        Queue(static_cast<int>(due++));
        ++started;
        return;
      }
      // Whatever is open is closed the ways a player would try.
      if (s.windowOpen && s.closer) {
        player.Move(s.closerX, s.closerY);
        player.Click(INPUT_MOUSE_LEFT, s.closerX, s.closerY);
      } else if (s.windowOpen) {
        switch (clearing++ % 3) {
          case 0: player.Key(KEY_ESC); break;
          case 1: player.Click(INPUT_MOUSE_RIGHT, 320, 240); break;
          default: player.Key(KEY_SPACE); break;
        }
      }
      player.Wait(20);
      return;
    }
    const int32_t keys[] = {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_SPACE, 28};
    const int what = Pick(0, 99);
    if (what < 45) {
      player.Click(INPUT_MOUSE_LEFT, Pick(0, 639), Pick(0, 479));
    } else if (what < 60) {
      player.Move(Pick(0, 639), Pick(0, 479));
    } else if (what < 68) {
      // The main menu, opened and closed again, by key or by button.
      if (Pick(0, 1)) {
        player.Key(KEY_ESC);
        player.Wait(Pick(5, 60));
        player.Key(KEY_ESC);
      } else {
        player.Click(INPUT_MOUSE_RIGHT, Pick(0, 639), Pick(0, 479));
        player.Wait(Pick(5, 60));
        player.Click(INPUT_MOUSE_RIGHT, Pick(0, 639), Pick(0, 479));
      }
    } else if (what < 80) {
      player.Key(keys[Pick(0, 5)]);
    } else {
      player.Wait(Pick(1, 120));
    }
  }

  InputRecord Next(const Sight& s) {
    // At each period's start the episodes come due; those of the period
    // before that have not begun are dropped.
    if (!o.episodes.empty() && o.episodeEvery > 0 && made >= nextDue) {
      scheduled += static_cast<long>(o.episodes.size());
      due = 0;
      nextDue += o.episodeEvery;
    }
    if (!queue.empty() && s.fight != queuedInFight) Drop();
    queuedInFight = s.fight;
    if (s.fight && !inFight) leaving = Pick(0, 99) < o.leavePercent;
    inFight = s.fight;
    while (queue.empty()) {
      if (s.fight)
        FightAction(s);
      else
        MapAction(s);
      Queue(-1);
    }
    const Queued q = queue.front();
    queue.pop_front();
    given = q.after;
    episode = q.episode;
    ++made;
    return q.record;
  }

  SoakOptions o;
  std::mt19937 rng;
  Recording scratch;
  std::vector<Player::State> trail;
  Player player{&scratch, &trail};
  std::deque<Queued> queue;
  bool queuedInFight = false;
  Player::State given;  // as the last record given out left it
  int episode = -1;
  long made = 0, nextDue, scheduled = 0, started = 0;
  size_t due = SIZE_MAX;  // the next episode of the period to begin
  int clearing = 0;
  bool inFight = false, leaving = false;
  int turn = -1, walks = 0;
  std::vector<Mark> marks;
};

SoakPlayer::SoakPlayer(const SoakOptions& options) : impl_(std::make_unique<Impl>(options)) {}
SoakPlayer::~SoakPlayer() = default;
InputRecord SoakPlayer::Next(const Sight& sight) { return impl_->Next(sight); }
int SoakPlayer::Episode() const { return impl_->episode; }
long SoakPlayer::Made() const { return impl_->made; }
long SoakPlayer::Scheduled() const { return impl_->scheduled; }
long SoakPlayer::Started() const { return impl_->started; }
const std::vector<Mark>& SoakPlayer::Marks() const { return impl_->marks; }

Recording random_soak(const SoakOptions& o) {
  SoakPlayer player(o);
  Sight calm;
  calm.calm = true;
  Recording out;
  for (int i = 0; i < o.updates; ++i) out.records.push_back(player.Next(calm));
  for (const Mark& m : player.Marks())
    if (m.record < o.updates) out.marks.push_back(m);
  return out;
}

}  // namespace recmake

/*
 * Checks the services around the game window: gamma, random draws, file paths built from names,
 * music and voice, font styles, the script state in a save, and movies. The plain functions are
 * called directly, while the rest goes through a CGameWnd whose streams, settings or player are
 * then inspected. Sound runs on a device mixed by hand and reads its files from a temporary folder
 * that is made the working directory. Movies go to a fake player that logs the calls it gets, and
 * saves are written to and read from memory.
 */
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "app/game_window.h"
#include "app/script_system.h"
#include "engine/files/pak.h"
#include "engine/font/font.h"
#include "engine/movie/movie_player.h"
#include "engine/platform/audio.h"
#include "engine/platform/gamma.h"
#include "engine/script/script_module.h"
#include "engine/script/script_native.h"
#include "engine/script/script_sched.h"
#include "engine/sound/dsound.h"
#include "engine/sound/sound_stream.h"
#include "game/save_file.h"
#include "game/services.h"
#include "tests/app/game_fixture.h"
#include "tools/pakpack/pakpack.h"
#include "tools/wavmake/wav_writer.h"

namespace {

// ---- the gamma ramp ----

TEST(GammaRamp, SettingsMapToLevelsSixAUnitBelowEightAndSixteenAbove) {
  // Up to 8 the level is 52 + 6g and from there 100 + 16(g - 8). Both give 100 at setting 8, so
  // the two slopes meet without a jump.
  const int32_t expected[17] = {52, 58, 64, 70, 76, 82, 88, 94, 100, 116, 132, 148, 164, 180, 196, 212, 228};
  for (int32_t g = 0; g <= 16; ++g) EXPECT_EQ(GammaLevel(g), expected[g]) << g;
}

TEST(GammaRamp, LevelHundredIsTheIdentityAndZeroIsBlack) {
  uint16_t ramp[256];
  // Level 100 makes the exponent 100 / level equal to 1, so each entry is its own index times 256.
  // Level 0 has no such exponent and is a case of its own.
  BuildGammaRamp(100, ramp);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(ramp[i], i * 256) << i;
  BuildGammaRamp(0, ramp);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(ramp[i], 0) << i;
}

TEST(GammaRamp, LowLevelsDarkenHighLevelsBrightenAndBothKeepTheEnds) {
  uint16_t dark[256], bright[256];
  BuildGammaRamp(52, dark);
  BuildGammaRamp(228, bright);
  EXPECT_EQ(dark[0], 0);
  EXPECT_EQ(bright[0], 0);
  EXPECT_EQ(dark[255], 255 * 256);
  EXPECT_EQ(bright[255], 255 * 256);
  for (int i = 1; i < 255; ++i) {
    EXPECT_LT(dark[i], i * 256) << i;
    // Near the top, keeping whole steps can eat the gain: at 254 the bright curve gives 254.56,
    // kept as 254, which equals the identity. From 250 on only "not darker" is therefore required.
    if (i < 250) {
      EXPECT_GT(bright[i], i * 256) << i;
    }
    EXPECT_GE(bright[i], i * 256) << i;
    EXPECT_LE(dark[i - 1], dark[i]);
    EXPECT_EQ(dark[i] % 256, 0) << "whole steps of 256";
  }
  // Worked by hand: 255 * (128 / 255) ^ (100 / 52) = 67.2..., kept whole.
  EXPECT_EQ(dark[128], 67 * 256);
  // 255 * (64 / 255) ^ (100 / 228) = 139.0...
  EXPECT_EQ(bright[64], 139 * 256);
}

// ---- random draws ----

TEST(RandomBetween, EitherOrderDrawsEveryValueOfTheRangeAndNothingElse) {
  std::set<int32_t> seen;
  // With 600 draws over three values, missing one of them by chance is practically impossible, so
  // comparing the whole set is stable.
  for (int i = 0; i < 300; ++i) {
    seen.insert(RandomBetween(5, 3));
    seen.insert(RandomBetween(3, 5));
  }
  EXPECT_EQ(seen, (std::set<int32_t>{3, 4, 5}));
  EXPECT_EQ(RandomBetween(7, 7), 7);
  for (int i = 0; i < 50; ++i) {
    const int32_t v = RandomBetween(INT_MIN, INT_MAX);
    (void)v;  // the whole range: no overflow on the way
    // The higher bound comes first here too, with a span close to the int32_t limit; no draw may
    // land above -2.
    EXPECT_LE(RandomBetween(-2, INT_MIN), -2);
  }
}

// ---- names that reach paths ----

struct NameCase {
  // The second field is the answer expected from both the name check and MusicPath, which must
  // agree for every name.
  const char* name;
  bool safe;
};

class SafeNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(SafeNames, OnlyRelativeNamesWithoutParentPartsAreKept) {
  EXPECT_EQ(IsSafeDataName(GetParam().name), GetParam().safe);
  // Left uninitialised on purpose of the check below: a refused name must still write an empty
  // string into the buffer.
  char path[64];
  EXPECT_EQ(MusicPath(GetParam().name, path, sizeof path), GetParam().safe);
  if (GetParam().safe)
    EXPECT_EQ(std::string(path), std::string("music\\") + GetParam().name);
  else
    EXPECT_STREQ(path, "");
}

// Two dots count only when they fill a whole path part, so "..hidden.wav" and "a..b" pass while
// "x/.." does not. Both slashes separate parts, and a leading slash or a drive letter is refused.
INSTANTIATE_TEST_SUITE_P(
    Names, SafeNames,
    ::testing::Values(NameCase{"Track01.wav", true}, NameCase{"sub\\Track.wav", true},
                      NameCase{"..hidden.wav", true}, NameCase{"a..b", true},
                      NameCase{"..\\sv.pak", false}, NameCase{"../sv.pak", false},
                      NameCase{"x\\..\\..\\y", false}, NameCase{"x/..", false},
                      NameCase{"\\etc\\passwd", false}, NameCase{"/etc/passwd", false},
                      NameCase{"C:\\boot.ini", false}, NameCase{"", false}));

TEST(ServicePaths, EachFolderPrefixesItsNameAndALongResultIsRefused) {
  char path[32];
  ASSERT_TRUE(VoicePath("V0001.wav", path, sizeof path));
  EXPECT_STREQ(path, "voice\\V0001.wav");
  ASSERT_TRUE(MoviePath("Open.avi", path, sizeof path));
  EXPECT_STREQ(path, "movie\\Open.avi");
  // The prefix of 6 and the 40 letters make 46 characters, too many for 32 bytes. The buffer still
  // holds the previous path, so the empty result shows it was cleared and not left cut short.
  EXPECT_FALSE(MoviePath(std::string(40, 'a').c_str(), path, sizeof path));
  EXPECT_STREQ(path, "");
}

// ---- music and voice ----

class ServiceWnd : public CGameWnd {
 public:
  void MakeStreams() {
    m_musicStream = new CSoundStream;
    m_voiceStream = new CSoundStream;
  }
  void SetMusicArchive(PakArchive* a) { m_musicArchive = a; }
};

class Music : public GameFixture {
 protected:
  // Manual mixing is switched on before the device exists, and the window is created before its
  // handle is given to the device. The working directory changes last because the services build
  // relative paths such as music\Track01.wav.
  void SetUp() override {
    GameFixture::SetUp();
    audio_set_manual_mix(true);
    ASSERT_EQ(audio_create_device(&device_), AUD_OK);
    g_directSound = device_;
    wnd_ = std::make_unique<ServiceWnd>();
    wnd_->SetFullScreen(false);
    ASSERT_TRUE(wnd_->Create(nullptr, "Selvaris", "Selvaris", nullptr));
    ASSERT_EQ(device_->SetCooperativeLevel(wnd_->GetHandle(), AUD_LEVEL_PRIORITY), AUD_OK);
    wavmake::WavSpec spec;
    wav_ = wavmake::build_wav(spec, wavmake::make_tone(spec, 22050, 440, 0.5));
    game_.write("music/Track01.wav", wav_);
    game_.write("music/TRACK34.WAV", wav_);
    game_.write("voice/V1.wav", wav_);
    game_.write("voice/V2.wav", wav_);
    chdir_ = std::make_unique<ScopedChdir>(game_.path());
    pak_init();
  }
  // Stops the streams and destroys the window while the device is still alive, and only then
  // releases it. The null checks matter because TearDown also runs when an ASSERT in SetUp has
  // ended it early.
  void TearDown() override {
    pak_unmount_all();
    chdir_.reset();
    if (wnd_) {
      wnd_->GetMusicStream()->Stop();
      wnd_->GetVoiceStream()->Stop();
    }
    g_directSound = nullptr;
    wnd_.reset();
    if (device_) device_->Release();
    audio_set_manual_mix(false);
    GameFixture::TearDown();
  }
  CSoundStream* music() { return wnd_->GetMusicStream(); }
  CSoundStream* voice() { return wnd_->GetVoiceStream(); }

  TempDir game_;
  std::string wav_;
  // Holds a reference that TearDown releases by hand; g_directSound is only a second pointer to
  // the same device.
  AudioDevice* device_ = nullptr;
  std::unique_ptr<ServiceWnd> wnd_;
  std::unique_ptr<ScopedChdir> chdir_;
};

TEST_F(Music, TheSameNameOnlyComesBackAndNullStopsAndForgetsIt) {
  // The first play makes the name current. Names are compared without regard to case, so the later
  // upper-case request is taken as the same track.
  ASSERT_TRUE(wnd_->PlayMusic("Track01.wav", true, 40));
  EXPECT_TRUE(music()->IsPlaying());
  EXPECT_STREQ(wnd_->GetMusicName(), "Track01.wav");
  music()->Stop();
  // Stopped, it still counts as current: no new start.
  wnd_->PlayMusic("TRACK01.WAV", true, 40);
  EXPECT_FALSE(music()->IsPlaying());
  // The word null, in either case, is a request and not a file name. It empties the current name,
  // so asking for the same track afterwards starts it again.
  wnd_->PlayMusic("null", true, 40);
  EXPECT_STREQ(wnd_->GetMusicName(), "");
  wnd_->PlayMusic("Track01.wav", true, 40);
  EXPECT_TRUE(music()->IsPlaying());
}

TEST_F(Music, AMissingTrackPlaysNothingAndAnUnsafeNameChangesNothing) {
  wnd_->PlayMusic("Track01.wav", true, 0);
  // A refused name is turned away before the current track is touched. A valid name without a file
  // behaves differently: it becomes the current name and the old track stops.
  wnd_->PlayMusic("..\\Track01.wav", true, 0);
  EXPECT_STREQ(wnd_->GetMusicName(), "Track01.wav");
  EXPECT_TRUE(music()->IsPlaying());
  wnd_->PlayMusic("Nowhere.wav", true, 0);
  EXPECT_STREQ(wnd_->GetMusicName(), "Nowhere.wav");
  EXPECT_FALSE(music()->IsPlaying());
  // A name of 130 characters is refused for its length, so the current name stays.
  wnd_->PlayMusic(std::string(130, 'a').c_str(), true, 0);
  EXPECT_STREQ(wnd_->GetMusicName(), "Nowhere.wav");
}

TEST_F(Music, AMemberOfTheMusicArchivePlaysFromIt) {
  std::string bytes, error;
  // SetUp writes no loose file of this name, so hearing it proves that the archive supplied it.
  // The member is found although its case differs from the request.
  ASSERT_TRUE(pakpack::build({{"MUSIC\\TRACK09.WAV", wav_}}, pakpack::Options{}, &bytes, &error));
  game_.write("Music.pak", bytes);
  PakArchive* a = pak_mount("Music.pak");
  ASSERT_NE(a, nullptr);
  wnd_->SetMusicArchive(a);
  wnd_->PlayMusic("Track09.wav", true, 0);
  EXPECT_TRUE(music()->IsPlaying());
  // Another archive's member is not music.
  wnd_->SetMusicArchive(nullptr);
  // Forgets the track first; otherwise the next request would count as the current one and be
  // ignored. The archive is still mounted, so the silence shows that only the one set as the music
  // archive is searched.
  wnd_->PlayMusic("NULL", true, 0);
  wnd_->PlayMusic("Track09.wav", true, 0);
  EXPECT_FALSE(music()->IsPlaying());
}

struct LoudCase {
  const char* name;
  int32_t volume;
  int expected;
};

// WithParamInterface adds the parameter without a second test base class, which TestWithParam
// would bring in beside the fixture.
class MusicVolume : public Music, public ::testing::WithParamInterface<LoudCase> {};

TEST_P(MusicVolume, TheQuietTracksPlayHalfAsLoudAgainUpTo255) {
  // For a quiet track the volume is multiplied by one and a half: 100 becomes 150, and 192 would
  // be 288 but stops at 255. Track01 keeps its 192.
  wnd_->SetMusicVolume(GetParam().volume);
  wnd_->PlayMusic(GetParam().name, true, 0);
  EXPECT_EQ(music()->Volume(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Tracks, MusicVolume,
                         ::testing::Values(LoudCase{"TRACK34.WAV", 192, 255}, LoudCase{"track34.wav", 100, 150},
                                           LoudCase{"Track01.wav", 192, 192}));

TEST_F(Music, TheSameVoiceTwiceInARowPlaysOnce) {
  wnd_->PlayVoice("V1.wav");
  EXPECT_TRUE(voice()->IsPlaying());
  // Stopping does not forget the name, so the same voice in another case stays silent. Playing V2
  // in between replaces the remembered name, and V1 can then be heard again.
  wnd_->StopVoice();
  wnd_->PlayVoice("v1.WAV");
  EXPECT_FALSE(voice()->IsPlaying());
  wnd_->PlayVoice("V2.wav");
  EXPECT_TRUE(voice()->IsPlaying());
  wnd_->StopVoice();
  wnd_->PlayVoice("V1.wav");
  EXPECT_TRUE(voice()->IsPlaying());
}

// ---- gamma through the window ----

TEST_F(Music, SetGammaSetsOneRampForAllThreeColours) {
  wnd_->SetGamma(3);
  EXPECT_EQ(wnd_->GetSettings().GetGamma(), 3);
  uint16_t ramp[3][256];
  // Reads the ramp back from the platform layer, so the test sees what was really set and not just
  // the stored setting.
  ASSERT_TRUE(os_get_gamma_ramp(nullptr, ramp));
  uint16_t expected[256];
  BuildGammaRamp(GammaLevel(3), expected);
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) ASSERT_EQ(ramp[c][i], expected[i]) << c << " " << i;
  // Setting 8 is level 100, the identity, which undoes the change to a ramp that outlives this
  // window.
  wnd_->SetGamma(8);
}

// ---- font styles ----

class FontStyle : public GameFixture {
 protected:
  // The slots need their file, type and metrics before font_load_all reads them. All start with
  // 0x11, so any other byte seen later must come from a style's file.
  void SetUp() override {
    GameFixture::SetUp();
    font_reset();
    // Slots 0 and 4 with 4-byte glyphs, 4 glyphs each, all bytes 0x11.
    game_.write("font/base", std::string(16, '\x11'));
    chdir_ = std::make_unique<ScopedChdir>(game_.path());
    for (int slot : {0, 4})
      for (int half : {FONT_WIDE, FONT_NARROW}) {
        font_set_file(slot, half, "font\\base");
        font_set_type(slot, half, FONT_TYPE_BITMAP);
        font_set_metrics(slot, half, 8, 4, 4, 1);
      }
    font_load_all();
    wnd_ = std::make_unique<CGameWnd>();
  }
  void TearDown() override {
    wnd_.reset();
    font_reset();
    chdir_.reset();
    GameFixture::TearDown();
  }
  // Copies the slot's whole buffer of 16 bytes. A slot without data gives an empty string, which
  // fails a comparison instead of reading through null.
  std::string glyphs(int slot, int half) {
    const uint8_t* d = font_glyph_data(slot, half);
    return d ? std::string(reinterpret_cast<const char*>(d), 16) : std::string();
  }
  TempDir game_;
  std::unique_ptr<ScopedChdir> chdir_;
  std::unique_ptr<CGameWnd> wnd_;
};

TEST_F(FontStyle, AStyleFillsSlotsZeroAndFourAndSkipsMissingFiles) {
  ASSERT_EQ(glyphs(0, FONT_WIDE), std::string(16, '\x11'));
  // The .20 files go to slot 0 and the .16 files to slot 4, Cht to the wide half and Eng to the
  // narrow one. A long file is cut at 16 bytes; a short one replaces the first 8 and leaves the
  // old bytes behind them.
  game_.write("font/Font2Cht.20", std::string(40, '\x22'));  // longer than the buffer
  game_.write("font/Font2Eng.20", std::string(8, '\x33'));   // shorter
  game_.write("font/Font2Cht.16", std::string(16, '\x44'));
  wnd_->SetFontStyle(2);
  EXPECT_EQ(wnd_->GetSettings().GetFont(), 2);
  EXPECT_EQ(glyphs(0, FONT_WIDE), std::string(16, '\x22'));
  EXPECT_EQ(glyphs(0, FONT_NARROW), std::string(8, '\x33') + std::string(8, '\x11'));
  EXPECT_EQ(glyphs(4, FONT_WIDE), std::string(16, '\x44'));
  EXPECT_EQ(glyphs(4, FONT_NARROW), std::string(16, '\x11'));  // no file: kept
}

TEST_F(FontStyle, TheCurrentStyleAndUnknownStylesLoadNothing) {
  game_.write("font/CFont.20", std::string(16, '\x55'));
  // A new window already has style 1, so its file is not read even though it exists now. Style 7
  // is stored in the settings but loads no glyphs.
  wnd_->SetFontStyle(1);  // already the style
  EXPECT_EQ(glyphs(0, FONT_WIDE), std::string(16, '\x11'));
  wnd_->SetFontStyle(7);
  EXPECT_EQ(wnd_->GetSettings().GetFont(), 7);
  EXPECT_EQ(glyphs(0, FONT_WIDE), std::string(16, '\x11'));
}

// ---- the script state in a save ----

class ScriptStateInSave : public ::testing::Test {
 protected:
  void SetUp() override { scr_init(); }
  void TearDown() override { scr_shutdown(); }
};

TEST_F(ScriptStateInSave, TheImageGoesWithItsSizeAndComesBack) {
  std::vector<uint8_t> bytes;
  CSaveFile out;
  out.CreateInMemory(&bytes);
  ASSERT_TRUE(SaveScriptState(&out));
  ASSERT_TRUE(out.Finish());
  ASSERT_GE(bytes.size(), 4u);
  // The first four bytes are the image size, lowest byte first, and do not count themselves. The
  // top byte is cast before its shift because shifting it into the sign bit of an int must be
  // avoided.
  const uint32_t size = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  EXPECT_EQ(size + 4, bytes.size());
  CSaveFile in;
  in.OpenInMemory(bytes.data(), bytes.size());
  EXPECT_TRUE(LoadScriptState(&in));
  EXPECT_EQ(in.Remaining(), 0u);
}

TEST_F(ScriptStateInSave, ASizeBeyondTheFileOrABrokenImageIsRefused) {
  std::vector<uint8_t> bytes;
  CSaveFile out;
  out.CreateInMemory(&bytes);
  ASSERT_TRUE(SaveScriptState(&out));
  ASSERT_TRUE(out.Finish());
  // The cuts fall inside the size word, right after it, in the middle of the image and one byte
  // before its end. Each must also leave the file marked as failed.
  for (size_t cut : {size_t{2}, size_t{4}, bytes.size() / 2, bytes.size() - 1}) {
    CSaveFile in;
    in.OpenInMemory(bytes.data(), cut);
    EXPECT_FALSE(LoadScriptState(&in)) << cut;
    EXPECT_TRUE(in.Failed()) << cut;
  }
  // The size reads as 0x7FFFFFFF with only three bytes behind it, so it has to be held against
  // what remains in the file.
  std::vector<uint8_t> huge = {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3};
  CSaveFile in;
  in.OpenInMemory(huge.data(), huge.size());
  EXPECT_FALSE(LoadScriptState(&in));
  // The image's own check: the size fits, the bytes are not an image.
  std::vector<uint8_t> junk = {8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  CSaveFile bad;
  bad.OpenInMemory(junk.data(), junk.size());
  EXPECT_FALSE(LoadScriptState(&bad));
}

}  // namespace

namespace {

// ---- movies ----

class FakePlayer : public CMoviePlayer {
 public:
  bool opens = true;
  std::vector<std::string> calls;
  std::string name;
  uint32_t playFlags = 0;
  int callbackResult = 0;
  bool Open(OsDDraw*, AudioDevice*, const char* n, uint32_t) override {
    calls.push_back("Open");
    name = n;
    return opens;
  }
  void Close() override { calls.push_back("Close"); }
  // Calls the frame callback once, with no frame but with the caller's user pointer, and keeps the
  // answer. This lets a test see what the window would tell a real player during playback.
  bool Play(OsSurface*, const DisplayRect*, uint32_t flags, MovieFrameCallback cb, void* user) override {
    calls.push_back("Play");
    playFlags = flags;
    callbackResult = cb(nullptr, nullptr, nullptr, user);
    return true;
  }
  bool Step(OsSurface**) override { return false; }
  void SetTargetRect(const DisplayRect*) override {}
  void OnActivate(bool) override {}
  void GetVideoSize(int32_t* w, int32_t* h) override { *w = *h = 0; }
  int32_t GetFrameRate() override { return 0; }
  bool Pause() override { return true; }
  bool Resume() override { return true; }
  void SetTarget(OsSurface*) override {}
  bool IsPlaying() override { return false; }
  bool DrawToSurface(OsSurface*, const DisplayRect*) override { return true; }
  bool DrawToMemory(void*, int32_t, int32_t, int32_t, const DisplayRect*) override { return true; }
  void SetVolume(int v) override { calls.push_back("SetVolume " + std::to_string(v)); }
};

class MovieWnd : public CGameWnd {
 public:
  // Replaces the window's player, deleting the one it had. The returned pointer is for setting up
  // and inspecting the fake; the tests do not delete it.
  FakePlayer* Use() {
    delete m_moviePlayer;
    auto* p = new FakePlayer;
    m_moviePlayer = p;
    return p;
  }
  void LatchEsc() { m_escLatch = 1; }
};

using Movie = GameFixture;

TEST_F(Movie, AMoviePlaysModallyFromItsFolderAndEscStopsIt) {
  MovieWnd wnd;
  FakePlayer* p = wnd.Use();
  EXPECT_TRUE(wnd.PlayMovie("Open.avi"));
  EXPECT_EQ(p->name, "movie\\Open.avi");
  // The volume is set between opening and playing, and the player is closed once Play returns.
  EXPECT_EQ(p->calls, (std::vector<std::string>{"Open", "SetVolume 192", "Play", "Close"}));
  EXPECT_EQ(p->playFlags, 0x20001u);
  EXPECT_EQ(p->callbackResult, 0);  // no frame yet, latch cleared by the start
  EXPECT_FALSE(wnd.IsEscLatched());
  // Sets the latch after playback, since starting a movie clears it, and calls the callback
  // directly: -1 in place of 0 is the request to stop.
  wnd.LatchEsc();
  EXPECT_EQ(CGameWnd::MovieFrame(nullptr, nullptr, nullptr, &wnd), -1);
}

TEST_F(Movie, AMovieThatDoesNotOpenOrAnUnsafeNameShowsNothing) {
  MovieWnd wnd;
  FakePlayer* p = wnd.Use();
  p->opens = false;
  EXPECT_FALSE(wnd.PlayMovie("Missing.avi"));
  // After a failed Open nothing else is called, not even Close. The log is then emptied to show
  // that a refused name does not get as far as Open.
  EXPECT_EQ(p->calls, (std::vector<std::string>{"Open"}));
  p->calls.clear();
  EXPECT_FALSE(wnd.PlayMovie("..\\..\\Open.avi"));
  EXPECT_TRUE(p->calls.empty());
}

// The script's PlayMovie answers whether a movie played.
TEST_F(Movie, ThePlayMovieCommandAnswersWhetherTheMovieOpened) {
  MovieWnd wnd;
  FakePlayer* p = wnd.Use();
  RegisterGameCommands();
  for (const bool opens : {true, false}) {
    p->opens = opens;
    const ScriptArg name{0, "Open.avi"};
    // The movie name travels in the text half of the argument and its word stays 0. The same fake
    // serves both passes, with only its Open result changed.
    EXPECT_EQ(static_cast<int32_t>(scr_get_native(15)(nullptr, &name, 1).word), opens ? 1 : 0);
  }
}

TEST_F(Movie, TheScriptReloadEmptiesEveryModuleSlot) {
  scr_init();
  MovieWnd wnd;
  // 63 is the last of the 64 slots. The loop checks them all, so the slots that were never set
  // must read -1 as well.
  wnd.SetScriptModule(3, 7);
  wnd.SetScriptModule(63, 1);
  wnd.ReloadScripts();
  for (int s = 0; s < 64; ++s) EXPECT_EQ(wnd.GetScriptModule(s), -1) << s;
  scr_shutdown();
}

}  // namespace

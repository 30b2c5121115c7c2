#include "update/patch/patch_applier.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "engine/core/error.h"
#include "engine/files/pak.h"
#include "engine/files/update_mark.h"
#include "engine/platform/fs.h"
#include "engine/platform/fs_staging.h"
#include "engine/platform/io_fault.h"
#include "engine/platform/message_box.h"
#include "engine/platform/tempdir.h"
#include "engine/platform/registry.h"
#include "update/common/update_dialogs.h"
#include "update/patch/game_folder.h"
#include "update/patch/patch_members.h"
#include "update/patch/patch_texts.h"

namespace {

struct ProgramMember {
  const char* source;
  const char* program;  // in the game folder
};
// The game and its settings program, named as they are on this system.
constexpr ProgramMember kPrograms[] = {
    {"UPDATE\\SV.EXE", "SV"},
    {"UPDATE\\SVSETUP.EXE", "SVSetup"},
};

struct ArchiveMember {
  const char* source;
  const char* dest;
};
constexpr ArchiveMember kArchiveMembers[] = {
    {"UPDATE\\FIXMESSAGE.INI", "SETTING\\FIXMESSAGE.INI"},
    {"UPDATE\\SYSTEM.SO", "SCRIPT\\SYSTEM.SO"},
    {"UPDATE\\MAP290.SO", "STAGE\\MAP290\\MAP290.SO"},
    {"UPDATE\\ACTION.SO", "SCRIPT\\ACTION.SO"},
};

void add_detail(PatchOutcome* o, const std::string& what) {
  if (!o->detail.empty()) o->detail += "\n";
  o->detail += what;
}

// The rewritten archive mounts again and holds exactly what was copied.
bool archive_reads_back(const std::string& path, const std::string (&expected)[4], std::string* detail) {
  PakArchive* a = pak_mount(path.c_str(), PAK_MOUNT_READ);
  if (!a) {
    *detail = path + ": the rewritten archive does not mount";
    return false;
  }
  bool ok = true;
  for (size_t i = 0; i < 4 && ok; ++i) {
    std::string bytes;
    if (!ReadMember(a, kArchiveMembers[i].dest, &bytes) || bytes != expected[i]) {
      *detail = std::string(kArchiveMembers[i].dest) + ": reads back wrong from the rewritten archive";
      ok = false;
    }
  }
  pak_unmount(a);
  return ok;
}

// One run of the update over a game folder, in two halves. First every
// byte is written where nothing reads it yet: the mark that says an update
// is under way, the programs beside the old ones, the members into the
// archive's staging copy, the settings store with the new version beside
// the store; a failure there (a full disk) takes it all back and leaves the
// game as it was. Then the switch, which writes nothing more: the archive,
// the programs, the folder flushed, the version, and last the mark taken
// away. A run stopped in the switch leaves the mark, so the game does not
// start and the next run does it all again over whatever is there.
class UpdateRun {
 public:
  // marked: the folder held a mark before this run, so it may not be the
  // old game any more.
  UpdateRun(GameFolder* folder, PatchOutcome* outcome, bool marked)
      : folder_(*folder), o_(*outcome), switched_(marked) {}
  ~UpdateRun() { Abandon(); }

  bool Apply() {
    if (!Prepare() || !Stage()) return false;
    return Switch();
  }

 private:
  bool Fail(const std::string& what) {
    add_detail(&o_, what);
    return false;
  }

  // Mounts both archives and reads what the update brings; nothing is
  // written yet.
  bool Prepare() {
    // A read-only archive is made writable first.
    int pakFd = openat(folder_.fd(), folder_.EntryName("SV.PAK").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (pakFd >= 0 && fstat(pakFd, &st) == 0) {
      os_io_point(OsIo::kChmod);
      fchmod(pakFd, (st.st_mode & 07777) | S_IRUSR | S_IWUSR);
    }
    if (pakFd >= 0) close(pakFd);
    game_ = pak_mount(folder_.archive_path().c_str(), PAK_MOUNT_READ_WRITE);
    if (!game_) {
      o_.result |= PATCH_GAME_ARCHIVE_FAILED;
      return Fail(folder_.archive_path() + ": does not mount for writing");
    }
    update_ = pak_mount("UPDATE.PAK", PAK_MOUNT_READ);
    if (!update_) {
      o_.result |= PATCH_UPDATE_ARCHIVE_FAILED;
      return Fail("UPDATE.PAK: does not mount");
    }
    bool ok = true;
    for (size_t i = 0; i < 2; ++i)
      if (!ReadMember(update_, kPrograms[i].source, &programs_[i]))
        ok = Fail(std::string(kPrograms[i].source) + ": is not in UPDATE.PAK or does not read");
    for (size_t i = 0; i < 4; ++i) {
      if (!ReadMember(update_, kArchiveMembers[i].source, &members_[i]))
        ok = Fail(std::string(kArchiveMembers[i].source) + ": is not in UPDATE.PAK or does not read");
      int32_t h = pak_open(game_, kArchiveMembers[i].dest, 0);
      if (h < 0)
        ok = Fail(std::string(kArchiveMembers[i].dest) + ": is not in the game's archive");
      else
        file_close(h);
    }
    return ok;
  }

  bool Stage() {
    std::string detail;
    std::string mark = std::string(kPatchNewVersion) + "\r\n";
    if (!mark_.Write(folder_, kUpdateMarkName, mark, 0644, &detail) || !mark_.Commit(&detail)) return Fail(detail);
    marked_ = true;
    if (!SyncFolder(folder_)) return Fail(folder_.path() + ": the folder cannot be flushed");
    for (size_t i = 0; i < 2; ++i)
      if (ExtractMember(folder_, kPrograms[i].program, programs_[i], &staged_[i], &detail) != 1) return Fail(detail);
    for (size_t i = 0; i < 4; ++i)
      if (CopyMember(game_, kArchiveMembers[i].dest, members_[i], &detail) != 1) return Fail(detail);
    version_ = StageVersion();
    if (version_.empty()) return Fail(os_reg_store_path() + ": the new version cannot be written");
    return true;
  }

  bool Switch() {
    pak_unmount(update_);
    update_ = nullptr;
    int32_t unmounted = pak_unmount(game_);
    // Past the rename the archive is the new one, whatever came after.
    switched_ = switched_ || unmounted == 1 || game_->stage == PAK_STAGE_RENAMED;
    if (unmounted != 1) return Fail(folder_.archive_path() + ": the changed archive cannot be put in place");
    game_ = nullptr;
    std::string detail;
    for (StagedFile& program : staged_)
      if (!program.Commit(&detail)) return Fail(detail);
    if (!SyncFolder(folder_)) return Fail(folder_.path() + ": the folder cannot be flushed");
    if (!archive_reads_back(folder_.archive_path(), members_, &detail)) return Fail(detail);
    bool recorded = WriteVersion(version_);
    version_.clear();
    if (!recorded) return Fail(os_reg_store_path() + ": the new version cannot be recorded");
    if (!RemoveFile(folder_, kUpdateMarkName)) return Fail(folder_.path() + ": the update's mark cannot be removed");
    marked_ = false;
    return true;
  }

  // Takes back what did not reach its place; the mark goes too while the
  // game folder is still the old one.
  void Abandon() {
    if (update_) pak_discard(update_);
    if (game_) pak_discard(game_);
    update_ = game_ = nullptr;
    for (StagedFile& program : staged_) program.Discard();
    if (!version_.empty()) os_delete(version_.c_str());
    version_.clear();
    if (marked_ && !switched_) RemoveFile(folder_, kUpdateMarkName);
    marked_ = false;
  }

  GameFolder& folder_;
  PatchOutcome& o_;
  PakArchive* game_ = nullptr;
  PakArchive* update_ = nullptr;
  std::string programs_[2];
  std::string members_[4];
  StagedFile mark_;
  StagedFile staged_[2];
  std::string version_;  // the staged settings store
  bool marked_ = false;
  bool switched_;  // something the game reads has changed (the mark must stay)
};

}  // namespace

PatchOutcome ApplyPatch(const std::string& game_folder, const std::string& installed_version) {
  PatchOutcome o;
  GameFolder folder;
  if (!folder.Open(game_folder)) {
    o.result |= PATCH_ATTEMPTED | PATCH_GAME_ARCHIVE_FAILED;
    add_detail(&o, game_folder + ": no game folder");
    return o;
  }
  // What a run that was killed left beside the files (in a folder that was
  // not the recorded one, this is the first chance).
  os_remove_stale_staging(folder.path().c_str());
  // A run of this update that did not finish is done again, whatever the
  // recorded version says.
  std::string marked;
  bool hasMark = update_mark_read(folder.path(), &marked);
  bool unfinished = hasMark && marked == kPatchNewVersion;
  if (!IsOlderVersion(installed_version) && !unfinished) {
    o.result |= PATCH_ALREADY_DONE;
    return o;
  }
  o.result |= PATCH_ATTEMPTED;
  UpdateRun run(&folder, &o, hasMark);
  if (run.Apply()) o.result |= PATCH_UPDATED;
  return o;
}

PatchOutcome RunPatchDialog(PatchSettings* settings) {
  UpdateDialogs& dialogs = update_dialogs();
  while (dialogs.Confirm(kPatchDialogTitle, kPatchQuestion)) {
    if (!IsGameFolder(settings->game_folder)) {
      std::string chosen = settings->game_folder;
      bool found = false;
      while (dialogs.BrowseForFolder(kPatchBrowseTitle, &chosen)) {
        if (IsGameFolder(chosen)) {
          found = true;
          break;
        }
        dialogs.MessageBox(kPatchWrongFolder, kPatchCaption, MB_OK);
      }
      if (!found) continue;  // the dialog stays open
      settings->game_folder = chosen;
    }
    return ApplyPatch(settings->game_folder, settings->version);
  }
  return PatchOutcome{};
}

void ShowPatchOutcome(const PatchOutcome& o) {
  const char* text = nullptr;
  uint32_t icon = MB_ICONHAND;
  if (o.result & PATCH_UPDATED) {
    text = kPatchDone;
    icon = MB_ICONASTERISK;
  } else if (o.result & PATCH_ALREADY_DONE) {
    text = kPatchAlreadyDone;
    icon = MB_ICONASTERISK;
  } else if (o.result & PATCH_GAME_ARCHIVE_FAILED) {
    text = kPatchGameArchiveFailed;
  } else if (o.result & PATCH_UPDATE_ARCHIVE_FAILED) {
    text = kPatchUpdateArchiveFailed;
  } else if (o.result & PATCH_ATTEMPTED) {
    text = kPatchFailed;
  }
  if (!text) return;
  // The box says what it always says; what failed goes to the debug output.
  if (!(o.result & PATCH_UPDATED) && !o.detail.empty()) {
    size_t from = 0;
    while (from <= o.detail.size()) {
      size_t end = o.detail.find('\n', from);
      if (end == std::string::npos) end = o.detail.size();
      dbg_printf("svpatch: %s", o.detail.substr(from, end - from).c_str());
      from = end + 1;
    }
  }
  update_dialogs().MessageBox(text, kPatchCaption, MB_OK | icon);
}

std::string patch_lock_path() {
  std::string store = os_reg_store_path();
  size_t slash = store.find_last_of('/');
  return (slash == std::string::npos ? std::string(".") : store.substr(0, slash)) + "/svpatch.lock";
}

int patch_main() {
  // What killed runs of this program or of the self-extractor left: their
  // private folders, and a settings store written but never put in place.
  os_remove_stale_private_folders("sv");
  os_remove_stale_private_folders("sfxunzip");
  std::string store = os_reg_store_path();
  size_t slash = store.find_last_of('/');
  os_remove_stale_staging(slash == std::string::npos ? "." : store.substr(0, slash).c_str());
  // One patch applier at a time; a second start ends without a word. The
  // lock goes with the process, however it ends.
  std::string lock = patch_lock_path();
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(lock).parent_path(), ec);
  int lockFd = open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lockFd >= 0 && flock(lockFd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return 0;

  PatchSettings settings = ReadPatchSettings();
  // The staging files killed runs left in the recorded game folder go
  // before anything is asked, so a run that is declined or has nobody to
  // ask leaves none of them either. The update's mark stays: a marked
  // folder may hold part of the new game, so the game goes on refusing it
  // until a run of the update goes ahead there and finishes.
  {
    GameFolder recorded;
    if (recorded.Open(settings.game_folder)) os_remove_stale_staging(recorded.path().c_str());
  }
  pak_init();
  PatchOutcome outcome = RunPatchDialog(&settings);
  // The update has stored or discarded its archives; nothing stays mounted.
  pak_unmount_all();
  ShowPatchOutcome(outcome);
  if (lockFd >= 0) close(lockFd);
  bool failed = (outcome.result & PATCH_ATTEMPTED) && !(outcome.result & PATCH_UPDATED);
  if (failed) return 1;
  // Nothing was asked, so nothing was done.
  if (outcome.result == 0 && !update_dialogs().CanAsk()) return 2;
  return 0;
}

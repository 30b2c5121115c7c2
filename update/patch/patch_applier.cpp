#include "update/patch/patch_applier.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "engine/files/pak.h"
#include "engine/platform/message_box.h"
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
    if (!ReadMember(kArchiveMembers[i].dest, &bytes) || bytes != expected[i]) {
      *detail = std::string(kArchiveMembers[i].dest) + ": reads back wrong from the rewritten archive";
      ok = false;
    }
  }
  pak_unmount(a);
  return ok;
}

}  // namespace

PatchOutcome ApplyPatch(const std::string& game_folder, const std::string& installed_version) {
  PatchOutcome o;
  if (!IsOlderVersion(installed_version)) {
    o.result |= PATCH_ALREADY_DONE;
    return o;
  }
  GameFolder folder;
  o.result |= PATCH_ATTEMPTED;
  if (!folder.Open(game_folder)) {
    o.result |= PATCH_GAME_ARCHIVE_FAILED;
    add_detail(&o, game_folder + ": no game folder");
    return o;
  }
  // A read-only archive is made writable first.
  int pakFd = openat(folder.fd(), folder.EntryName("SV.PAK").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (pakFd >= 0 && fstat(pakFd, &st) == 0) fchmod(pakFd, (st.st_mode & 07777) | S_IRUSR | S_IWUSR);
  if (pakFd >= 0) close(pakFd);
  PakArchive* game = pak_mount(folder.archive_path().c_str(), PAK_MOUNT_READ_WRITE);
  if (!game) {
    o.result |= PATCH_GAME_ARCHIVE_FAILED;
    add_detail(&o, folder.archive_path() + ": does not mount for writing");
    return o;
  }
  PakArchive* update = pak_mount("UPDATE.PAK", PAK_MOUNT_READ);
  if (!update) {
    o.result |= PATCH_UPDATE_ARCHIVE_FAILED;
    add_detail(&o, "UPDATE.PAK: does not mount");
    return o;
  }

  bool failed = false;
  for (const ProgramMember& p : kPrograms) {
    std::string detail;
    if (ExtractMember(folder, p.program, p.source, &detail) != 1) {
      failed = true;
      add_detail(&o, detail);
    }
  }
  std::string copied[4];
  for (size_t i = 0; i < 4; ++i) {
    std::string detail;
    if (CopyMember(game, kArchiveMembers[i].dest, kArchiveMembers[i].source, &copied[i], &detail) != 1) {
      failed = true;
      add_detail(&o, detail);
    }
  }
  if (failed) return o;

  // Only an archive whose directory is on the disk and reads back counts.
  pak_unmount(update);
  if (pak_unmount(game) != 1) {
    add_detail(&o, folder.archive_path() + ": the changed members or directory could not be stored");
    return o;
  }
  std::string detail;
  if (!archive_reads_back(folder.archive_path(), copied, &detail)) {
    add_detail(&o, detail);
    return o;
  }
  if (!WriteVersion()) {
    add_detail(&o, os_reg_store_path() + ": the new version could not be recorded");
    return o;
  }
  o.result |= PATCH_UPDATED;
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
  std::string shown = text;
  if (!(o.result & (PATCH_UPDATED | PATCH_ALREADY_DONE)) && !o.detail.empty()) shown += "\n\n" + o.detail;
  update_dialogs().MessageBox(shown.c_str(), kPatchCaption, MB_OK | icon);
}

std::string patch_lock_path() {
  std::string store = os_reg_store_path();
  size_t slash = store.find_last_of('/');
  return (slash == std::string::npos ? std::string(".") : store.substr(0, slash)) + "/svpatch.lock";
}

int patch_main() {
  // One patch applier at a time; a second start ends without a word. The
  // lock goes with the process, however it ends.
  std::string lock = patch_lock_path();
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(lock).parent_path(), ec);
  int lockFd = open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lockFd >= 0 && flock(lockFd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return 0;

  PatchSettings settings = ReadPatchSettings();
  pak_init();
  PatchOutcome outcome = RunPatchDialog(&settings);
  // Whatever was written is stored before the box tells the outcome.
  pak_unmount_all();
  ShowPatchOutcome(outcome);
  if (lockFd >= 0) close(lockFd);
  bool failed = (outcome.result & PATCH_ATTEMPTED) && !(outcome.result & PATCH_UPDATED);
  return failed ? 1 : 0;
}

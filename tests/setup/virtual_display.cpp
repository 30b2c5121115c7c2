/*
 * Finds Xvfb on the PATH, starts it as a child process and reads the display number it picked from
 * a pipe. The first call of virtual_display() does all of this and sets DISPLAY; later calls
 * return the remembered name, even if it is empty. The process id is kept in g_server, so that the
 * exit handler or a failed start can stop the server.
 */
#include "tests/setup/virtual_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace {
pid_t g_server = 0;

void stop_server() {
  if (g_server <= 0) return;
  kill(g_server, SIGTERM);
  int status;
  // Waiting reaps the child, so no zombie is left and the server is gone before the program goes
  // on.
  waitpid(g_server, &status, 0);
  g_server = 0;
}

std::string find_in_path(const char* name) {
  const char* path = getenv("PATH");
  std::string all = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    std::string candidate = all.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

std::string start_server() {
  const std::string xvfb = find_in_path("Xvfb");
  if (xvfb.empty()) return {};
  int fds[2];
  if (pipe(fds) != 0) return {};
  // Xvfb writes the number it chose to the descriptor it is given, so tests
  // running side by side never race for one.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  int devnull = open("/dev/null", O_WRONLY);
  if (devnull >= 0) {
    posix_spawn_file_actions_adddup2(&actions, devnull, 1);
    posix_spawn_file_actions_adddup2(&actions, devnull, 2);
  }
  // -terminate: a test program that dies still takes its server with it,
  // once its connections close.
  std::vector<std::string> args = {xvfb, "-displayfd", "3", "-terminate", "-nolisten", "tcp",
                                   "-screen", "0", "800x600x24"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int r = posix_spawn(&pid, xvfb.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to drop its copy of the write end; otherwise the read below would never see end
  // of file if the server died early.
  close(fds[1]);
  if (devnull >= 0) close(devnull);
  if (r != 0) {
    close(fds[0]);
    return {};
  }
  g_server = pid;
  atexit(stop_server);
  std::string number;
  pollfd p = {fds[0], POLLIN, 0};
  // Reads one byte at a time up to the newline, so "99\n" gives ":99". A silence of 15 seconds,
  // end of file or an error ends the loop as well.
  while (poll(&p, 1, 15000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1) break;
    if (c == '\n') break;
    number += c;
  }
  close(fds[0]);
  // A server that reported nothing is of no use, so it is stopped here rather than left until
  // exit.
  if (number.empty()) {
    stop_server();
    return {};
  }
  return ":" + number;
}
}  // namespace

bool virtual_display_installed() { return !find_in_path("Xvfb").empty(); }

const std::string& virtual_display() {
  static const std::string name = [] {
    std::string n = start_server();
    if (!n.empty()) setenv("DISPLAY", n.c_str(), 1);
    return n;
  }();
  return name;
}

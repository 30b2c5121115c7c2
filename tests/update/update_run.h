// Running the built update programs from the tests: the program's path in
// the build, and a start with a chosen environment and current directory
// whose exit code is waited for.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace update_test {

inline std::string built_program(const char* name) {
  const char* dir = getenv("SV_TOOLS_DIR");
  // Absolute: the programs start in folders of their own.
  return std::filesystem::absolute(std::string(dir && *dir ? dir : "build/test/bin") + "/" + name).string();
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Starts args[0] with the arguments, our environment plus the given
// variables (an empty value removes one), in cwd, output appended to log;
// its process id, or 0.
inline pid_t start_args(std::vector<std::string> args, const std::map<std::string, std::string>& vars,
                        const std::string& cwd, const std::string& log) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    std::string key = kv.substr(0, kv.find('='));
    if (!vars.count(key)) env.push_back(kv);
  }
  for (const auto& [k, v] : vars)
    if (!v.empty()) env.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  int r = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return r == 0 ? pid : 0;
}

// The exit code of a wait status; -1 when a signal ended the program.
inline int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

inline int run_args(std::vector<std::string> args, const std::map<std::string, std::string>& vars,
                    const std::string& cwd, const std::string& log) {
  pid_t pid = start_args(std::move(args), vars, cwd, log);
  if (pid == 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return exit_code(status);
}

inline int run(const std::string& program, const std::map<std::string, std::string>& vars,
               const std::string& cwd, const std::string& log) {
  return run_args({program}, vars, cwd, log);
}

// One run of a program among several.
struct Job {
  std::vector<std::string> args;
  std::map<std::string, std::string> vars;
  std::string cwd, log;
  int rc = -2;  // the exit code once run (-1: ended by a signal)
};

// Runs the jobs, at most width at a time; each gets its exit code.
inline void run_all(std::vector<Job*> jobs, int width) {
  std::map<pid_t, Job*> running;
  size_t next = 0;
  while (next < jobs.size() || !running.empty()) {
    while (next < jobs.size() && static_cast<int>(running.size()) < width) {
      Job* j = jobs[next++];
      pid_t pid = start_args(j->args, j->vars, j->cwd, j->log);
      if (pid == 0)
        j->rc = -1;
      else
        running[pid] = j;
    }
    if (running.empty()) continue;
    int status = 0;
    pid_t pid = waitpid(-1, &status, 0);
    if (pid < 0) {
      if (errno == EINTR) continue;
      break;
    }
    auto it = running.find(pid);
    if (it == running.end()) continue;
    it->second->rc = exit_code(status);
    running.erase(it);
  }
}

// Everything below a folder, relative names, sorted.
inline std::vector<std::string> listing(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    out.push_back(std::filesystem::relative(it->path(), dir).generic_string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace update_test

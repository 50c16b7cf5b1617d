// A benchmark row that times a whole process: the program is started, waited for and timed.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace norvane::bench {

// Runs Program with Args, NORVANE_KEY=Key in place of any NORVANE_KEY of the environment;
// the seconds from start to exit, or -1 when it could not start or failed.
inline double RunProgramSeconds(std::string Program, std::vector<std::string> Args,
                                const std::string& Key) {
  std::vector<char*> argv;
  argv.push_back(Program.data());
  for (auto& a : Args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env{"NORVANE_KEY=" + Key};
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string(*e).rfind("NORVANE_KEY=", 0) != 0) env.emplace_back(*e);
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, Program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
    return -1;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

}  // namespace norvane::bench

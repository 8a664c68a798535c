// Starting helper programs for the reliability tests and talking to them
// through their standard input and output.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace fakturi::testing {

// A running child process whose standard input and output are pipes to us.
// The destructor kills (SIGKILL) and reaps a child that is still running.
class ChildProcess {
 public:
  // Starts `program` with `arguments`. Throws std::system_error when it cannot.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Writes `text` to the child's standard input.
  void write(const std::string& text);
  // Closes the child's standard input.
  void close_input();

  // The next line of the child's output without its line break; none when
  // the output ended or nothing complete came within `timeout`.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout);
  // Everything the child writes until its output ends (it exits).
  std::string read_all();

  // Sends SIGKILL.
  void kill();
  // Waits for the child to end; the wait status as waitpid gives it.
  int wait();

 private:
  bool fill(std::chrono::milliseconds timeout);

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  std::string buffer_;
};

// "exited with 0", "killed by signal 9", ... for test messages.
std::string describe_status(int status);

}  // namespace fakturi::testing

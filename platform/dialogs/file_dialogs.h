#pragma once
// Native open and save dialogs behind one interface, with a scripted stand-in for tests.
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::dialogs {

struct FileFilter {
  std::string name;                     // "Supported Files"
  std::vector<std::string> extensions;  // without dots, matched as written
  bool operator==(const FileFilter&) const = default;
};

struct DialogRequest {
  enum class Kind { Open, Save };
  Kind kind = Kind::Open;
  std::optional<std::string> title;
  std::vector<FileFilter> filters;
  std::optional<std::string> default_name;  // save dialogs only
  bool operator==(const DialogRequest&) const = default;
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // Blocks until the user chose a file (its path) or cancelled (none).
  virtual std::optional<std::filesystem::path> pick_file(const DialogRequest& request) = 0;
  virtual std::optional<std::filesystem::path> save_file(const DialogRequest& request) = 0;
  // The program that could not be started for the last dialog (none: the dialog ran).
  virtual std::optional<std::string> missing_program() const { return std::nullopt; }
};

// Answers from a list, in order; an exhausted list cancels. Records every request.
class ScriptedDialogs final : public FileDialogs {
 public:
  std::deque<std::optional<std::filesystem::path>> answers;
  std::vector<DialogRequest> requests;
  std::optional<std::string> missing;  // reported as the missing program
  std::optional<std::string> missing_program() const override { return missing; }

  void answer(std::optional<std::filesystem::path> p) { answers.push_back(std::move(p)); }
  std::optional<std::filesystem::path> pick_file(const DialogRequest& request) override { return next(request); }
  std::optional<std::filesystem::path> save_file(const DialogRequest& request) override { return next(request); }

 private:
  std::optional<std::filesystem::path> next(const DialogRequest& request) {
    requests.push_back(request);
    if (answers.empty()) return std::nullopt;
    auto a = std::move(answers.front());
    answers.pop_front();
    return a;
  }
};

// The desktop's dialogs: zenity, run with an argument vector (no shell). A missing zenity
// cancels every dialog and says so once on standard error.
std::shared_ptr<FileDialogs> system_dialogs();

// The zenity argument vector for a request (program name first); exposed for tests.
std::vector<std::string> zenity_arguments(const DialogRequest& request);

}  // namespace platform::dialogs

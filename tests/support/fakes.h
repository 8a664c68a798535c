// Fakes of what the window uses from outside, and a fixture that builds a
// real App over a fresh folder with them.
#pragma once

#include "platform/desktop.h"
#include "platform/keyboard.h"
#include "tests/support/temp_dir.h"
#include "tests/support/windir.h"
#include "ui/app.h"
#include "ui/file_dialogs.h"
#include "ui/message_boxes.h"

#include <gtest/gtest.h>

#include <QString>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

class QPushButton;
class QWidget;

// Lets failing checks print a QString as its text.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace fakturi::testing {

// Records every box; answers yes/no questions from a queue (no when empty).
class FakeMessageBoxes : public MessageBoxes {
 public:
  enum class Kind { error, information, warning, question };
  struct Box {
    Kind kind;
    QString title;
    QString text;
  };

  void error(const QString& title, const QString& text) override;
  void information(const QString& title, const QString& text) override;
  void warning(const QString& title, const QString& text) override;
  bool ask_yes_no(const QString& title, const QString& text) override;

  std::vector<Box> shown;
  std::deque<bool> answers;
  // Runs while a box is open, as if the user acted before closing it.
  std::function<void(const Box&)> on_show;
};

// Records the files it is asked to open; fails with `failure` when set.
class FakeDesktop : public Desktop {
 public:
  void open(const std::filesystem::path& file) override;

  std::vector<std::filesystem::path> opened;
  std::optional<std::string> failure;
};

// Answers file dialogs from a queue (cancelled when empty) and records what was asked.
class FakeFileDialogs : public FileDialogs {
 public:
  struct Request {
    bool save = false;
    QString title;
    std::filesystem::path start;  // the suggested file, or the folder to open in
    QString filter;
  };

  std::optional<std::filesystem::path> save_file(const QString& title,
                                                 const std::filesystem::path& suggested,
                                                 const QString& filter) override;
  std::optional<std::filesystem::path> open_file(const QString& title,
                                                 const std::filesystem::path& folder,
                                                 const QString& filter) override;

  std::vector<Request> asked;
  std::deque<std::optional<std::filesystem::path>> answers;
};

// A "Windows" keyboard that records the calls it gets.
class FakeKeyboard : public KeyboardLayouts {
 public:
  bool is_windows() const override { return windows; }
  Handle get_keyboard_layout(std::uint32_t thread_id) override;
  Handle load_keyboard_layout(std::u16string_view id, unsigned flags) override;
  void activate_keyboard_layout(Handle layout, unsigned flags) override;

  bool windows = true;
  Handle active = 0x409;            // the layout active now
  Handle macedonian = 0x42f042f;    // what loading the Macedonian layout gives; 0 fails
  std::vector<std::string> calls;   // "get", "load 0000042F 1", "activate 0x409 0"
};

// A real App over a fresh folder, with fakes for the boxes, the desktop and
// the keyboard. WINDIR points at a folder with Liberation Sans as Arial.
class AppTest : public ::testing::Test {
 protected:
  AppTest();
  ~AppTest() override;

  // (Re)creates the window over the same folder, as a new start would.
  void start();

  // Types `text` into `field` as the user would (replacing what it held).
  static void type(QWidget* field, const QString& text);
  // The button of the window with exactly this text; fails the test when missing.
  QPushButton* button(const QString& text) const;
  // Clicks the button with this text.
  void click(const QString& text);

  // Boxes shown so far, as "kind|title|text" lines, for easy comparison.
  std::vector<std::string> box_lines() const;

  TempDir dir;
  FakeMessageBoxes boxes;
  FakeDesktop desktop;
  FakeKeyboard keyboard;
  std::unique_ptr<App> app;
};

// Runs `sql` (one or more statements) on the database file `db` through a
// connection of its own, as another program would; fails the test on an error.
void run_sql(const std::filesystem::path& db, const std::string& sql);

}  // namespace fakturi::testing

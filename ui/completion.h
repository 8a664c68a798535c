// Completion of a single-line entry from a list of known texts: while the
// user types, a popup lists the entries that contain what is typed anywhere
// in their text, ignoring letter case (Unicode case folding, so Cyrillic and
// Latin alike), in the order of the list.
#pragma once

#include <QAbstractListModel>
#include <QString>

#include <cstddef>
#include <functional>
#include <vector>

class QCompleter;
class QLineEdit;

namespace fakturi {

// One entry of a completion list.
struct CompletionEntry {
  QString text;    // what the entry shows and puts into the field when chosen
  QString detail;  // shown dimmer beside the text; may be empty
  QString key;     // the case-folded text that typing is matched against
};

// An entry matched by its text.
CompletionEntry completion_entry(QString text, QString detail = {});

// The entries matching what was typed last, for QCompleter's popup.
class CompletionModel : public QAbstractListModel {
  Q_OBJECT

 public:
  // The detail text of an entry.
  static constexpr int DETAIL_ROLE = Qt::UserRole;

  explicit CompletionModel(QObject* parent = nullptr);

  // Replaces the entries; the last filter applies to the new ones.
  void set_entries(std::vector<CompletionEntry> entries);
  const std::vector<CompletionEntry>& entries() const { return entries_; }

  // Keeps the entries whose key contains `typed`, case-folded; none when
  // `typed` is empty.
  void filter(const QString& typed);

  // The position in entries() of the matching row `row`.
  std::size_t entry_of(int row) const { return matches_.at(static_cast<std::size_t>(row)); }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  void match();

  std::vector<CompletionEntry> entries_;
  std::vector<std::size_t> matches_;
  QString typed_;
};

// Gives `field` completion from `model`. What the user types (not a text set
// by the program) filters the model and, while the field has the focus and
// something matches, opens or updates the popup below it. No entry is
// current until the user moves to one with the arrow keys; Enter or a click
// chooses it, Escape or Tab closes the popup and leaves the typed text as it
// is. Choosing puts the entry's text into the field and then calls `chosen`
// with the entry's position in model->entries(). The completer belongs to
// `field`; `model` must outlive it.
QCompleter* attach_completion(QLineEdit* field, CompletionModel* model,
                              std::function<void(std::size_t entry)> chosen);

}  // namespace fakturi

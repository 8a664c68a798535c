// What the new-invoice form remembers of the invoices already issued: the
// known buyers and items, read off the window's thread, and the completion
// they give the buyer's name and tax number and the item description.
#pragma once

#include "core/store.h"
#include "ui/background.h"
#include "ui/completion.h"

#include <QObject>

#include <cstddef>
#include <memory>
#include <vector>

class QEvent;
class QLineEdit;
class QWidget;

namespace fakturi {

class FormMemory : public QObject {
  Q_OBJECT

 public:
  // Reads through a handle of its own on `db`'s store, for its reading
  // thread; knows nothing until the first refresh() or set_lists().
  // Throws DatabaseError when the handle cannot be opened.
  explicit FormMemory(const Store& db, QObject* parent = nullptr);
  // Waits for a read in progress to end.
  ~FormMemory() override;

  // Completion of the buyer's name and tax number from the known buyers.
  // Choosing a buyer in either field puts its name, address and tax number
  // into the three fields.
  void attach_buyer(QLineEdit* name, QLineEdit* address, QLineEdit* tax_no);

  // Completion of the item description from the known items. Choosing an
  // item puts its description, unit, price and rate into the four fields.
  void attach_item(QLineEdit* description, QLineEdit* unit, QLineEdit* price, QLineEdit* vat_rate);

  // Reads both lists again on a thread of its own and puts them in place
  // when done. Called while a read runs, it reads once more after that one.
  // A failed read keeps the lists there were.
  // Before the window of the attached fields has painted its first frame,
  // the read waits for that frame: start-up shows the window first.
  void refresh();

  // Puts these lists in place at once, as a finished read does.
  void set_lists(std::vector<KnownBuyer> buyers, std::vector<KnownItem> items);

  const std::vector<KnownBuyer>& buyers() const;
  const std::vector<KnownItem>& items() const;

  // True from refresh() until its lists, or its failure, are in.
  bool reading() const { return reading_; }

 protected:
  // The first frame of the fields' window, which a first read waits for.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The lists with their completion entries, built together so that a read
  // can build them off the window's thread too.
  struct Lists;
  static Lists make_lists(std::vector<KnownBuyer> buyers, std::vector<KnownItem> items);

  // Makes the first read wait for the first frame of the field's window.
  void watch_window(QWidget* field);
  void start_read();
  void finish_read(std::shared_ptr<Lists> lists);
  void put(Lists lists);

  std::unique_ptr<Store> db_;
  std::unique_ptr<Lists> lists_;
  CompletionModel* names_;
  CompletionModel* tax_numbers_;
  CompletionModel* descriptions_;
  QWidget* window_ = nullptr;  // of the attached fields, until it has painted
  bool painted_ = false;
  bool reading_ = false;
  bool read_again_ = false;
  BackgroundWork reader_;  // last: it waits for a read that uses the rest
};

}  // namespace fakturi

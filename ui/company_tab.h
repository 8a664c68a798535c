// The company tab: the issuing company's name, address, tax number and
// contact, kept in the store's settings and printed on every PDF made after
// they are saved.
#pragma once

#include "ui/tab_context.h"

#include <QWidget>

#include <string>
#include <utility>
#include <vector>

class QLineEdit;

namespace fakturi {

class CompanyTab : public QWidget {
  Q_OBJECT

 public:
  // Builds the tab and fills its fields with the stored details once.
  // Throws DatabaseError when they cannot be read.
  explicit CompanyTab(const TabContext& context, QWidget* parent = nullptr);

  // Stores the four fields, trimmed, in one transaction and confirms; the
  // fields keep the text as typed. A failed store is shown, nothing stored.
  void save_settings();

 signals:
  // The stored company details have changed.
  void company_details_changed();

 private:
  void build_settings();
  void load_settings();

  TabContext context_;
  // Key and field, in the order of the four keys.
  std::vector<std::pair<std::string, QLineEdit*>> setting_vars_;
};

}  // namespace fakturi

#include "ui/completion.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QCompleter>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <utility>

namespace fakturi {
namespace {

// How many rows the popup shows before it scrolls.
constexpr int VISIBLE_ROWS = 8;
// The rows whose texts size the popup: the first ones, which it shows first.
constexpr int SIZING_ROWS = 100;
// Space left and right of the texts of a row, and above and below them.
constexpr int TEXT_MARGIN = 4;
constexpr int ROW_PADDING = 8;

// The space between an entry's text and its detail.
int gap(const QFontMetrics& metrics) { return metrics.averageCharWidth() * 3; }

// Paints an entry's text at the left and its detail, dimmer, at the right;
// the detail gives way to the text when both do not fit.
class EntryDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QString text = item.text;
    const QString detail = index.data(CompletionModel::DETAIL_ROLE).toString();
    item.text.clear();
    const QWidget* view = item.widget;
    QStyle* style = view != nullptr ? view->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, view);

    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &item, view)
                           .adjusted(TEXT_MARGIN, 0, -TEXT_MARGIN, 0);
    const bool selected = (item.state & QStyle::State_Selected) != 0;
    const QColor color = item.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    QColor dim = color;
    dim.setAlphaF(selected ? 0.8 : 0.6);

    const QFontMetrics metrics = item.fontMetrics;
    const int space = gap(metrics);
    int detail_width = 0;
    if (!detail.isEmpty()) {
      // Whole pixels, rounded down, can fall short of the text's own width.
      const int wanted = metrics.horizontalAdvance(detail) + 2;
      const int left_over = area.width() - metrics.horizontalAdvance(text) - space;
      detail_width = std::min(wanted, std::max(left_over, area.width() / 4));
    }
    const int text_room = detail_width > 0 ? area.width() - detail_width - space : area.width();

    painter->save();
    painter->setFont(item.font);
    painter->setPen(color);
    painter->drawText(QRect(area.left(), area.top(), text_room, area.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(text, Qt::ElideRight, text_room));
    if (detail_width > 0) {
      painter->setPen(dim);
      painter->drawText(
          QRect(area.right() - detail_width + 1, area.top(), detail_width, area.height()),
          Qt::AlignRight | Qt::AlignVCenter,
          metrics.elidedText(detail, Qt::ElideRight, detail_width));
    }
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QStyledItemDelegate::sizeHint(option, index) + QSize(0, ROW_PADDING);
  }
};

// Drives one field's completer: filters on what the user types and shows,
// updates or hides the popup.
class CompletionDriver final : public QObject {
 public:
  CompletionDriver(QLineEdit* field, CompletionModel* model,
                   std::function<void(std::size_t)> chosen)
      : QObject(field), field_(field), model_(model), chosen_(std::move(chosen)) {
    completer_ = new QCompleter(model, this);
    completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer_->setMaxVisibleItems(VISIBLE_ROWS);
    // Not QLineEdit::setCompleter: the field would filter by prefix and put
    // every highlighted entry into itself. The completer still watches the
    // field, so the popup does not count as leaving the field.
    completer_->setWidget(field);

    connect(field, &QLineEdit::textEdited, this, [this](const QString& text) {
      filtering_ = true;
      model_->filter(text);
      filtering_ = false;
      update_popup();
    });
    // New lists while the popup is open: show what matches of them.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
      if (!filtering_ && popup_ != nullptr && popup_->isVisible()) update_popup();
    });
    connect(completer_, qOverload<const QModelIndex&>(&QCompleter::activated), this,
            [this](const QModelIndex& index) { choose(index); });
  }

  QCompleter* completer() const { return completer_; }

 private:
  void update_popup() {
    if (!field_->hasFocus() || model_->rowCount() == 0) {
      if (popup_ != nullptr) popup_->hide();
      return;
    }
    if (popup_ == nullptr) make_popup();
    completer_->complete(QRect(0, 0, popup_width(), field_->height()));
    // QCompleter makes the first row current, and Enter or Tab would then
    // choose it: the user has to pick a row before anything is chosen.
    popup_->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  }

  // Made when first needed rather than with the form, which shows sooner.
  void make_popup() {
    popup_ = new QListView;
    popup_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    popup_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    popup_->setSelectionBehavior(QAbstractItemView::SelectRows);
    popup_->setSelectionMode(QAbstractItemView::SingleSelection);
    popup_->setUniformItemSizes(true);
    popup_->setTextElideMode(Qt::ElideRight);
    completer_->setPopup(popup_);  // the completer owns it from here
    popup_->setItemDelegate(new EntryDelegate(popup_));
    popup_->setAccessibleName(field_->accessibleName());
  }

  // Wide enough for the texts and details of the first rows, at least as
  // wide as the field and at most to the right edge of the window.
  int popup_width() const {
    const QAbstractItemView* popup = popup_;
    const QFontMetrics metrics = popup->fontMetrics();
    int text = 0;
    int detail = 0;
    for (int row = 0; row < std::min(model_->rowCount(), SIZING_ROWS); ++row) {
      const CompletionEntry& entry = model_->entries()[model_->entry_of(row)];
      text = std::max(text, metrics.horizontalAdvance(entry.text));
      detail = std::max(detail, metrics.horizontalAdvance(entry.detail));
    }
    // The frame, the style's own margins around a row's text, ours, and a
    // scroll bar when there are more rows than show.
    const int chrome = 2 * popup->frameWidth() + 2 * TEXT_MARGIN + 4 * metrics.averageCharWidth() +
                       popup->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int wanted = text + (detail > 0 ? gap(metrics) + detail : 0) + chrome;
    const QWidget* window = field_->window();
    const int room = window->width() - field_->mapTo(window, QPoint(0, 0)).x();
    return std::clamp(wanted, field_->width(), std::max(field_->width(), room));
  }

  void choose(const QModelIndex& index) {
    const auto* rows = qobject_cast<const QAbstractProxyModel*>(completer_->completionModel());
    const QModelIndex row = rows != nullptr ? rows->mapToSource(index) : index;
    if (!row.isValid() || row.row() >= model_->rowCount()) return;
    const std::size_t entry = model_->entry_of(row.row());
    field_->setText(model_->entries()[entry].text);
    if (chosen_) chosen_(entry);
  }

  QLineEdit* field_;
  CompletionModel* model_;
  std::function<void(std::size_t)> chosen_;
  QCompleter* completer_ = nullptr;
  QListView* popup_ = nullptr;
  bool filtering_ = false;
};

}  // namespace

CompletionEntry completion_entry(QString text, QString detail) {
  QString key = text.toCaseFolded();
  return {std::move(text), std::move(detail), std::move(key)};
}

CompletionModel::CompletionModel(QObject* parent) : QAbstractListModel(parent) {}

void CompletionModel::set_entries(std::vector<CompletionEntry> entries) {
  beginResetModel();
  entries_ = std::move(entries);
  match();
  endResetModel();
}

void CompletionModel::filter(const QString& typed) {
  beginResetModel();
  typed_ = typed.toCaseFolded();
  match();
  endResetModel();
}

void CompletionModel::match() {
  matches_.clear();
  if (typed_.isEmpty()) return;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].key.contains(typed_)) matches_.push_back(i);
  }
}

int CompletionModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(matches_.size());
}

QVariant CompletionModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const CompletionEntry& entry = entries_[entry_of(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return entry.text;
    case DETAIL_ROLE:
      return entry.detail;
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole:
      return entry.detail.isEmpty() ? entry.text
                                    : entry.text + QStringLiteral(" — ") + entry.detail;
    default:
      return {};
  }
}

QCompleter* attach_completion(QLineEdit* field, CompletionModel* model,
                              std::function<void(std::size_t entry)> chosen) {
  return (new CompletionDriver(field, model, std::move(chosen)))->completer();
}

}  // namespace fakturi

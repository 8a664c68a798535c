// The order in which Tab walks through the fields and buttons of each tab.
#pragma once

namespace fakturi {

class App;

// Sets the Tab order of the three tabs, once they are built: on the
// new-invoice tab the header fields, the note, the add row, the item table and
// its button come before the action buttons at the top; on the list tab the
// search field and "Освежи" lead to the table before the buttons that act on
// its selection; the company tab keeps the order of its rows.
void set_tab_order(App& app);

}  // namespace fakturi

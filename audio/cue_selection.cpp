// Selecting a cue: every way of making a cue current ends here.
#include "main_window.h"
#include "shared_state.h"

#include <QTableWidget>

void TForm1::CueListClicked() {
    QTableWidgetItem* first = Cuelist->item(0, 0);
    if (!first || first->text().isEmpty()) return;
    s.CurrentCue = selectedRow();
}

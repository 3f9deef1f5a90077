/*
 * Tests the main window's cue grid: the text, strip and number columns, the text column's width
 * with and without a scroll bar, and the strip colours for each slot and for a sounding cue. They
 * also cover a read asked for while another read is still running, font settings feeding the row
 * height and menus, and the device menu. Every test starts from AppFixture's fresh settings and
 * real windows.
 */
#include "app_fixture.h"
#include "cue_list_view.h"
#include "record_fixture.h"

#include <QAction>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QStyle>
#include <QTableWidget>

namespace {

// Samples the pixel at the centre of a row's strip cell (column 1) from a grab of the viewport;
// the window must already be shown and laid out for the grab to hold painted rows.
QColor stripPixel(MainWindow& f, int row) {
    const QRect cell = child<QTableView>(f, "cueList")
                           ->visualRect(child<QTableView>(f, "cueList")->model()->index(row, 1));
    const QImage image = child<QTableView>(f, "cueList")->viewport()->grab().toImage();
    return image.pixelColor(cell.center());
}

} // namespace

TEST_F(AppFixture, GridShowsCuesWithWidthsAndStripColours) {
    QByteArray bytes = records({1, 2, 3});
    bytes[2 * 444 + 436 + 1] = '1'; // cue 3 plays on the background slot
    writeFile(file("three.cue"), bytes);
    start();
    // A fixed size, shown on screen, gives the grid a real width for the width checks and painted
    // pixels for stripPixel.
    form->resize(858, 700);
    form->show();
    form->readCues(file("three.cue"));
    MainWindow& f = *form;
    ASSERT_EQ(f.rowCount(), 3);
    EXPECT_EQ(cellText(child<QTableView>(f, "cueList"), 0, 0), "1");
    EXPECT_EQ(cellText(child<QTableView>(f, "cueList"), 2, 0), "3");
    EXPECT_EQ(cellText(child<QTableView>(f, "cueList"), 1, 2), "Cue 2");
    EXPECT_EQ(cellText(child<QTableView>(f, "cueList"), 1, 1), "");
    // The strip column stays 16 wide once the show is read.
    EXPECT_EQ(child<QTableView>(f, "cueList")->columnWidth(1), 16);
    // The list's width less 52, or less where the number column would push it past the edge.
    const int room = child<QTableView>(f, "cueList")->width() -
                     2 * child<QTableView>(f, "cueList")->frameWidth() -
                     child<QTableView>(f, "cueList")->columnWidth(0) - 16;
    // Without a scroll bar the text column takes the list's width less 52, capped at what the
    // frame, number column and strip leave.
    EXPECT_EQ(child<QTableView>(f, "cueList")->columnWidth(2),
              std::min(child<QTableView>(f, "cueList")->width() - 52, room));
    EXPECT_EQ(cues->cueCount(), 3);

    // Row 1 is now sounding, so each of the three rows stands for one case: plain, sounding and
    // background slot, each with its own colour.
    cues->setSounding(1, true);
    EXPECT_EQ(stripPixel(f, 0), QColor(0x1E, 0x90, 0xFF));
    EXPECT_EQ(stripPixel(f, 1), QColor(0x00, 0xFF, 0x00));
    EXPECT_EQ(stripPixel(f, 2), QColor(0x00, 0x00, 0x8B));
    f.selectRow(0);
    EXPECT_EQ(stripPixel(f, 0), QColor(0x1E, 0x90, 0xFF)); // selection leaves the strip alone
}

// Two hundred records are enough to overflow the list and bring in a vertical scroll bar.
TEST_F(AppFixture, OverflowingListNarrowsTheTextColumnAndEmptyFileKeepsRows) {
    QByteArray many;
    for (int i = 0; i < 200; ++i)
        many += RawRecord::cue(i).bytes();
    writeFile(file("many.cue"), many);
    writeFile(file("empty.cue"), QByteArray());
    start();
    form->readCues(file("many.cue"));
    EXPECT_EQ(form->rowCount(), 200);
    const int room =
        child<QTableView>(*form, "cueList")->width() -
        2 * child<QTableView>(*form, "cueList")->frameWidth() -
        child<QTableView>(*form, "cueList")->columnWidth(0) - 16 -
        child<QTableView>(*form, "cueList")->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // With the scroll bar the offset grows from 52 to 68, and the room also loses the scroll bar's
    // extent.
    EXPECT_EQ(child<QTableView>(*form, "cueList")->columnWidth(2),
              std::min(child<QTableView>(*form, "cueList")->width() - 68, room));
    EXPECT_EQ(cellText(child<QTableView>(*form, "cueList"), 199, 2), "Cue 199");
    form->readCues(file("empty.cue"));
    // An empty file still counts as loaded and becomes the current file, though the window holds
    // no show.
    EXPECT_TRUE(cues->loaded());
    EXPECT_EQ(form->rowCount(), 200); // the rows stay, empty: no cue of the old show is left
    EXPECT_EQ(cellText(child<QTableView>(*form, "cueList"), 199, 2), "");
    EXPECT_EQ(cues->cueCount(), 0);
    EXPECT_FALSE(form->holdsShow());
    EXPECT_EQ(cues->file().path, file("empty.cue"));
}

TEST_F(AppFixture, ReadCuesWhileReadingReturnsAtOnce) {
    writeFile(file("three.cue"), records({1, 2, 3}));
    // Two whole records followed by ten stray bytes, which raises the message about a partial cue.
    writeFile(file("part.cue"), records({1, 2}) + QByteArray(10, 'x'));
    start();
    // The message about the part of a cue shows while the first show is read: a read asked
    // for meanwhile (by the activation its closing causes) reads nothing.
    dialogs.onMessage = [this] { form->readCues(file("three.cue")); };
    form->readCues(file("part.cue"));
    // Cleared so that no later message starts another read.
    dialogs.onMessage = nullptr;
    EXPECT_EQ(form->rowCount(), 2);
    EXPECT_EQ(cues->file().path, file("part.cue"));
}

TEST_F(AppFixture, StartupWidthsRowHeightAndFontMenus) {
    setting("Settings:Font", "Verdana,16,0");
    start();
    MainWindow& f = *form;
    // A 16-point font gives rows 29 pixels high.
    EXPECT_EQ(child<QTableView>(f, "cueList")->verticalHeader()->defaultSectionSize(), 29);
    const int first = child<QTableView>(f, "cueList")->columnWidth(0);
    // The number column is sized to fit four digits in the list's font.
    EXPECT_EQ(first, child<CueListView>(f, "cueList")->textWidth("8888"));
    EXPECT_EQ(child<QTableView>(f, "cueList")->columnWidth(1), 100);
    // The fourth size entry sets 18 points, and the first family entry sets Arial.
    child<QMenu>(f, "fontSizeMenu")->actions().at(3)->trigger();
    child<QMenu>(f, "fontFamilyMenu")->actions().at(0)->trigger();
    EXPECT_EQ(child<QTableView>(f, "cueList")->font().pointSize(), 18);
    EXPECT_EQ(child<QTableView>(f, "cueList")->font().family(), "Arial");
    EXPECT_EQ(child<QTableView>(f, "cueList")->columnWidth(0), first); // kept until the next start
    const QStringList families = [&] {
        QStringList l;
        for (QAction* a : child<QMenu>(f, "fontFamilyMenu")->actions())
            l << a->text();
        return l;
    }();
    EXPECT_EQ(families, QStringList({"Arial", "Courier New", "Helvetica", "Tahoma",
                                     "Times New Roman", "Verdana"}));
}

TEST_F(AppFixture, RowHeightFollowsTheFontSize) {
    // Font size and the row height it should give; 12 and 13 both give 24.
    const std::pair<int, int> cases[] = {{12, 24}, {13, 24}, {14, 25}, {16, 29}, {18, 32}};
    for (const auto& [size, height] : cases) {
        setting("Settings:Font", QString("Verdana,%1,0").arg(size));
        start();
        EXPECT_EQ(child<QTableView>(*form, "cueList")->verticalHeader()->defaultSectionSize(),
                  height)
            << size;
        // Dropping windows and engine between sizes makes each start read the newly written font
        // setting.
        stop();
    }
}

TEST_F(AppFixture, MenusAndDeviceListAreComplete) {
    start();
    MainWindow& f = *form;
    // Index 0 is checked because SetUp wrote device 0 before the start.
    EXPECT_EQ(child<QMenu>(f, "deviceMenu")->actions().at(0)->text(), "No sound");
    EXPECT_EQ(child<QMenu>(f, "deviceMenu")->actions().at(1)->text(), "Default");
    EXPECT_TRUE(child<QMenu>(f, "deviceMenu")->actions().at(0)->isChecked());
    EXPECT_TRUE(child<QAction>(f, "newCueFileAction")->isEnabled());
    EXPECT_EQ(child<QAction>(f, "newCueFileAction")->text(), "New Cue File...");
    EXPECT_EQ(child<QAction>(f, "makePlaylistAction")->text(), "Create playlist from files");
    EXPECT_EQ(child<QAction>(f, "backupAction")->text(), "Backup/Save As...");
    EXPECT_EQ(child<QMenu>(f, "playKeyMenu")->title(), "Set \"Play\" Key");
    // Choosing Default moves the check away from No sound and stores device 1 in the window's
    // settings.
    child<QMenu>(f, "deviceMenu")->actions().at(1)->trigger();
    EXPECT_TRUE(child<QMenu>(f, "deviceMenu")->actions().at(1)->isChecked());
    EXPECT_FALSE(child<QMenu>(f, "deviceMenu")->actions().at(0)->isChecked());
    EXPECT_EQ(form->settings().outputDevice, 1);
}

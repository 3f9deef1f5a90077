// Files dropped on the cue list from a file manager: cues at the drop row in the dropped
// order, the files that cannot play named in one message, one undo step.
#include "cue_list_model.h"
#include "record_fixture.h"
#include "show_controller.h"
#include "show_fixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QTableView>
#include <QUrl>

namespace {

class FileDrops : public ShowFixture {
  protected:
    MainWindow& openTwoCues() {
        const QString t = tone("t.wav", 0.5);
        return openShow({NamedCue("One", t), NamedCue("Two", t)});
    }
    // Drags `paths` over the list and drops them on `row` (-1: below the last row).
    bool drop(MainWindow& f, const QStringList& paths, int row) {
        auto* list = child<QTableView>(f, "cueList");
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        data.setUrls(urls);
        const QPoint at = row >= 0 ? list->visualRect(list->model()->index(row, 2)).center()
                                   : QPoint(20, list->viewport()->height() - 5);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &dropped);
        EXPECT_TRUE(dropped.isAccepted());
        QCoreApplication::processEvents(); // the cues are made once the drop has returned
        return true;
    }
    QStringList texts() const {
        QStringList shown;
        for (int i = 0; i < cues->cueCount(); ++i)
            shown << cues->cue(i).text;
        return shown;
    }
};

} // namespace

TEST_F(FileDrops, DroppedFilesBecomeCuesAtTheRowInOneUndoStep) {
    MainWindow& f = openTwoCues();
    select(1);
    const QByteArray before = readFile(showPath());
    const QString song = tone("song.live.wav", 0.5);
    const QString other = tone("other.wav", 0.5);
    const QString list = file("set.m3u");
    writeFile(list, (song + "\n" + other + "\n").toUtf8());
    writeFile(file("notes.wav"), "this is no sound"); // a sound's name, not a sound
    QDir().mkpath(file("folder"));
    QFile::copy(song, file("folder/10 b.wav"));
    QFile::copy(song, file("folder/2 a.wav"));
    dialogs.answers = {false}; // the folder: a cue per file

    ASSERT_TRUE(
        drop(f, {song, list, file("notes.wav"), file("missing.wav"), file("folder"), other}, 1));
    EXPECT_EQ(texts(), QStringList({"One", "song.live", "set", "2 a", "10 b", "other", "Two"}));
    // One message names every file that cannot play.
    ASSERT_FALSE(dialogs.messages.isEmpty());
    EXPECT_TRUE(dialogs.messages.last().contains("notes.wav"));
    EXPECT_TRUE(dialogs.messages.last().contains("missing.wav"));
    EXPECT_FALSE(dialogs.messages.last().contains("other.wav"));
    // Every other field as Add gives it; the list holds what the file holds.
    EXPECT_EQ(cues->cue(2).settings.soundFile, list);
    EXPECT_EQ(cues->cue(1).settings.fadeTenths, f.settings().fadeSeconds);
    EXPECT_EQ(cues->cue(1).settings.startLeft, 100);
    EXPECT_EQ(CueRecordCount(cues->file()), 7);
    // The cue that was current stays current, renumbered; what GO plays is what is shown.
    EXPECT_EQ(show->currentCue(), 6);
    EXPECT_EQ(f.selectedRow(), 6);
    EXPECT_EQ(show->playCueNumber(), 7);

    child<QAction>(f, "undoAction")->trigger(); // the whole drop at once
    EXPECT_EQ(readFile(showPath()), before);
    EXPECT_EQ(texts(), QStringList({"One", "Two"}));
    EXPECT_EQ(show->playCueNumber(), 2);
}

TEST_F(FileDrops, AFolderBecomesOnePlaylistCueWhenAsked) {
    MainWindow& f = openTwoCues();
    const QString song = tone("s.wav", 0.3);
    QDir().mkpath(file("music"));
    for (const char* name : {"10.wav", "9.wav", "cover.jpg"})
        QFile::copy(song, file("music/") + name);
    dialogs.answers = {true};
    ASSERT_TRUE(drop(f, {file("music")}, -1)); // below the last row: at the end
    EXPECT_EQ(texts(), QStringList({"One", "Two", "music"}));
    EXPECT_EQ(cues->cue(2).settings.soundFile, file("music/playlist.m3u"));
    EXPECT_EQ(readFile(file("music/playlist.m3u")),
              (file("music/9.wav") + "\n" + file("music/10.wav") + "\n").toUtf8());
    // Dropped again: the list there now is kept when the operator says so.
    writeFile(file("music/playlist.m3u"), (file("music/10.wav") + "\n").toUtf8());
    dialogs.answers = {true, false};
    ASSERT_TRUE(drop(f, {file("music")}, 0));
    EXPECT_EQ(texts().first(), "music");
    EXPECT_EQ(readFile(file("music/playlist.m3u")), (file("music/10.wav") + "\n").toUtf8());

    // Nothing playable: no cue, no write, one message.
    const QByteArray before = readFile(showPath());
    writeFile(file("junk.mp3"), "junk");
    ASSERT_TRUE(drop(f, {file("junk.mp3")}, 0));
    EXPECT_EQ(readFile(showPath()), before);
    EXPECT_TRUE(dialogs.messages.last().contains("junk.mp3"));
}

// Before a show is open nothing can be dropped; text and web links are no files.
TEST_F(FileDrops, OnlyLocalFilesOnAnOpenShow) {
    MainWindow& f = openTwoCues();
    auto* list = child<QTableView>(f, "cueList");
    QMimeData web;
    web.setUrls({QUrl("https://example.org/a.wav")});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    cues->setLoaded(false);
    EXPECT_FALSE(drop(f, {tone("t2.wav", 0.2)}, 0));
    EXPECT_EQ(cues->cueCount(), 2);
}

// Dropped cues have no output of their own; the cues they push down keep theirs.
TEST_F(FileDrops, DroppedCuesKeepNoOutputAndTheOthersKeepTheirs) {
    MainWindow& f = openTwoCues();
    cues->storeCue(0, cues->storedRecords()[0], CueExtras{"Foyer"});
    ASSERT_TRUE(drop(f, {tone("dropped.wav", 0.5)}, 0));
    CueListModel read{"CP1252"};
    ASSERT_TRUE(OpenCueFile(read.file(), showPath()));
    EXPECT_EQ(read.read(), "");
    ASSERT_EQ(read.cueCount(), 3);
    EXPECT_EQ(read.cue(0).text, "dropped");
    EXPECT_EQ(read.cue(0).extras, CueExtras{});
    EXPECT_EQ(read.cue(1).extras, CueExtras{"Foyer"});
    EXPECT_EQ(read.cue(2).extras, CueExtras{});
}

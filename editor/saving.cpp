// Storing the edited cue into the cue file, moving it up or down, copying the cue above.
#include "cue_list_host.h"
#include "dialogs.h"
#include "editor_window.h"
#include "shared_state.h"
#include "show_controller.h"
#include "time_limits.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTableWidget>

namespace {

// A field of tenths of a second: empty counts as 0; anything else must be a whole number
// from 0 to kMaxTenths.
bool tenthsField(QLineEdit* field, int& value) {
    if (field->text().trimmed().isEmpty()) field->setText(QStringLiteral("0"));
    bool ok = false;
    value = field->text().trimmed().toInt(&ok);
    return ok && value >= 0 && value <= kMaxTenths;
}

// A folder typed without its trailing separator still names the file inside it.
QString JoinFolderAndName(const QString& folder, const QString& name) {
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/'))) return folder + name;
    return folder + QLatin1Char('/') + name;
}

struct BusyCursor {
    QWidget* w;
    explicit BusyCursor(QWidget* widget) : w(widget) { w->setCursor(Qt::WaitCursor); }
    ~BusyCursor() { w->unsetCursor(); }
};

} // namespace

bool TForm4::SaveChange() {
    if (Edit1->text().isEmpty() || Edit2->text().isEmpty()) {
        ui.showMessage(QStringLiteral("You need both a Cue line and a File Name."));
        return false;
    }
    const QString joined = JoinFolderAndName(Edit3->text(), Edit2->text());
    if (!soundPathFits(joined)) {
        Edit2->clear();
        Edit3->clear();
        return false;
    }
    // Everything that can refuse the save is checked before any record moves.
    int crossTime = 0, fadeTime = 0;
    if (!tenthsField(Mixtime, crossTime)) {
        ui.showMessage(QStringLiteral("The Cross Time must be a whole number from 0 to 864000 "
                                      "(tenths of a second)."));
        Mixtime->setFocus();
        return false;
    }
    if (!tenthsField(Fadetime, fadeTime)) {
        ui.showMessage(QStringLiteral("The Fade Duration must be a whole number from 0 to 864000 "
                                      "(tenths of a second)."));
        Fadetime->setFocus();
        return false;
    }
    if (!soundPathStorable(joined)) return false;
    const int insertRow = list.selectedRow();
    if (isInsertMode() && !isEditMode() && !isAddMode() && insertRow < 0) {
        ui.showMessage(
            QStringLiteral("Please select the cue in the list that the new cue goes in front of."));
        return false;
    }
    // The text may keep a "?" for a character the code page lacks; the operator hears of it.
    if (!s.codec->canHold(Edit1->text()))
        ui.showMessage(QStringLiteral("Some characters of the cue line cannot be stored in the "
                                      "cue file; they are stored as \"?\"."));
    s.SoundFileName = joined;
    BusyCursor busy(this);

    Cueline r;
    const LegacyCodec& codec = *s.codec;
    r.CueWords = codec.encode(Edit1->text(), 120);
    r.CueFName = codec.encode(s.SoundFileName, 255);
    r.SVL = RXslider1->value();
    r.SVR = RXslider2->value();
    r.EVL = RXslider3->value();
    r.EVR = RXslider4->value();
    r.Loop = Loop->isChecked() ? "1" : "0";
    r.Dur = crossTime;
    r.EQ1 = slider1->value();
    r.EQ2 = slider2->value();
    r.EQ3 = slider3->value();
    r.EQ4 = slider4->value();
    r.EQ5 = slider5->value();
    r.RB1 = reverb1->value();
    r.RB2 = reverb2->value();
    r.Advance = QByteArray::number(autoadvtb->value());
    r.Autoplay = autoplay->isChecked() ? "1" : "0";
    r.Background = Background->isChecked() ? "1" : "0";
    r.Fade = autofades->isChecked() ? -fadeTime : fadeTime;

    // The caption turns to Edit only once the new record is on disk: a failed write leaves
    // the operator's new cue in the editor, to try again.
    return list.runFileCommand([&] {
        int k = 0;
        const bool newCue = !isEditMode();
        const bool inserted = !isEditMode() && !isAddMode() && isInsertMode();
        if (isEditMode()) {
            // The cue the editor shows (after Add or Insert that is the new cue, not the
            // one selected in the list).
            bool ok = false;
            k = Cuenum->text().toInt(&ok) - 1;
            if (!ok || k < 0 || k >= CueRecordCount(s.CueDataFile)) k = playback.currentCue();
        } else if (isAddMode()) {
            k = CueRecordCount(s.CueDataFile);
        } else if (isInsertMode()) {
            k = insertRow;
        }
        playback.setCueFadeMs(TenthsToMs(fadeTime));
        if (inserted)
            InsertCueRecord(s.CueDataFile, k, r);
        else
            WriteCueRecord(s.CueDataFile, k, r);
        if (newCue) setWindowTitle(QStringLiteral("Edit an existing Cue"));
        CloseCueFile(s.CueDataFile);
        s.CueChanged = false;
        list.clearCueList();
        list.ReadCues(s.CueFileName);
        if (inserted) playback.cueInserted(k);
        playback.cueStored(k);
    });
}

void TForm4::CueUpClick() {
    if (s.CueChanged && !SaveChange()) return;
    const int i = Cuenum->text().toInt() - 1;
    if (i <= 0) return;
    list.runFileCommand([&] {
        SwapCueRecords(s.CueDataFile, i - 1, i);
        list.ReadCues(s.CueFileName);
        playback.cuesSwapped(i - 1, i);
        Cuenum->setText(QString::number(i));
    });
}

void TForm4::CueDnClick() {
    if (s.CueChanged && !SaveChange()) return;
    const int i = Cuenum->text().toInt() - 1;
    if (i < 0 || i >= s.LastCueIndex) return;
    list.runFileCommand([&] {
        SwapCueRecords(s.CueDataFile, i, i + 1);
        list.ReadCues(s.CueFileName);
        playback.cuesSwapped(i, i + 1);
        Cuenum->setText(QString::number(i + 2));
    });
}

void TForm4::btnCloneClick() {
    const int above = Cuenum->text().toInt() - 2;
    if (above < 0) return;
    list.runFileCommand([&] {
        const Cueline r = ReadCueRecord(s.CueDataFile, above);
        const LegacyCodec& codec = *s.codec;
        slinked->setChecked(r.SVL == r.SVR);
        RXslider1->setValue(r.SVL);
        RXslider2->setValue(r.SVR);
        elinked->setChecked(r.EVL == r.EVR);
        RXslider3->setValue(r.EVL);
        RXslider4->setValue(r.EVR);
        Mixtime->setText(QString::number(r.Dur));
        Loop->setChecked(codec.decode(r.Loop) == QLatin1String("1"));
        slider1->setValue(r.EQ1);
        slider2->setValue(r.EQ2);
        slider3->setValue(r.EQ3);
        slider4->setValue(r.EQ4);
        slider5->setValue(r.EQ5);
        reverb1->setValue(r.RB1);
        reverb2->setValue(r.RB2);
        Fadetime->setText(QString::number(std::abs(r.Fade)));
        Background->setChecked(codec.decode(r.Background) == QLatin1String("1"));
        autoadvtb->setValue(codec.decode(r.Advance).toInt());
        autoplay->setChecked(codec.decode(r.Autoplay) == QLatin1String("1"));
        s.CueChanged = true;
    });
}

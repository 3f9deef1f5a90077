// The outputs in the windows: the Outputs dialog refuses what cannot be used and gives what
// the operator set, what it gives is kept with the show and in the settings, the strips show
// the outputs and move their levels, and the editor stores the output a cue plays to.
#include "companion_fixture.h"
#include "editor_window.h"
#include "outputs_dialog.h"
#include "show_controller.h"
#include "show_fixture.h"

#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QWidget>

TEST(OutputChoicesProblem, SaysWhatCannotBeUsed) {
    const auto with = [](ShowOutputs outputs) {
        OutputChoices c;
        c.outputs = std::move(outputs);
        return OutputChoicesProblem(c);
    };
    EXPECT_EQ(with({{"Mains", 2, 100}, {"Phone", 1, 80}}), "");
    EXPECT_EQ(with({}), "A show needs at least one output.");
    EXPECT_EQ(with({{" ", 2, 100}}), "Every output needs a name.");
    EXPECT_EQ(with({{"Mains", 2, 100}, {"mains", 1, 100}}),
              "Two outputs are named \"mains\": each needs a name of its own.");
    ShowOutputs wide(33, {"x", 2, 100});
    for (size_t i = 0; i < wide.size(); ++i)
        wide[i].name = QStringLiteral("Out %1").arg(i);
    EXPECT_EQ(with(wide), "The outputs take 66 channels; at most 64 can be used.");
}

namespace {
class OutputsWindow : public ShowFixture {};
} // namespace

TEST_F(OutputsWindow, TheDialogGivesWhatWasSetAndKeepsItsChoicesOnAMove) {
    OutputChoices start;
    start.outputs = {{"Mains", 2, 100}, {"Phone", 1, 70}};
    start.backgroundOutput = "Phone";
    OutputsDialog dialog(start);
    EXPECT_EQ(dialog.choices(), start);
    auto* table = dialog.findChild<QTableWidget*>("outputTable");
    child<QPushButton>(dialog, "addButton")->click();
    table->item(2, 0)->setText("Sub");
    table->selectRow(1);
    child<QPushButton>(dialog, "upButton")->click(); // Phone first now
    const OutputChoices given = dialog.choices();
    ASSERT_EQ(given.outputs.size(), 3u);
    EXPECT_EQ(given.outputs[0], (ShowOutput{"Phone", 1, 70}));
    EXPECT_EQ(given.outputs[2], (ShowOutput{"Sub", 2, 100}));
    EXPECT_EQ(given.backgroundOutput, "Phone"); // the choice follows the name, not the row
}

TEST_F(OutputsWindow, ChoicesAreKeptWithTheShowAndTheStripsMoveTheLevels) {
    const QString t = tone("t.wav", 1.0);
    MainWindow& window = openShow({NamedCue("One", t), NamedCue("Two", t)});
    auto* strips = window.findChild<QWidget*>("outputStrips");
    EXPECT_FALSE(strips->isVisibleTo(&window)); // one mains output: the console as ever

    OutputChoices choices = window.outputChoices();
    choices.outputs = {{"Mains", 2, 100}, {"Phone", 1, 60}};
    choices.normalOutput = "Phone";
    ASSERT_TRUE(window.applyOutputChoices(choices));
    EXPECT_EQ(window.showController().outputCount(), 2);
    ShowOutputs kept;
    ShowOnDisk(showPath(), nullptr, &kept);
    EXPECT_EQ(kept, choices.outputs);
    EXPECT_EQ(window.settings().normalOutput, "Phone");
    EXPECT_EQ(window.showController().outputOfCue(0), 1);

    ASSERT_TRUE(strips->isVisibleTo(&window));
    auto* phone = window.findChild<QSlider*>("outputFader2");
    ASSERT_TRUE(phone);
    EXPECT_EQ(phone->value(), 60);
    phone->setValue(25); // as the operator drags it
    EXPECT_EQ(window.showController().outputLevel(1), 25);
    // The dialog opens on the faders' levels: accepting it keeps them, it never resets them.
    EXPECT_EQ(window.outputChoices().outputs[1].level, 25);
    window.showController().setOutputLevel(1, 80); // as OSC sets it
    EXPECT_EQ(phone->value(), 80);

    // What cannot be used is told, and nothing changes.
    OutputChoices twice = choices;
    twice.outputs.push_back({"Phone", 2, 100});
    dialogs.messages.clear();
    EXPECT_FALSE(window.applyOutputChoices(twice));
    EXPECT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(window.showController().outputCount(), 2);
}

TEST_F(OutputsWindow, TheEditorStoresTheOutputChosen) {
    const QString t = tone("t.wav", 1.0);
    MainWindow& window = openShow({NamedCue("One", t)});
    cues->setOutputs({{"Mains", 2, 100}, {"Foyer", 1, 100}});
    select(0);
    window.editCue();
    auto* choice = child<QComboBox>(*cueEditor, "outputChoice");
    EXPECT_EQ(choice->currentText(), "its slot's output");
    ASSERT_EQ(choice->count(), 3);
    choice->setCurrentIndex(2);
    emit choice->activated(2);
    ASSERT_TRUE(cueEditor->saveCue());
    EXPECT_EQ(ShowOnDisk(showPath()), QStringList({"One: Foyer"}));
}

// The graph's routing as a patchbay left it: handed to the engine at the start (lines that
// make no sense dropped), and what the engine then holds stored again at the close.
TEST_F(OutputsWindow, TheGraphsRoutingIsKeptAcrossStarts) {
    setting("Outputs:Routing", QString("Mains L\tsystem:playback_3\nnonsense\n\tx\n"
                                       "Mains R\tsystem:playback_4"));
    MainWindow& window = start();
    const std::vector<tambrel::audio::GraphConnection> expected = {
        {"Mains L", "system:playback_3"}, {"Mains R", "system:playback_4"}};
    EXPECT_EQ(window.engine().graphConnections(), expected);
    closeWindow();
    EXPECT_EQ(storedSetting("Outputs:Routing").toString(),
              "Mains L\tsystem:playback_3\nMains R\tsystem:playback_4");
}

// The show's outputs in the main window: Options ▸ Outputs, and the output strips under the
// list (shown when the show has more than its one mains output).
#include "cue_list_model.h"
#include "dialogs.h"
#include "main_window.h"
#include "output_strips.h"
#include "outputs_dialog.h"
#include "prefs_store.h"
#include "show_controller.h"

using namespace tambrel::audio;

OutputChoices MainWindow::outputChoices() const {
    OutputChoices choices;
    choices.outputs = cues_.outputs();
    // The levels as the faders have them now: accepting the dialog keeps them with the show.
    for (size_t i = 0; i < choices.outputs.size(); ++i)
        if (const int live = show_.outputLevel(int(i)); live >= 0) choices.outputs[i].level = live;
    choices.normalOutput = show_.showSettings().normalOutput;
    choices.backgroundOutput = show_.showSettings().backgroundOutput;
    choices.soundServerGraph = show_.showSettings().soundServerGraph;
    return choices;
}

void MainWindow::configureOutputs() {
    if (!cues_.file().isOpen()) {
        ui.showMessage(QStringLiteral("Please open a Cue file first: its outputs are kept with "
                                      "the show."));
        return;
    }
    OutputsDialog dialog(outputChoices(), this);
    if (dialog.exec() == QDialog::Accepted) applyOutputChoices(dialog.choices());
}

bool MainWindow::applyOutputChoices(const OutputChoices& choices) {
    if (const QString problem = OutputChoicesProblem(choices); !problem.isEmpty()) {
        ui.showMessage(problem);
        return false;
    }
    // The outputs are the show's (its companion file); the slots' and the graph's choices are
    // this computer's settings.
    if (choices.outputs != cues_.outputs() &&
        !runFileCommand([&] { cues_.setOutputs(choices.outputs); }))
        return false;
    const bool graphChanged = choices.soundServerGraph != show_.showSettings().soundServerGraph;
    if (graphChanged) keepGraphRouting();
    show_.changeShowSettings([&](ShowSettings& s) {
        s.normalOutput = choices.normalOutput;
        s.backgroundOutput = choices.backgroundOutput;
        s.soundServerGraph = choices.soundServerGraph;
    });
    PrefsStore prefs;
    show_.showSettings().writeOutputs(prefs);
    if (graphChanged) {
        prepareGraph();
        // The system default takes the new way at once; another device at its next start.
        if (show_.showSettings().outputDevice == 1 && !audio.reopenOutput(1))
            ui.showMessage(QStringLiteral("The system default output could not be opened again; "
                                          "Tambrel keeps trying."));
    }
    return true;
}

void MainWindow::showOutputs() {
    std::vector<int> levels;
    levels.reserve(size_t(show_.outputCount()));
    for (int i = 0; i < show_.outputCount(); ++i)
        levels.push_back(show_.outputLevel(i));
    outputStrips->showOutputs(show_.outputNames(), levels);
    outputStrips->setVisible(show_.outputCount() > 1);
}

void MainWindow::connectOutputs() {
    connect(&show_, &ShowController::outputsChanged, this, &MainWindow::showOutputs);
    connect(&show_, &ShowController::outputLevelChanged, outputStrips, &OutputStrips::showLevel);
    connect(outputStrips, &OutputStrips::levelAsked, this,
            [this](int output, int level) { show_.setOutputLevel(output, level); });
    showOutputs();
}

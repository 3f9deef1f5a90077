#pragma once
// Options ▸ Outputs: the show's outputs (each named, mono or a stereo pair, with its level),
// the output each slot plays to unless a cue names its own, and whether the outputs are ports
// on the sound server's graph. It edits copies; the main window applies what it gives.
#include "show_outputs.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

struct OutputChoices {
    ShowOutputs outputs = DefaultShowOutputs();
    QString normalOutput, backgroundOutput; // a name of `outputs`; empty: the first
    bool soundServerGraph = false;
    bool operator==(const OutputChoices&) const = default;
};

// Empty when `choices` can be taken; otherwise what is wrong, as the operator reads it.
QString OutputChoicesProblem(const OutputChoices& choices);

class OutputsDialog : public QDialog {
    Q_OBJECT
  public:
    explicit OutputsDialog(const OutputChoices& choices, QWidget* parent = nullptr);
    OutputChoices choices() const;

  private:
    void done(int result) override;
    void addOutput(const ShowOutput& output);
    void removeOutput();
    void moveOutput(int by);
    void listSlotChoices();
    ShowOutputs editedOutputs() const;

    // Controls (each named as its object)
    QTableWidget* table = nullptr;
    QPushButton *addButton = nullptr, *removeButton = nullptr, *upButton = nullptr,
                *downButton = nullptr;
    QComboBox *normalOutput = nullptr, *backgroundOutput = nullptr;
    QCheckBox* soundServerGraph = nullptr;
    QLabel* status = nullptr;
};

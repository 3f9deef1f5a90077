/*
 * Edits a show's outputs in a table where each row holds a name item, a mono/stereo combo box and
 * a 0–100 level spin box, together with the output each of the two cue slots plays to and a
 * sound-server-graph flag. The rows are read back into ShowOutputs by editedOutputs, which feeds
 * the slot boxes, row moves and choices(). Each slot box starts with a "first output" entry at
 * index 0, which stands for an empty choice, and then lists every output name. listSlotChoices
 * rebuilds both boxes whenever the outputs change. On accept, OutputChoicesProblem checks
 * choices(); if it finds a problem, the dialog stays open and shows it.
 */
#include "outputs_dialog.h"

#include "output_layout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Column indices of the table; ColumnCount also gives the number of columns passed to the
// QTableWidget.
enum Column { NameColumn, WidthColumn, LevelColumn, ColumnCount };
constexpr int kMaxNameLength = 40;
const QString kMono = QStringLiteral("Mono");
const QString kStereo = QStringLiteral("Stereo pair");

QString slotChoice(const QComboBox* box) {
    // Index 0 is the "first output" entry, so it maps to an empty name, the same meaning
    // OutputChoices gives an empty slot. An empty box (index -1) also gives an empty name.
    return box->currentIndex() <= 0 ? QString() : box->currentText();
}

} // namespace

// Runs its checks in order and returns the first problem: no outputs, an empty or over-long
// trimmed name, a repeated name, then the total channel count. Widths are summed as given: two
// stereo outputs and a mono one take 2+2+1 = 5 channels.
QString OutputChoicesProblem(const OutputChoices& choices) {
    if (choices.outputs.empty()) return QStringLiteral("A show needs at least one output.");
    QSet<QString> names;
    int channels = 0;
    for (const ShowOutput& output : choices.outputs) {
        const QString name = output.name.trimmed();
        if (name.isEmpty()) return QStringLiteral("Every output needs a name.");
        // The message quotes only the first kMaxNameLength characters, so a 50-character name
        // shows its first 40.
        if (name.size() > kMaxNameLength)
            return QStringLiteral("The name \"%1\" is longer than %2 characters.")
                .arg(name.left(kMaxNameLength))
                .arg(kMaxNameLength);
        // Names are compared case-folded, so "Mains" and "mains" count as the same name.
        if (names.contains(name.toCaseFolded()))
            return QStringLiteral("Two outputs are named \"%1\": each needs a name of its own.")
                .arg(name);
        names.insert(name.toCaseFolded());
        channels += output.width;
    }
    // This check is reached only after every name has passed, so a naming problem is reported
    // before a channel overflow.
    if (channels > tambrel::audio::kMaxOutputChannels)
        return QStringLiteral("The outputs take %1 channels; at most %2 can be used.")
            .arg(channels)
            .arg(tambrel::audio::kMaxOutputChannels);
    return {};
}

OutputsDialog::OutputsDialog(const OutputChoices& choices, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Outputs"));
    // The table starts with no rows; addOutput appends one per output, so row order is the order
    // of the outputs' channels.
    table = new QTableWidget(0, ColumnCount, this);
    table->setObjectName(QStringLiteral("outputTable"));
    table->setHorizontalHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Channels"), QStringLiteral("Level")});
    table->horizontalHeader()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    table->verticalHeader()->setVisible(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // These rows are added before itemChanged is connected, so filling the table neither refreshes
    // the slot boxes nor clears the status.
    for (const ShowOutput& output : choices.outputs)
        addOutput(output);
    table->setMinimumWidth(420);

    const auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    addButton = button("addButton", QStringLiteral("Add"));
    removeButton = button("removeButton", QStringLiteral("Remove"));
    upButton = button("upButton", QStringLiteral("Up"));
    downButton = button("downButton", QStringLiteral("Down"));
    connect(addButton, &QPushButton::clicked, this, [this] {
        // A new output is stereo at full level and named after its row number, so a fourth row is
        // "Output 4". The name may repeat an existing one, and OutputChoicesProblem reports that
        // on accept.
        addOutput(ShowOutput{QStringLiteral("Output %1").arg(table->rowCount() + 1), 2, 100});
        table->selectRow(table->rowCount() - 1);
        listSlotChoices();
    });
    connect(removeButton, &QPushButton::clicked, this, &OutputsDialog::removeOutput);
    connect(upButton, &QPushButton::clicked, this, [this] { moveOutput(-1); });
    connect(downButton, &QPushButton::clicked, this, [this] { moveOutput(1); });
    // Only name edits emit itemChanged. The width and level controls are cell widgets, not items,
    // so changing them does not refresh the slot boxes.
    connect(table, &QTableWidget::itemChanged, this, &OutputsDialog::listSlotChoices);
    connect(table, &QTableWidget::itemChanged, this, [this] {
        if (status) status->clear(); // what was wrong may be mended
    });
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {addButton, removeButton, upButton, downButton})
        buttons->addWidget(b);
    buttons->addStretch();

    normalOutput = new QComboBox(this);
    normalOutput->setObjectName(QStringLiteral("normalOutput"));
    backgroundOutput = new QComboBox(this);
    backgroundOutput->setObjectName(QStringLiteral("backgroundOutput"));
    // Both boxes are filled before the saved choices are looked up by name below.
    listSlotChoices();
    for (const auto& [box, chosen] : {std::pair{normalOutput, choices.normalOutput},
                                      std::pair{backgroundOutput, choices.backgroundOutput}}) {
        // A saved name that is no longer among the outputs (findText gives -1) falls back to index
        // 0, the first output. An empty name does the same.
        const int at = chosen.isEmpty() ? 0 : box->findText(chosen);
        box->setCurrentIndex(std::max(0, at));
    }
    soundServerGraph = new QCheckBox(
        QStringLiteral("Ports on the sound server's graph (JACK or PipeWire), one per channel"),
        this);
    soundServerGraph->setObjectName(QStringLiteral("soundServerGraph"));
    soundServerGraph->setChecked(choices.soundServerGraph);
    soundServerGraph->setToolTip(QStringLiteral(
        "Off: one stream of the outputs' channels to the default sound device. On: a patchbay "
        "routes each port; the routing is kept between starts."));
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("status"));
    status->setWordWrap(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Normal cues play to:"), normalOutput);
    form->addRow(QStringLiteral("Background cues play to:"), backgroundOutput);
    auto* okCancel = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(okCancel, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(okCancel, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QStringLiteral("The outputs, in the order of their channels. A cue plays to the output "
                       "its editor names, or else to its slot's."),
        this));
    layout->addWidget(table);
    layout->addLayout(buttons);
    layout->addLayout(form);
    layout->addWidget(soundServerGraph);
    layout->addWidget(status);
    layout->addWidget(okCancel);
}

void OutputsDialog::addOutput(const ShowOutput& output) {
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, NameColumn, new QTableWidgetItem(output.name));
    auto* width = new QComboBox(table);
    width->addItems({kMono, kStereo});
    // Any width other than 1 is shown as a stereo pair, so a width of 4 is read back as 2 by
    // editedOutputs.
    width->setCurrentIndex(output.width == 1 ? 0 : 1);
    table->setCellWidget(row, WidthColumn, width);
    auto* level = new QSpinBox(table);
    level->setRange(0, 100);
    // Levels outside 0–100 are clamped, so 120 shows as 100.
    level->setValue(std::clamp(output.level, 0, 100));
    table->setCellWidget(row, LevelColumn, level);
}

// Reads the rows in table order and trims each name, so the slot boxes and choices() see trimmed
// names. A row without a name item gives an empty name, a missing width widget gives stereo, and a
// missing level widget gives 100.
ShowOutputs OutputsDialog::editedOutputs() const {
    ShowOutputs outputs;
    for (int row = 0; row < table->rowCount(); ++row) {
        ShowOutput output;
        const QTableWidgetItem* name = table->item(row, NameColumn);
        output.name = name ? name->text().trimmed() : QString();
        const auto* width = qobject_cast<QComboBox*>(table->cellWidget(row, WidthColumn));
        output.width = width && width->currentIndex() == 0 ? 1 : 2;
        const auto* level = qobject_cast<QSpinBox*>(table->cellWidget(row, LevelColumn));
        output.level = level ? level->value() : 100;
        outputs.push_back(output);
    }
    return outputs;
}

void OutputsDialog::removeOutput() {
    const int row = table->currentRow();
    if (row < 0 || table->rowCount() <= 1) return; // a show keeps at least one output
    table->removeRow(row);
    // A removed output's name leaves the slot boxes, and a slot that had chosen it falls back to
    // the first output.
    listSlotChoices();
}

// A row moves by taking its neighbour's values: the cell widgets stay where they are.
void OutputsDialog::moveOutput(int by) {
    const int row = table->currentRow();
    const int to = row + by;
    if (row < 0 || to < 0 || to >= table->rowCount()) return;
    // The two rows' values are swapped in a copy, then every row is rebuilt from it, because the
    // cell widgets themselves stay in place.
    ShowOutputs outputs = editedOutputs();
    std::swap(outputs[size_t(row)], outputs[size_t(to)]);
    // The slot choices are kept by name and restored after the boxes are refilled, so each choice
    // follows its output's name, not its position.
    const QString normal = slotChoice(normalOutput), background = slotChoice(backgroundOutput);
    table->setRowCount(0);
    for (const ShowOutput& output : outputs)
        addOutput(output);
    // The moved row stays selected, so repeated Up or Down presses keep moving the same output.
    table->selectRow(to);
    listSlotChoices();
    normalOutput->setCurrentIndex(std::max(0, normalOutput->findText(normal)));
    backgroundOutput->setCurrentIndex(std::max(0, backgroundOutput->findText(background)));
}

// Each slot chooses among the outputs as they are named now; a chosen name that went away
// leaves the slot with the first output.
void OutputsDialog::listSlotChoices() {
    const ShowOutputs outputs = editedOutputs();
    for (QComboBox* box : {normalOutput, backgroundOutput}) {
        if (!box) continue;
        const QString chosen = slotChoice(box);
        // Blocking signals keeps clear() and the refill from emitting index changes while the
        // entries are rebuilt.
        const QSignalBlocker quiet(box);
        box->clear();
        // Entry 0 names the current first output, e.g. "the first output (Mains)"; it is what an
        // empty slot choice shows.
        box->addItem(QStringLiteral("the first output (%1)")
                         .arg(outputs.empty() ? QString() : outputs.front().name));
        for (const ShowOutput& output : outputs)
            box->addItem(output.name);
        const int at = chosen.isEmpty() ? 0 : box->findText(chosen);
        box->setCurrentIndex(std::max(0, at));
    }
}

// A slot left on entry 0 comes back empty here, which OutputChoices reads as the first output.
OutputChoices OutputsDialog::choices() const {
    OutputChoices c;
    c.outputs = editedOutputs();
    c.normalOutput = slotChoice(normalOutput);
    c.backgroundOutput = slotChoice(backgroundOutput);
    c.soundServerGraph = soundServerGraph->isChecked();
    return c;
}

// Cancel and close pass straight through. Only an accept is held back, and only when
// OutputChoicesProblem finds something; returning early skips QDialog::done.
void OutputsDialog::done(int result) {
    // What is wrong is said in the dialog, which stays open.
    if (result == QDialog::Accepted) {
        const QString problem = OutputChoicesProblem(choices());
        if (!problem.isEmpty()) {
            status->setText(problem);
            return;
        }
    }
    QDialog::done(result);
}

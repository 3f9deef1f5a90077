/*
 * Builds the transport panel's eight buttons, each of which runs its command through the function
 * the constructor is given. Whenever the controller signals a transport change, the panel updates
 * which of GO, Pause and Fade are enabled and GO's caption. The other buttons are left as they
 * are. GO's caption is refitted to the button each time its text changes.
 */
#include "transport_view.h"

#include "console_widgets.h"
#include "show_controller.h"
#include "text_fit.h"

#include <QPushButton>
#include <QStyle>
#include <utility>

TransportView::TransportView(ShowController& controller, const std::function<void(CommandId)>& run,
                             QWidget* parent)
    : QWidget(parent), show(controller) {
    setObjectName(QStringLiteral("transportPanel"));
    goButton = ConsoleButton(this, "goButton", QStringLiteral("&Play"), {40, 16, 113, 73}, "lime");
    // Runs once here so the first caption already has the bold, fitted font that later captions
    // get.
    setPlayCaption(goButton->text());
    pauseButton =
        ConsoleButton(this, "pauseButton", QStringLiteral("P&ause"), {8, 106, 65, 25}, "oldlace");
    rewindButton = ConsoleButton(this, "rewindButton", QStringLiteral("&Rewind"),
                                 {120, 106, 65, 25}, "sandybrown");
    resumeButton = ConsoleButton(this, "resumeButton", QStringLiteral("R&esume"), {8, 146, 65, 25},
                                 "yellowgreen");
    stopButton =
        ConsoleButton(this, "stopButton", QStringLiteral("&Stop"), {120, 146, 65, 25}, "tomato");
    fadeButton =
        ConsoleButton(this, "fadeButton", QStringLiteral("&Fade"), {64, 184, 64, 34}, "lightblue");
    fadeAllButton = ConsoleButton(this, "fadeAllButton", QStringLiteral("Fade All"),
                                  {8, 230, 65, 25}, "paleturquoise");
    stopAllButton = ConsoleButton(this, "stopAllButton", QStringLiteral("Stop All"),
                                  {120, 230, 65, 25}, "orangered");
    const std::pair<QPushButton*, CommandId> buttons[] = {
        {goButton, CommandId::Go},           {pauseButton, CommandId::Pause},
        {rewindButton, CommandId::Rewind},   {resumeButton, CommandId::Resume},
        {stopButton, CommandId::Stop},       {fadeButton, CommandId::Fade},
        {fadeAllButton, CommandId::FadeAll}, {stopAllButton, CommandId::StopAll}};
    // Each lambda holds its own copy of `run` and of the command, so a click still works after the
    // constructor's arguments are gone.
    for (const auto& [button, command] : buttons)
        connect(button, &QPushButton::clicked, this, [run, id = command] { run(id); });
    connect(&show, &ShowController::transportChanged, this, &TransportView::showTransport);
}

void TransportView::showTransport() {
    goButton->setEnabled(show.playEnabled());
    pauseButton->setEnabled(show.pauseEnabled());
    fadeButton->setEnabled(show.fadeEnabled());
    // A cue number of 0 or less gives the bare caption, and cue 12 gives "&Play #12". The caption
    // is set only when it differs, so an unchanged transport does not refit the font.
    const int cue = show.playCueNumber();
    const QString caption =
        cue > 0 ? QStringLiteral("&Play #") + QString::number(cue) : QStringLiteral("&Play");
    if (goButton->text() != caption) setPlayCaption(caption);
}

void TransportView::setPlayCaption(const QString& caption) {
    QFont font = goButton->font();
    font.setBold(true);
    // The text may use the button's width less the style's margin on both sides.
    const int margin = goButton->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, goButton);
    goButton->setFont(FontFittingWidth(font, caption, goButton->width() - 2 * margin, 16));
    goButton->setText(caption);
}

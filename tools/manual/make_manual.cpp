// Build tool: turns the manual's text (Markdown) into "Tambrel.pdf", with the program's key
// table in place of the "<!-- keys -->" line and pictures of the real windows showing the demo
// show (rendered off screen, "No sound" device, throw-away settings).
#include "audio_engine.h"
#include "command_dispatcher.h"
#include "command_table.h"
#include "cue_list_model.h"
#include "demo_show.h"
#include "dialogs.h"
#include "editor_window.h"
#include "main_window.h"
#include "remote_control.h"
#include "show_controller.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <cstdio>

namespace {

// The main window and the editor on the demo show's first two cues.
void addScreenshots(QTextDocument& doc) {
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    {
        QSettings raw(QSettings::NativeFormat, QSettings::UserScope, "Tambrel", "Tambrel");
        raw.setValue("Settings:Device", 0);
        raw.setValue("Settings:AutoOpen", true);
        raw.setValue("CueFile:Last", MakeDemoShow(dir.filePath("show")));
    }
    CueListModel cues;
    tambrel::audio::AudioEngine engine;
    SilentDialogs dialogs;
    ShowController show(cues, engine);
    CommandDispatcher commands(show);
    RemoteControl remote;
    remote.serve(show, cues, commands);
    MainWindow main(cues, show, commands, remote, dialogs, {"tambrel"});
    CueEditor editor(cues, show, main, dialogs);
    main.cueEditor = &editor;
    main.resize(858, 700);
    main.onActivated();
    main.findChild<QTimer*>(QStringLiteral("firstSelectionTimer"))->stop();
    main.chooseCue(1);
    // Pictures narrower than the page's text (about 6.5 inches at 96 dots per inch).
    const auto fit = [](const QImage& image, int width) {
        return image.scaledToWidth(std::min(width, image.width()), Qt::SmoothTransformation);
    };
    doc.addResource(QTextDocument::ImageResource, QUrl("main-window.png"),
                    fit(main.grab().toImage(), 470));
    editor.setMode(EditorMode::Edit);
    doc.addResource(QTextDocument::ImageResource, QUrl("cue-editor.png"),
                    fit(editor.grab().toImage(), 300));
    main.close();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s manual.md Tambrel.pdf\n", argv[0]);
        return 2;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) return 1;
    QTextDocument doc;
    doc.setDefaultStyleSheet(
        QStringLiteral("table { border-collapse: collapse; } td, th { padding: 3px; }"));
    QString text = QString::fromUtf8(source.readAll());
    text.replace(QStringLiteral("<!-- keys -->\n"), KeyTableMarkdown());
    text.replace(QStringLiteral("<!-- osc commands -->\n"), OscCommandRowsMarkdown());
    doc.setMarkdown(text);
    addScreenshots(doc); // after the text: setting the text drops resources
    QPdfWriter pdf(QString::fromLocal8Bit(argv[2]));
    pdf.setTitle(QStringLiteral("Tambrel — Operator's Manual"));
    pdf.setCreator(QStringLiteral("Tambrel"));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter);
    doc.print(&pdf);
    return 0;
}

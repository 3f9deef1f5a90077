// Build tool: turns the manual's text (Markdown) into "Tambrel.pdf".
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <cstdio>

int main(int argc, char** argv) {
    // A GUI application must exist before the document is laid out and painted into the PDF.
    QGuiApplication app(argc, argv);
    // Both paths are needed; a missing one exits with 2, and an unreadable source with 1.
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s manual.md Tambrel.pdf\n", argv[0]);
        return 2;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) return 1;
    QTextDocument doc;
    doc.setDefaultStyleSheet(
        QStringLiteral("table { border-collapse: collapse; } td, th { padding: 3px; }"));
    doc.setMarkdown(QString::fromUtf8(source.readAll()));
    QPdfWriter pdf(QString::fromLocal8Bit(argv[2]));
    pdf.setTitle(QStringLiteral("Tambrel — Operator's Manual"));
    pdf.setCreator(QStringLiteral("Tambrel"));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter);
    // Lays the Markdown document out over as many A4 pages as it needs, inside 18 mm margins.
    doc.print(&pdf);
    return 0;
}

// Typesets an HTML help text into a PDF document:
//   helpmaker SOURCE.html OUT.pdf

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Selects the offscreen platform before QGuiApplication is built, so the tool runs without a
    // display. The application object is needed for fonts and text layout.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Exit code 2 means a wrong argument count; code 1 means the source could not be read or the
    // PDF could not be written.
    if (argc != 3) {
        std::fprintf(stderr, "usage: helpmaker SOURCE.html OUT.pdf\n");
        return 2;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "helpmaker: cannot read %s\n", argv[1]);
        return 1;
    }
    // The HTML is read as UTF-8, whatever the local encoding is.
    const QString html = QString::fromUtf8(source.readAll());

    const QString out = QString::fromLocal8Bit(argv[2]);
    QPdfWriter writer(out);
    writer.setTitle(QStringLiteral("TOMBRA Operation Instruction"));
    writer.setCreator(QStringLiteral("TOMBRA"));
    writer.setPageSize(QPageSize(QPageSize::A4));
    // The margins are in millimetres. The resolution is 300 dots per inch.
    writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    writer.setResolution(300);

    QTextDocument document;
    document.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    document.setHtml(html);
    document.print(&writer);
    // print() returns nothing, so checking that the output file exists is the only sign that
    // writing succeeded.
    if (!QFile::exists(out)) {
        std::fprintf(stderr, "helpmaker: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

// Draws the program's icons into a folder:
//   iconmaker OUTDIR               every icon file, under its resource name
//   iconmaker OUTDIR --sheet FILE  also a contact sheet of all icons at 2x

#include "IconSet.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>

#include <cstdio>

namespace {

bool fail(const QString &message)
{
    // It returns false so callers can report and fail in one return statement.
    std::fprintf(stderr, "iconmaker: %s\n", qPrintable(message));
    return false;
}

bool writeIcon(const IconSpec &spec, const QString &path)
{
    switch (spec.kind) {
    case IconSpec::Svg: {
        QFile file(path);
        // The SVG text is written as it is; a short write counts as a failure.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(spec.text) != spec.text.size())
            return fail(QStringLiteral("cannot write %1").arg(path));
        return true;
    }
    case IconSpec::Ico: {
        // Qt's icon writer stores one image per file.
        QImageWriter writer(path, "ico");
        // The rendered image is converted to non-premultiplied ARGB32 before the ico writer gets
        // it.
        if (!writer.write(renderIcon(spec).convertToFormat(QImage::Format_ARGB32)))
            return fail(QStringLiteral("cannot write %1: %2").arg(path, writer.errorString()));
        return true;
    }
    case IconSpec::Png: {
        QImageWriter writer(path, "png");
        if (!writer.write(renderIcon(spec)))
            return fail(QStringLiteral("cannot write %1: %2").arg(path, writer.errorString()));
        return true;
    }
    }
    // Reached only for a kind value outside the enumeration.
    return false;
}

// All icons at twice their size (64 pixels a cell) on a light background.
bool writeSheet(const QVector<IconSpec> &set, const QString &path)
{
    const int cell = 72, columns = 12;
    // Rows round up: 30 icons in 12 columns need 3 rows.
    const int rows = (set.size() + columns - 1) / columns;
    QImage sheet(columns * cell, rows * cell, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0xf4, 0xf6, 0xf8));
    QPainter p(&sheet);
    for (int i = 0; i < set.size(); ++i) {
        // SVG icons leave their cell empty, so every other icon keeps the cell of its index.
        if (set[i].kind == IconSpec::Svg)
            continue;
        const QImage image = renderAt(set[i], 64);
        // A 64-pixel image in a 72-pixel cell leaves a 4-pixel margin on each side.
        p.drawImage((i % columns) * cell + 4, (i / columns) * cell + 4, image);
    }
    p.end();
    // When saving fails, fail reports it and yields false.
    return sheet.save(path, "png") || fail(QStringLiteral("cannot write %1").arg(path));
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Argument 0 is the program; only OUTDIR alone, or OUTDIR followed by --sheet FILE, is
    // accepted.
    if (args.size() != 2 && !(args.size() == 4 && args[2] == QLatin1String("--sheet"))) {
        std::fprintf(stderr, "usage: iconmaker OUTDIR [--sheet FILE]\n");
        return 2;
    }
    const QDir out(args[1]);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(out.path())) {
        fail(QStringLiteral("cannot create %1").arg(out.path()));
        return 1;
    }
    const QVector<IconSpec> set = iconSet();
    bool ok = true;
    for (const IconSpec &spec : set)
        ok = writeIcon(spec, out.filePath(spec.fileName)) && ok;
    if (args.size() == 4)
        ok = writeSheet(set, args[3]) && ok;
    return ok ? 0 : 1;
}

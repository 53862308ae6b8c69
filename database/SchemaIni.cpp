#include "database/SchemaIni.h"

#include "database/SourceFile.h"

#include "core/IniFile.h"

#include <QFileInfo>
#include <QSettings>

namespace {

QString iniPath(const QString &dataFile)
{
    return QFileInfo(dataFile).path() + QLatin1Char('/') + SchemaIni::fileName();
}

QSettings *openIni(const QString &dataFile)
{
    auto *ini = new QSettings(iniPath(dataFile), QSettings::IniFormat);
    ini->setIniCodec("UTF-8");
    return ini;
}

} // namespace

QString SchemaIni::formatValue(const QString &delimiter)
{
    if (delimiter == QLatin1String(","))
        return QStringLiteral("CSVDelimited");
    if (delimiter == QLatin1String("<TAB>"))
        return QStringLiteral("TabDelimited");
    return QStringLiteral("Delimited(%1)").arg(delimiter);
}

QString SchemaIni::characterSetValue(const QString &encoding)
{
    if (encoding == QLatin1String("UTF-8"))
        return QStringLiteral("65001");
    if (encoding == QLatin1String("UTF-16"))
        return QStringLiteral("1200");
    if (encoding == QLatin1String("OEM"))
        return QStringLiteral("OEM");
    return QString();
}

bool SchemaIni::write(const QString &dataFile, const QString &format, bool header, const QString &characterSet)
{
    // The settings reader opens the file by its name: it is checked first,
    // so that a FIFO or a folder in its place is left alone.
    if (QFileInfo::exists(iniPath(dataFile)) && !SourceFile::check(iniPath(dataFile)))
        return false;
    QSettings *ini = openIni(dataFile);
    ini->beginGroup(QFileInfo(dataFile).fileName());
    ini->setValue(QStringLiteral("Format"), format);
    ini->setValue(QStringLiteral("ColNameHeader"), header ? QStringLiteral("True") : QStringLiteral("False"));
    ini->setValue(QStringLiteral("CharacterSet"), characterSet);
    ini->endGroup();
    ini->sync();
    const bool ok = ini->status() == QSettings::NoError;
    delete ini;
    return ok;
}

QChar SchemaIni::delimiterOf(const QString &format)
{
    const QString value = format.trimmed();
    if (value.compare(QLatin1String("TabDelimited"), Qt::CaseInsensitive) == 0)
        return QLatin1Char('\t');
    if (value.startsWith(QLatin1String("Delimited("), Qt::CaseInsensitive) && value.endsWith(QLatin1Char(')'))
        && value.size() == 12)
        return value.at(10);
    // Written by hand, "Delimited(;)" has its ";" unquoted; the INI reader
    // ends the value there, as at the start of a comment.
    if (value.compare(QLatin1String("Delimited("), Qt::CaseInsensitive) == 0)
        return QLatin1Char(';');
    return QLatin1Char(',');
}

SchemaIni::Entry SchemaIni::read(const QString &dataFile, QString *error)
{
    Entry entry;
    const QFileInfo file(dataFile);
    if (error)
        error->clear();
    if (!QFileInfo::exists(iniPath(dataFile)))
        return entry;
    // Checked first, as for writing.
    if (!SourceFile::check(iniPath(dataFile), error))
        return entry;
    // Read through the same check again, bounded: nothing put in its place
    // since is read.
    IniFile::Values values;
    QString why;
    const IniFile::Result read = IniFile::read(iniPath(dataFile), IniFile::AnyRegularFile, &values, &why, "UTF-8");
    if (read != IniFile::Read && read != IniFile::Missing) {
        if (error)
            *error = QStringLiteral("The file %1 cannot be read: %2.").arg(fileName(), why);
        return entry;
    }
    const QString group = file.fileName() + QLatin1Char('/');
    entry.delimiter = delimiterOf(values.value(group + QStringLiteral("Format")).toString());
    entry.header = values.value(group + QStringLiteral("ColNameHeader"), QStringLiteral("True"))
                       .toString()
                       .compare(QLatin1String("False"), Qt::CaseInsensitive)
                   != 0;
    entry.characterSet = values.value(group + QStringLiteral("CharacterSet")).toString().trimmed();
    return entry;
}

QByteArray SchemaIni::codecName(const QString &characterSet)
{
    const QString value = characterSet.trimmed().toUpper();
    if (value == QLatin1String("65001") || value == QLatin1String("UTF-8") || value == QLatin1String("UTF8"))
        return "UTF-8";
    if (value == QLatin1String("1200") || value == QLatin1String("UNICODE"))
        return "UTF-16LE";
    if (value == QLatin1String("OEM") || value == QLatin1String("850"))
        return "IBM 850";
    return "windows-1252";
}

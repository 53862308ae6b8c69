// Values of settings files in the form of Qt's data stream ("@Variant(...)"),
// which name their kind and declare their counts and lengths: the reader
// reads a value of every kind the program writes there exactly as Qt's own
// reader reads it, and refuses, as unreadable, a value of any other kind Qt
// could name and a value whose counts or lengths claim more (or less) than
// its bytes hold, at any depth, so that reading one never takes more memory
// than a small multiple of its text. Every case goes through
// IniOracle::agreement: a value the reader refuses must be one to refuse
// (IniOracle::refusal judges it from its bytes alone, counting nothing it
// does not hold), and Qt's reader never meets it; what the reader reads is
// what Qt's reader makes of the same bytes. Each time, the largest block of
// memory the reader asks for is counted: a small multiple of the bytes.
#include "support/HeapBytes.h"
#include "support/IniOracle.h"
#include "support/TestHarness.h"

#include "core/IniFile.h"

#include <QColor>
#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QSize>
#include <QSizeF>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <limits>

namespace {

// The kinds the program writes in the "@Variant" form (a colour, a size of
// decimals, a list), and the plain kinds a list of values holds.
const int TopKinds[] = {QMetaType::QColor, QMetaType::QSizeF, QMetaType::QStringList, QMetaType::QVariantList};
const int ItemKinds[] = {QMetaType::Bool,      QMetaType::Int,    QMetaType::UInt,       QMetaType::LongLong,
                         QMetaType::ULongLong, QMetaType::Double, QMetaType::QString,    QMetaType::QByteArray,
                         QMetaType::QSize,     QMetaType::QSizeF, QMetaType::QColor};

bool isTopKind(quint32 kind)
{
    return std::find(std::begin(TopKinds), std::end(TopKinds), int(kind)) != std::end(TopKinds);
}

bool isItemKind(quint32 kind)
{
    return std::find(std::begin(ItemKinds), std::end(ItemKinds), int(kind)) != std::end(ItemKinds);
}

QColor drawColour(QRandomGenerator &random)
{
    const auto f = [&random] { return random.bounded(1.0); };
    switch (random.bounded(7)) {
    case 0:
        return QColor();
    case 1:
        return QColor(random.bounded(256), random.bounded(256), random.bounded(256), random.bounded(256));
    case 2:
        return QColor::fromRgba64(quint16(random.generate()), quint16(random.generate()), quint16(random.generate()),
                                  quint16(random.generate()));
    case 3:
        return QColor::fromHsvF(f(), f(), f(), f());
    case 4:
        return QColor::fromCmykF(f(), f(), f(), f(), f());
    case 5:
        return QColor::fromHslF(f(), f(), f(), f());
    default:
        // Beyond [0, 1]: extended RGB.
        return QColor::fromRgbF(f() * 3 - 1, f(), f() * 2, f());
    }
}

double drawDouble(QRandomGenerator &random)
{
    switch (random.bounded(6)) {
    case 0:
        return std::numeric_limits<double>::quiet_NaN();
    case 1:
        return -std::numeric_limits<double>::infinity();
    case 2:
        return -0.0;
    case 3:
        return std::numeric_limits<double>::denorm_min();
    default:
        return double(qint64(random.generate64())) / 1024;
    }
}

QString drawText(QRandomGenerator &random)
{
    if (random.bounded(6) == 0)
        return random.bounded(2) ? QString() : QString(QLatin1String(""));
    static const char16_t characters[] = u"aZ09 ,;=\"\\@()%\t\n\u0000\u00e4\u20ac\xd800\xffff";
    QString text;
    for (int n = random.bounded(10); n > 0; --n)
        text += QChar(characters[random.bounded(int(std::size(characters)) - 1)]);
    return text;
}

QByteArray drawBytes(QRandomGenerator &random, int most)
{
    if (random.bounded(6) == 0)
        return random.bounded(2) ? QByteArray() : QByteArray("");
    QByteArray bytes;
    for (int n = random.bounded(most + 1); n > 0; --n)
        bytes += char(random.bounded(256));
    return bytes;
}

QVariant drawPlain(QRandomGenerator &random, int kind)
{
    switch (kind) {
    case QMetaType::Bool:
        return random.bounded(2) == 1;
    case QMetaType::Int:
        return int(random.generate());
    case QMetaType::UInt:
        return uint(random.generate());
    case QMetaType::LongLong:
        return qlonglong(random.generate64());
    case QMetaType::ULongLong:
        return qulonglong(random.generate64());
    case QMetaType::Double:
        return drawDouble(random);
    case QMetaType::QString:
        return drawText(random);
    case QMetaType::QByteArray:
        return drawBytes(random, 12);
    case QMetaType::QSize:
        return QSize(int(random.generate()), int(random.generate()));
    case QMetaType::QSizeF:
        return QSizeF(drawDouble(random), drawDouble(random));
    default:
        return drawColour(random);
    }
}

// A value of a kind the program writes in the "@Variant" form.
QVariant drawProgramValue(QRandomGenerator &random)
{
    switch (random.bounded(5)) {
    case 0:
        return drawColour(random);
    case 1:
        return QSizeF(drawDouble(random), drawDouble(random));
    case 2: {
        QStringList texts;
        for (int n = random.bounded(6); n > 0; --n)
            texts << drawText(random);
        return texts;
    }
    default: {
        QVariantList items;
        for (int n = random.bounded(1, 6); n > 0; --n)
            items << drawPlain(random, ItemKinds[random.bounded(int(std::size(ItemKinds)))]);
        return items;
    }
    }
}

// A value's bytes as Qt's data stream (version 4.0) writes them, and where
// each count and length in them stands.
struct Encoded
{
    QByteArray bytes;
    QVector<int> fields; // offsets of the counts and lengths
};

Encoded encode(const QVariant &value)
{
    Encoded encoded;
    QDataStream out(&encoded.bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_0);
    const auto field = [&] { encoded.fields << int(out.device()->pos()); };
    const auto plain = [&](const QVariant &item) {
        if (item.userType() == QMetaType::QString || item.userType() == QMetaType::QByteArray)
            field();
        QMetaType::save(out, item.userType(), item.constData());
    };
    out << quint32(value.userType());
    if (value.userType() == QMetaType::QStringList) {
        const QStringList texts = value.toStringList();
        field();
        out << quint32(texts.size());
        for (const QString &text : texts) {
            field();
            out << text;
        }
    } else if (value.userType() == QMetaType::QVariantList) {
        const QVariantList items = value.toList();
        field();
        out << quint32(items.size());
        for (const QVariant &item : items) {
            out << quint32(item.userType());
            plain(item);
        }
    } else {
        plain(value);
    }
    return encoded;
}

// The bytes Qt's writer writes for a value: the form the reader reads.
QByteArray qtStream(const QVariant &value)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_0);
    out << value;
    return bytes;
}

// The INI text of a value "@Variant(" + bytes + ")": each byte an escape,
// or (style 1) printable ASCII as it is inside quotes, or (styles 2 and 3)
// as a list's first or last item.
QByteArray iniText(const QByteArray &bytes, int style)
{
    QByteArray value = "@Variant(";
    bool afterEscape = false;
    for (const char c : bytes) {
        const uchar u = uchar(c);
        const bool hexDigit = std::isxdigit(u);
        if (style == 1 && u >= 0x20 && u < 0x7F && c != '"' && c != '\\' && !(afterEscape && hexDigit)) {
            value += c;
            afterEscape = false;
        } else {
            value += "\\x" + QByteArray::number(u, 16);
            afterEscape = true;
        }
    }
    value += ')';
    switch (style) {
    case 1:
        value = '"' + value + '"';
        break;
    case 2:
        value += ", b";
        break;
    case 3:
        value = "a, " + value;
        break;
    default:
        break;
    }
    return "[G]\nk=" + value + "\nafter=1\n";
}

} // namespace

class tst_SettingsValues : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_folder = TestHarness::makeFolder(QStringLiteral("values"));
        HeapBytes::install();
        // The count is seen: a block of a mebibyte asked for is noted.
        HeapBytes::resetLargest();
        QByteArray block(1 << 20, '\0');
        QVERIFY(HeapBytes::largest() >= size_t(1 << 20));
    }

    // A value of every kind the program writes in the "@Variant" form, of
    // every colour model, with texts and bytes null, empty and not, numbers
    // at their edges: read, as Qt reads it, and as it was written; written
    // by the program's writer in Qt's form, it is read back. A fixed seed;
    // TOMBRA_VARIANT_ROUNDS=N runs N rounds.
    void everyKindTheProgramWritesIsRead()
    {
        QRandomGenerator random(4711);
        const int rounds = TestHarness::envNumber("TOMBRA_VARIANT_ROUNDS", 1500);
        for (int round = 0; round < rounds; ++round) {
            const QVariant value = drawProgramValue(random);
            const Encoded encoded = encode(value);
            QCOMPARE(encoded.bytes, qtStream(value));
            const int style = round % 4;
            const QString shown = QStringLiteral("round %1").arg(round);
            QVariant read;
            const bool isRead = reads(iniText(encoded.bytes, style), shown, &read);
            if (QTest::currentTestFailed())
                return;
            QVERIFY2(isRead, qPrintable(shown + QStringLiteral(" refused")));
            const QVariant expected = style == 2 ? QVariant(QVariantList{value, QStringLiteral("b")})
                                      : style == 3 ? QVariant(QVariantList{QStringLiteral("a"), value})
                                                   : value;
            QCOMPARE(IniOracle::streamed(read), IniOracle::streamed(expected));

            // The program's writer: what it writes it reads.
            const QByteArray written = IniFile::format({{QStringLiteral("G/k"), value}});
            int refused = -1;
            const QString difference = IniOracle::agreement(written, nullptr, m_folder, nullptr, &refused);
            QVERIFY2(difference.isEmpty() && refused == 0,
                     qPrintable(QStringLiteral("round %1: %2 %3").arg(round).arg(difference, written)));
        }
        qInfo("%d values of the program's kinds read", rounds);
    }

    // Each count and length of such a value (a list's count; a text's or
    // bytes' length inside a list), made larger than the bytes after it
    // hold (by one, by what follows, up to 2^32 - 2) or smaller, and the
    // value cut short at every byte or given a byte more: refused, never
    // decoded, and no block of memory larger than a small multiple of the
    // bytes asked for. The oracle knows the value over-declares; agreement
    // checks the refusal against the rule and the rest of the file against
    // Qt.
    void countsBeyondTheBytesAreRefused()
    {
        QRandomGenerator random(815);
        const int rounds = TestHarness::envNumber("TOMBRA_VARIANT_ROUNDS", 1500) / 5;
        int cases = 0;
        for (int round = 0; round < rounds; ++round) {
            const QVariant value = drawProgramValue(random);
            const Encoded encoded = encode(value);
            for (const int at : encoded.fields) {
                const quint32 actual = qFromBigEndian<quint32>(encoded.bytes.constData() + at);
                const quint32 after = quint32(encoded.bytes.size() - at - 4);
                const bool isLength = at != 4;
                QVector<quint32> claims = {actual + 1, actual + 2, actual + after + 1, 0x00FFFFFFu, 0x7FFFFFFFu,
                                           0xFFFFFFFEu};
                // Fewer items or bytes than follow (an odd length of text
                // included); a null text or bytes is no claim.
                if (actual > 0 && actual != 0xFFFFFFFFu)
                    claims << actual - 1;
                if (!isLength)
                    claims << 0xFFFFFFFFu;
                for (const quint32 claim : claims) {
                    if (claim == actual || (isLength && actual == 0xFFFFFFFFu && claim <= after))
                        continue;
                    QByteArray bytes = encoded.bytes;
                    qToBigEndian<quint32>(claim, bytes.data() + at);
                    expectRefused(iniText(bytes, cases % 4), QStringLiteral("round %1, field at %2 claims %3")
                                                                 .arg(round).arg(at).arg(claim));
                    if (QTest::currentTestFailed())
                        return;
                    ++cases;
                }
            }
            // Cut at every byte in the first rounds, at a few in the others.
            for (int n = 0; n < (round < 40 ? encoded.bytes.size() : 4); ++n) {
                const int size = round < 40 ? n : random.bounded(encoded.bytes.size());
                expectRefused(iniText(encoded.bytes.left(size), cases % 4),
                              QStringLiteral("round %1 cut to %2 bytes").arg(round).arg(size));
                if (QTest::currentTestFailed())
                    return;
                ++cases;
            }
            expectRefused(iniText(encoded.bytes + char(random.bounded(256)), cases % 4),
                          QStringLiteral("round %1 with a byte more").arg(round));
            ++cases;
        }
        qInfo("%d declared counts and lengths refused", cases);
    }

    // Every kind Qt's data stream could name (the ids of Qt 4's stream Qt
    // maps, Qt's own types up to the size policy, the named user types,
    // ids past all of them), as the value and as an item of a list of
    // values, after it nothing, the bytes Qt writes for such a value,
    // 0xFF bytes (counts and sizes at their largest) or random bytes:
    // refused unless it is a kind the program writes there, and then read
    // exactly where the rule reads it.
    void everyKindQtCouldNameIsRefusedUnlessTheProgramWritesIt()
    {
        QRandomGenerator random(1024);
        QVector<quint32> kinds;
        for (quint32 kind = 0; kind < 300; ++kind)
            kinds << kind;
        for (quint32 kind = 1024; kind < 1200; ++kind)
            kinds << kind;
        kinds << 0x7FFFFFFFu << 0x80000000u << 0xFFFFFFFEu << 0xFFFFFFFFu << random.generate();
        int cases = 0;
        int read = 0;
        for (const quint32 kind : kinds) {
            QVector<QByteArray> payloads = {QByteArray(), QByteArray(16, '\xFF'), drawBytes(random, 40)};
            QByteArray qtPayload;
            // What Qt writes for a value of the kind (Qt 4's ids are those
            // of the type they stand for).
            const int type = kind == 127 ? -1 : kind >= 128 && kind != 1024 ? int(kind - 97) : int(kind);
            if (type > 0 && type <= QMetaType::HighestInternalId && QMetaType::isRegistered(type)
                && type != QMetaType::Void && type != QMetaType::Nullptr && type != QMetaType::QObjectStar
                && type != QMetaType::VoidStar) {
                const QVariant made(type, nullptr);
                QByteArray bytes;
                QDataStream out(&bytes, QIODevice::WriteOnly);
                out.setVersion(QDataStream::Qt_4_0);
                if (QMetaType::save(out, type, made.constData()))
                    payloads << (qtPayload = bytes);
            }
            if (kind == 127 || kind == 1024 || kind == 1121) {
                for (const char *name : {"QColor", "QImage", "QVariantList", ""}) {
                    QByteArray bytes;
                    QDataStream out(&bytes, QIODevice::WriteOnly);
                    out << QByteArray(name) << quint32(0x7FFFFFFF);
                    payloads << bytes;
                }
            }
            for (const QByteArray &payload : qAsConst(payloads)) {
                QByteArray value;
                QDataStream out(&value, QIODevice::WriteOnly);
                out << kind;
                value += payload;
                QByteArray list;
                QDataStream listOut(&list, QIODevice::WriteOnly);
                listOut << quint32(QMetaType::QVariantList) << quint32(1) << kind;
                list += payload;
                for (const bool inList : {false, true}) {
                    const QByteArray ini = iniText(inList ? list : value, cases % 4);
                    const QString shown = QStringLiteral("kind %1%2, %3 bytes after it")
                                              .arg(kind)
                                              .arg(QLatin1String(inList ? " in a list" : ""))
                                              .arg(payload.size());
                    if (!(inList ? isItemKind(kind) : isTopKind(kind))) {
                        expectRefused(ini, shown);
                    } else if (reads(ini, shown)) {
                        ++read;
                    } else if (!qtPayload.isNull() && payload == qtPayload) {
                        QFAIL(qPrintable(shown + QStringLiteral(": Qt's own bytes refused: ")
                                         + QString::fromLatin1(ini.toPercentEncoding())));
                    }
                    if (QTest::currentTestFailed())
                        return;
                    ++cases;
                }
            }
        }
        qInfo("%d values of %d kinds judged, %d read", cases, int(kinds.size()), read);
    }

    // Qt's reader of a "@DateTime(...)" value decodes whatever it names as
    // well; the program writes none: refused, whatever it holds.
    void dateTimeValuesAreRefused()
    {
        for (const QVariant &value :
             {QVariant(QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC)), QVariant(QColor(Qt::red)),
              QVariant(QStringList{QStringLiteral("a")})}) {
            QByteArray bytes;
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out.setVersion(QDataStream::Qt_5_6);
            out << value;
            QByteArray ini = iniText(bytes, 0);
            ini.replace("@Variant(", "@DateTime(");
            expectRefused(ini, QString::fromLatin1(value.typeName()));
        }
    }

    // The input the fuzz target found: a list of texts claiming 185 million
    // items (0x0B0B0B0B) in 150 bytes, for which Qt's reader reserves about
    // 1.4 GB, among other lines. Refused, naming the value and its line,
    // and Qt's reader never meets it.
    void theFuzzFindingIsRefused()
    {
        QFile seed(QStringLiteral(TOMBRA_SOURCE_DIR "/tests/fuzz/inifile/corpus/declared-counts.ini"));
        QVERIFY(seed.open(QIODevice::ReadOnly));
        const QByteArray bytes = seed.readAll();
        IniFile::Values values;
        QString why;
        IniFile::BadValue bad;
        QVERIFY(!IniFile::parse(bytes, &values, &why, nullptr, nullptr, &bad));
        QVERIFY(values.isEmpty());
        QCOMPARE(bad.key, QStringLiteral("a c/key"));
        QCOMPARE(bad.line, 4);
        QCOMPARE(why, QStringLiteral("The value of a c/key on line 4 cannot be read: it is of no kind this "
                                     "program writes there, or it declares more than it holds"));
        for (const char *codec : {static_cast<const char *>(nullptr), "UTF-8"}) {
            int refused = 0;
            const QString difference = IniOracle::agreement(bytes, codec, m_folder, nullptr, &refused);
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
            QVERIFY(refused >= 1);
        }
    }

private:
    // The reader on the INI bytes, in the given encoding, with the largest
    // block of memory it asks for: at most a small multiple of the bytes
    // (else a failure is recorded), whatever their counts and lengths claim.
    bool parseWithin(const QByteArray &ini, const char *codec, const QString &shown, IniFile::BadValue *bad)
    {
        IniFile::Values values;
        HeapBytes::resetLargest();
        const bool read = IniFile::parse(ini, &values, nullptr, codec, nullptr, bad);
        const size_t largest = HeapBytes::largest();
        const size_t bound = 16 * size_t(ini.size()) + 16384;
        if (largest > bound) {
            QTest::qFail(qPrintable(QStringLiteral("%1: a block of %2 bytes asked for, reading %3 bytes: %4")
                                        .arg(shown)
                                        .arg(largest)
                                        .arg(ini.size())
                                        .arg(QString::fromLatin1(ini.toPercentEncoding()))),
                         __FILE__, __LINE__);
        }
        return read;
    }

    // Whether the reader reads the INI bytes, in both encodings, with
    // agreement as the oracle (a failure is recorded); *value receives the
    // value of G/k.
    bool reads(const QByteArray &ini, const QString &shown, QVariant *value = nullptr)
    {
        bool read = true;
        for (const char *codec : {static_cast<const char *>(nullptr), "UTF-8"}) {
            IniFile::BadValue bad;
            parseWithin(ini, codec, shown, &bad);
            if (QTest::currentTestFailed())
                return false;
            IniFile::Values values;
            int refused = 0;
            const QString difference = IniOracle::agreement(ini, codec, m_folder, &values, &refused);
            if (!difference.isEmpty()) {
                QTest::qFail(qPrintable(QStringLiteral("%1: %2 in %3")
                                            .arg(shown, difference, QString::fromLatin1(ini.toPercentEncoding()))),
                             __FILE__, __LINE__);
                return false;
            }
            read = read && refused == 0;
            if (value)
                *value = values.value(QStringLiteral("G/k"));
        }
        return read;
    }

    // The reader refuses G/k of the INI bytes, by the rule, and reads the
    // rest as Qt does.
    void expectRefused(const QByteArray &ini, const QString &shown)
    {
        IniFile::BadValue bad;
        const bool read = parseWithin(ini, nullptr, shown, &bad);
        if (QTest::currentTestFailed())
            return;
        if (read || bad.key != QLatin1String("G/k")) {
            QTest::qFail(qPrintable(QStringLiteral("%1: read, not refused: %2")
                                        .arg(shown, QString::fromLatin1(ini.toPercentEncoding()))),
                         __FILE__, __LINE__);
            return;
        }
        reads(ini, shown);
    }

    QString m_folder;
};

TOMBRA_TEST_MAIN(tst_SettingsValues)
#include "tst_settingsvalues.moc"

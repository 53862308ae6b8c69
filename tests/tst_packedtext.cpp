#include "support/TestHarness.h"
#include "support/PictureFiles.h"

#include "core/DataCipher.h"
#include "core/PackedText.h"

#include <QRandomGenerator>

// A card document's text packed by pieces: any zlib reader reads it back,
// and what it takes is the sum of what its pieces take, so that the room
// a picture's text takes (worked out from its bytes alone) is exactly what
// it adds to the file.

namespace {

// Bytes of `size` that pack as `kind` says: well (a colour repeated),
// badly (drawn at random), in parts (runs of each, of drawn lengths).
QByteArray drawnBytes(const QString &kind, int size, QRandomGenerator &random)
{
    if (kind == "badly")
        return PictureFiles::unpacking(size, random.generate());
    QByteArray bytes(size, Qt::Uninitialized);
    bool packs = true;
    for (int at = 0; at < size;) {
        const int run = kind == "well" ? size : 1 + int(random.bounded(200 * 1024));
        for (int i = at; i < qMin(size, at + run); ++i)
            bytes[i] = packs ? char(i % 7) : char(random.generate());
        at += run;
        packs = !packs;
    }
    return bytes;
}

QByteArray document(const QList<QByteArray> &pictures, const QByteArray &around)
{
    QByteArray text = "<?xml version=\"1.0\"?>\n<view>" + around;
    for (const QByteArray &bytes : pictures)
        text += "\n    <image ObjectName=\"p\"><data>" + bytes.toBase64() + "</data></image>" + around;
    return text + "</view>\n";
}

} // namespace

class TestPackedText : public QObject
{
    Q_OBJECT

private slots:
    // Texts of every shape: empty, without pictures, with pictures of
    // every kind and size (across the pieces a picture's text is cut
    // into), read back whole; the packed size is the sum of the rest's and
    // each picture's room, known before anything is packed.
    void roomIsWhatTheFileTakes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("count");
        const int piece = PackedText::PieceChars / 4 * 3;
        for (const char *kind : {"well", "badly", "parts"}) {
            for (const int size : {1, 2, 3, piece - 1, piece, piece + 1, 2 * piece + 5})
                QTest::addRow("%s, %d bytes", kind, size) << QString(kind) << size << 1 + size % 3;
        }
        QTest::newRow("no picture") << "well" << 0 << 0;
    }

    void roomIsWhatTheFileTakes()
    {
        QFETCH(QString, kind);
        QFETCH(int, size);
        QFETCH(int, count);
        QRandomGenerator random(quint32(size) * 7 + quint32(kind.size()));
        QList<QByteArray> pictures;
        for (int i = 0; i < count; ++i)
            pictures << drawnBytes(kind, size + i, random);
        // Text around them that crosses a piece too.
        const QByteArray around = QByteArray("<text a=\"&lt;data>\"/>").repeated(1 + size % 40000);
        const QByteArray text = document(pictures, around);
        const QByteArray packed = PackedText::pack(text);
        QCOMPARE(qUncompress(packed), text);
        QCOMPARE(PackedText::packedSize(text), qint64(packed.size()));
        // The rest, the pictures' texts left out, and each picture's room.
        qint64 rooms = 0;
        for (const QByteArray &bytes : pictures)
            rooms += PackedText::dataRoom(bytes);
        QList<QByteArray> none;
        for (int i = 0; i < count; ++i)
            none << QByteArray();
        QCOMPARE(PackedText::packedSize(document(none, around)) + rooms, qint64(packed.size()));
        // A document container around it opens as it was.
        QCOMPARE(DataCipher::cryptDocument(DataCipher::cryptDocument(text, true), false), text);
    }

    // Measured once: the same bytes are not packed again.
    void roomIsMeasuredOnce()
    {
        QRandomGenerator random(5);
        const QByteArray bytes = drawnBytes("badly", 100000, random);
        QVERIFY(!PackedText::dataRoomKnown(bytes));
        QVERIFY(PackedText::measure({bytes}));
        QVERIFY(PackedText::dataRoomKnown(bytes));
        const qint64 packed = PackedText::piecesPacked();
        PackedText::dataRoom(bytes);
        QVERIFY(PackedText::measure({bytes}));
        QCOMPARE(PackedText::piecesPacked(), packed);
    }
};

TOMBRA_TEST_MAIN(TestPackedText)
#include "tst_packedtext.moc"

#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QXmlStreamAttributes>

#include <memory>

class QGraphicsItem;
class QXmlStreamReader;

// Reads an enciphered card document file and renders its front and back
// side into two images, without opening it as a document. It reads as an
// open reads (the same limits: the file's size, the text it unpacks to, the
// pictures' and the groups'), and it can be read in steps, a few items at a
// time, so that whoever shows the preview keeps answering between them and
// gives it up when it is no longer wanted.
class DocumentPreviewReader
{
public:
    // Largest side rendered: 16384 pixels a side, 64 megapixels in all. A
    // document that claims a larger card is not rendered.
    static constexpr int MaxSidePixels = 16384;
    static constexpr qint64 MaxPixels = 64LL * 1024 * 1024;

    DocumentPreviewReader();
    ~DocumentPreviewReader();
    DocumentPreviewReader(const DocumentPreviewReader &) = delete;
    DocumentPreviewReader &operator=(const DocumentPreviewReader &) = delete;

    // Fills the images; true when the file could be read and deciphered, is
    // a card document and its text has no error. On failure both images are
    // null. All of it at once: begin() and step() until it is done.
    bool read(const QString &filePath);

    // The file's bytes and the key to decipher them with, read on the
    // thread that reads the settings; false when the file gives no preview.
    static bool readFile(const QString &filePath, QByteArray *data, quint64 *key);
    // The text of the bytes readFile gave: pure work, for any thread; empty
    // when they give none.
    static QByteArray decipher(const QByteArray &data, quint64 key);

    // Starts reading the document text; false when it is no card document
    // of a size that can be shown.
    bool begin(const QByteArray &text);
    enum Progress { Going, Done, Failed };
    // Reads the next items (at most `items` elements) or draws the next
    // items read (at most `items` of a side's), whichever is next. Done once
    // both images are there, Failed when the text gives no preview (both
    // images are null then).
    Progress step(int items);
    // Steps taken since begin().
    int steps() const { return m_steps; }

    QImage frontImage;
    QImage backImage;

    // Builds the items of the Scene element the reader stands at, groups at
    // every depth included (elements that are no item left out), and
    // renders them into an image of width x height pixels on white.
    QImage renderSide(int width, int height, QXmlStreamReader *reader);

private:
    struct Reading;
    Progress fail();
    bool readSome(int items);
    void drawSome(int items);
    void endSide();

    std::unique_ptr<Reading> m_reading;
    int m_steps = 0;
    // Resolution of the document being read: its items' lengths convert
    // at this resolution.
    double m_dpi = 0;
};

#pragma once

#include <QImage>
#include <QString>

class QXmlStreamReader;

// Reads an enciphered card document file and renders its front and back
// side into two images, without opening it as a document.
class DocumentPreviewReader
{
public:
    // Largest side rendered: 16384 pixels a side, 64 megapixels in all. A
    // document that claims a larger card is not rendered.
    static constexpr int MaxSidePixels = 16384;
    static constexpr qint64 MaxPixels = 64LL * 1024 * 1024;

    // Fills the images; true when the file could be read and deciphered, is
    // a card document and its text has no error. On failure both images are
    // null.
    bool read(const QString &filePath);

    // Builds the items of the Scene element the reader stands at, groups at
    // every depth included (elements that are no item left out), and
    // renders them into an image of width x height pixels on white.
    QImage renderSide(int width, int height, QXmlStreamReader *reader);

    QImage frontImage;
    QImage backImage;

private:
    // Resolution of the document being read: its items' lengths convert
    // at this resolution.
    double m_dpi = 0;
};

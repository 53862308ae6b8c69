#pragma once

#include "items/GraphicsItem.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QRegExp>

// One track of the magnetic stripe on the card's back side. Its text comes
// from any text source; it is encoded, not printed. The item is always locked
// and placed by placeOnCard along the stripe edge of the card.
class CardSide;

class GraphicsMagTrackItem : public GraphicsItem
{
    Q_OBJECT
    Q_PROPERTY(QString trackText READ trackText WRITE setTrackText)
    Q_PROPERTY(MagTrack trackFlag READ getTrackFlag WRITE setTrackFlag)
    Q_PROPERTY(MagEncodeMode magEncodeMode READ getMagEncodeMode WRITE setMagEncodeMode)
    Q_PROPERTY(MagCoercivity magCoercivity READ getMagCoercivity WRITE setMagCoercivity)
    Q_PROPERTY(MagEncode magEncode READ getMagEncode WRITE setMagEncode)
    Q_PROPERTY(int magT2Bpi READ getT2Bpi WRITE setT2Bpi)

public:
    // Read from documents as numbers: int-typed, so any number is a value.
    enum MagTrack : int { track1 = 1, track2 = 2, track3 = 3 };
    Q_ENUM(MagTrack)
    enum MagEncodeMode : int { ISO = 0, raw = 1, JIS_II = 2 };
    Q_ENUM(MagEncodeMode)
    enum MagCoercivity : int { Low_Co = 0, High_Co = 1 };
    Q_ENUM(MagCoercivity)
    enum MagEncode : int { No = 0, Yes = 1, HasData = 2 };
    Q_ENUM(MagEncode)

    // cardRect: the card rectangle in scene pixels, or null for the scene's.
    GraphicsMagTrackItem(const QRectF *cardRect, MagTrack track, QGraphicsItem *parent = nullptr);
    GraphicsMagTrackItem(const QRectF *cardRect, const QString &trackText, MagTrack track,
                         QGraphicsItem *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    QString typeName() const override { return QStringLiteral("MagTrack"); }
    int itemKind() const override { return 6; }
    // Tracks are not copied.
    QGraphicsItem *clone() override { return nullptr; }
    bool readXml(QXmlStreamReader *reader) override;
    bool writeXml(QXmlStreamWriter *writer) override;

    // Fixed placement along the stripe edge of the card.
    void placeOnCard(const QRectF *cardRect);
    // Removes and deletes every other track directly on the side with this
    // name: the item's own side, else the given one (a track read into a
    // group is on no side yet).
    void removeDuplicateTracks(CardSide *side = nullptr);
    // Input limits of the track text: what the operator may type. The rule
    // is the track's data alphabet (trackCharacter), less the blank and the
    // backslash on track 1, with lower-case letters, which become capitals.
    int maxTrackLength() const;
    QRegExp trackValidator() const;

    // The one rule of what a track holds, for every path a text takes to the
    // stripe (typed, bound to a record, read from a document, checked before
    // a card is fed). Tracks are 1, 2 and 3; any other number is track 1.
    // The characters a track's data may hold: the encoder's alphabet (track
    // 1 the 64 characters from the blank to '_', tracks 2 and 3 the 16 from
    // '0' to '?') without the start and end sentinels, which the encoder
    // writes around the data and a reader takes for its ends ('%' and '?'
    // on track 1, ';' and '?' on tracks 2 and 3).
    static bool trackCharacter(int track, uint c);
    // The characters a track holds at most.
    static int trackCapacity(int track);
    // Why a text cannot be encoded on the track (a character outside its
    // data, named, or more characters than it holds); empty when it can.
    static QString encodingProblem(int track, const QString &text);
    // The same for a text as written whose characters from capitalsFrom up
    // to capitalsTo (UTF-16 positions) are encoded as capitals: a character
    // is named as written and the length counted as written, and told in
    // capitals too where they differ ("ß" becomes "SS"). Characters are
    // those the operator sees (grapheme clusters: "e" with a combining
    // acute is one "é").
    static QString encodingProblem(int track, const QString &written, int capitalsFrom, int capitalsTo);
    // What the encoder takes for a text written so: the capitals of the
    // part from capitalsFrom to capitalsTo, in composed form (Unicode NFC),
    // character by character as encodingProblem judges it.
    static QString encodedText(const QString &written, int capitalsFrom, int capitalsTo);
    // A character as a refusal names it: as written, or with the parts
    // that do not show by their codes ("U+000D U+000A").
    static QString shownCharacter(const QString &character);
    // Why the item's print text cannot be encoded on its track; empty when
    // it can (or when the item is no track of the stripe).
    QString encodingProblem() const;
    // The track a stripe item is encoded on: the one its name selects
    // ("Track 1", "Track 2", "Track 3"), 0 for another name.
    int encodedTrack() const;

    QString trackText() const { return m_text; }
    MagTrack getTrackFlag() const { return trackFlag; }
    MagEncodeMode getMagEncodeMode() const { return magEncodeMode; }
    MagCoercivity getMagCoercivity() const { return magCoercivity; }
    MagEncode getMagEncode() const { return magEncode; }
    int getT2Bpi() const { return magT2Bpi; }

public slots:
    void setTrackText(const QString &text);
    void setTrackFlag(GraphicsMagTrackItem::MagTrack track);
    void setMagEncodeMode(GraphicsMagTrackItem::MagEncodeMode mode);
    void setMagCoercivity(GraphicsMagTrackItem::MagCoercivity coercivity);
    void setMagEncode(GraphicsMagTrackItem::MagEncode encode);
    void setT2Bpi(int bpi);

public:
    QFont m_font;
    QColor m_textColor;
    MagTrack trackFlag = track1;
    MagEncodeMode magEncodeMode = ISO;
    MagCoercivity magCoercivity = Low_Co;
    int magT2Bpi = 210;
    MagEncode magEncode = HasData;
    QRectF m_stripeRect; // the whole stripe, item coordinates

protected:
    bool upperCaseSourceText() const override { return trackFlag == track1; }
    // The encoder's text: encodedText of the parts; on track 1 the value
    // and a prefix and suffix that print with it in capitals.
    QString composeSourceText(const QString &prefix, const QString &value, const QString &suffix) const override;

private:
    // The UTF-16 range [*from, *to) of prefix + value + suffix that the
    // track writes in capitals.
    void capitalsOf(const QString &prefix, const QString &value, const QString &suffix, int *from, int *to) const;
    void applyTrackDefaults(const QRectF *cardRect);
    void setLocked(bool locked);
};

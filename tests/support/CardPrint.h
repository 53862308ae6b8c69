#pragma once

// A card side as the printer gets it, for the tests that compare prints.

#include "editor/DrawScene.h"
#include "printing/CardRenderer.h"

#include <QImage>
#include <QStringList>

namespace CardPrint {

// The colour panel of a side at 300 dpi, and what the items told the print.
struct Print
{
    QImage colour;
    QStringList problems;
};

inline Print print(DrawScene *side)
{
    CardRenderer renderer({300, 300, 1012, 648});
    QImage colour;
    QImage black;
    QImage overlay;
    renderer.renderSide(side, &colour, &black, &overlay);
    return {colour, renderer.cache().takeProblems()};
}

} // namespace CardPrint

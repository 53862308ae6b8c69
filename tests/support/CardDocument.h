#pragma once

#include "editor/DrawScene.h"
#include "editor/DrawView.h"

#include <QObject>
#include <QPointer>

// A card document as the main window makes one: a front and a back side in
// one view, their card rectangles laid out, and (unless told otherwise)
// named as a new file.
struct CardDocument
{
    QObject owner;
    DrawScene *front = new DrawScene(&owner);
    DrawScene *back = new DrawScene(&owner);
    QPointer<DrawView> view;

    explicit CardDocument(bool named = true)
    {
        back->setCardSide(2);
        view = new DrawView(front);
        view->setBackScene(back);
        front->updateCardRect();
        back->updateCardRect();
        if (named)
            view->newFile();
    }
    ~CardDocument() { delete view.data(); }

    CardDocument(const CardDocument &) = delete;
    CardDocument &operator=(const CardDocument &) = delete;
};

#include "support/TestHarness.h"

#include "app/MainWindow.h"
#include "core/AppResources.h"
#include "core/AppSettings.h"
#include "core/AppEvent.h"
#include "core/AppTranslation.h"
#include "core/AppUnit.h"
#include "editor/DrawScene.h"
#include "editor/DrawTool.h"
#include "editor/DrawView.h"
#include "items/GraphicsBarCodeItem.h"
#include "items/GraphicsItemGroup.h"
#include "items/GraphicsMagTrackItem.h"
#include "items/GraphicsPixmapItem.h"
#include "items/GraphicsPrintBlockItem.h"
#include "items/GraphicsRectItem.h"
#include "items/GraphicsTextItem.h"
#include "propertybrowser/QtButtonPropertyBrowser.h"
#include "propertybrowser/QtElidingWidgets.h"
#include "propertybrowser/QtVariantPropertyManager.h"
#include "propertypanel/PropertyController.h"

#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QGridLayout>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QUndoStack>

// The property dock of the main window: it shows the active document's
// selection, edits land on that document's undo stack, and the permission
// steps reach the panel.
class TestMainWindowProperties : public QObject
{
    Q_OBJECT

    QPointer<MainWindow> m_window;

private slots:
    void init()
    {
        DrawTool::currentShape = DrawTool::SelectShape;
        m_window = new MainWindow(nullptr, nullptr);
        m_window->applyPermissions({}, {}, {}, {}, false);
    }

    void cleanup()
    {
        AppTranslation::instance()->load(QStringLiteral("en_us"));
        qApp->setStyleSheet(QString());
        AppSettings::instance()->appDirPath = QCoreApplication::applicationDirPath();
        if (DrawView *view = m_window->activeMdiChild())
            view->undoStack()->setClean();
        delete m_window;
    }

    void dockShowsTheActiveSelection()
    {
        MainWindow *w = m_window;
        QVERIFY(w->propertyPanel);
        QCOMPARE(w->propertyDock->widget(), static_cast<QWidget *>(w->propertyPanel));
        DrawView *view = w->activeMdiChild();
        DrawScene *scene = view->currentScene();
        QCOMPARE(w->propertyPanel->shownKind(), 512); // the card of the new document

        auto *text = new GraphicsSimpleTextItem(QRect(0, 0, 200, 60), false);
        scene->addItem(text);
        text->setSelected(true);
        QCOMPARE(w->propertyPanel->shownGroups(),
                 QStringList({"Basic", "Outline/Fill", "Source", "Text"}));
        QCOMPARE(view->undoStack()->count(), 0);

        // An edit is one step on the document's stack, and the panel follows
        // undo through the scene's notification.
        auto *opacity = static_cast<QtVariantProperty *>(w->propertyPanel->row("Basic", "opacity"));
        opacity->setValue(40);
        QCOMPARE(text->property("opacity").toInt(), 40);
        QCOMPARE(view->undoStack()->count(), 1);
        QCOMPARE(view->undoStack()->text(0), QString("Set Opacity"));
        view->undoStack()->undo();
        QCOMPARE(opacity->value().toInt(), text->property("opacity").toInt());
        QVERIFY(opacity->value().toInt() != 40);
    }

    // The Property dock at its start width on a screen of 1600 x 1000 and of
    // 1024 x 768, in English and in German: every kind's rows, with every
    // group and sub-row open, lie inside it without sideways scrolling, and
    // the dock keeps its width through all of it, as it keeps a width the
    // operator gives it, wider or narrower (narrower, it scrolls sideways).
    // What a narrow row shows: a group's or row's name keeps its first word
    // (of a long word its first letters; a group's name is cut only where
    // it lacks room), a value cut short ends with an
    // ellipsis and keeps its first letter (an icon gives way first), a spin
    // box keeps room for its number, a slider for its handle to travel.
    void panelFitsTheDock_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("given"); // 0: the start width; else the width the operator gives
        for (const QSize &screen : {QSize(1600, 1000), QSize(1024, 768)}) {
            for (const char *language : {"en_us", "de_de"}) {
                for (int given : {0, 420, MainWindow::dockWidthsForScreen(screen.width()).propertyMinWidth}) {
                    QTest::newRow(qPrintable(QStringLiteral("%1x%2 %3 %4").arg(screen.width()).arg(screen.height())
                                                 .arg(language, given ? QString::number(given) : QStringLiteral("start"))))
                        << screen << QString::fromLatin1(language) << given;
                }
            }
        }
    }

    void panelFitsTheDock()
    {
        QFETCH(QSize, screen);
        QFETCH(QString, language);
        QFETCH(int, given);
        const QString program = TestHarness::makeFolder(QStringLiteral("program_%1_%2").arg(screen.width()).arg(language));
        QFile shipped(QStringLiteral(TOMBRA_SOURCE_DIR "/resources/translations/de_de.dat"));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        QVERIFY(TestHarness::writeFile(program + "/translations/de_de.dat", shipped.readAll()));
        QVERIFY(TestHarness::writeFile(program + "/translations/en_us.dat", "; English\n"));
        QFile style(QStringLiteral(TOMBRA_SOURCE_DIR "/resources/styles/tombra_styles.qss"));
        QVERIFY(style.open(QIODevice::ReadOnly));
        QVERIFY(TestHarness::writeFile(program + "/styles/tombra_styles.qss", style.readAll()));
        AppSettings::instance()->appDirPath = program;
        QVERIFY(loadStyleSheet()); // as the program starts

        MainWindow *w = m_window;
        w->loadLanguage(language);
        w->showNormal();
        w->setGeometry(QRect(QPoint(0, 0), screen));
        QCoreApplication::processEvents(); // the window gives the dock its start width
        // The start width for this screen (the test's screen is not the
        // platform's), or the operator's.
        const int width = given ? given : MainWindow::dockWidthsForScreen(screen.width()).propertyWidth;
        w->resizeDocks({w->propertyDock}, {width}, Qt::Horizontal);
        QCoreApplication::processEvents();
        QCOMPARE(w->propertyDock->width(), width);
        // The start width leaves the card most of the window.
        QVERIFY(given || width <= screen.width() / 3);

        DrawScene *scene = w->activeMdiChild()->currentScene();
        QRectF card = scene->sceneRect();
        QList<QGraphicsItem *> items;
        auto add = [&](GraphicsItem *item) {
            scene->addItem(item);
            item->setItemPos(QPointF(100, 100));
            items << item;
        };
        add(new GraphicsSimpleTextItem(QRect(0, 0, 200, 60), false));
        add(new GraphicsPixmapItem(QRect(0, 0, 100, 100)));
        add(new GraphicsBarCodeItem(QRect(0, 0, 200, 100), false));
        add(new GraphicsBarCodeItem(QRect(0, 0, 200, 100), true));
        add(new GraphicsRectItem(QRect(0, 0, 80, 40), false));
        add(new GraphicsPrintBlockItem(QRect(0, 0, 80, 40)));
        auto *track = new GraphicsMagTrackItem(&card, GraphicsMagTrackItem::track1);
        scene->addItem(track);
        items << track;
        auto *a = new GraphicsRectItem(QRect(0, 0, 80, 40), false);
        auto *b = new GraphicsRectItem(QRect(0, 0, 80, 40), false);
        scene->addItem(a);
        scene->addItem(b);
        items << scene->createGroup({a, b}, true);

        auto *area = w->propertyPanel->findChild<QScrollArea *>();
        QtButtonPropertyBrowser *browser = w->propertyPanel->browser();
        QVERIFY(area);
        QStringList outside;
        for (QGraphicsItem *item : items + QList<QGraphicsItem *>{nullptr}) {
            scene->clearSelection();
            if (item)
                item->setSelected(true);
            // Open every group and sub-row, as a user might have left them.
            for (int round = 0; round < 2; ++round) {
                for (QToolButton *button : browser->findChildren<QToolButton *>()) {
                    if (button->isCheckable() && !button->isChecked() && button->arrowType() != Qt::NoArrow)
                        button->click();
                }
            }
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            const QString kind = item ? QString::number(w->propertyPanel->shownKind()) : QStringLiteral("card");
            // TOMBRA_PANEL_SHOTS=<folder> keeps what the operator sees, the
            // window and the whole panel, for a person to look at.
            const QString shots = qEnvironmentVariable("TOMBRA_PANEL_SHOTS");
            if (!shots.isEmpty()) {
                const QString name = QStringLiteral("%1/%2x%3-%4-%5-%6-%7").arg(shots).arg(screen.width()).arg(screen.height())
                                         .arg(language, given ? QString::number(given) : QStringLiteral("start"))
                                         .arg(items.indexOf(item) + 1, 2, 10, QLatin1Char('0')).arg(kind);
                w->grab().save(name + QStringLiteral("-window.png"));
                browser->grab().save(name + QStringLiteral("-panel.png"));
            }
            if (w->propertyDock->width() != width)
                outside << QStringLiteral("%1: dock %2 wide instead of %3").arg(kind).arg(w->propertyDock->width()).arg(width);
            // Only a width narrower than the start width may scroll sideways.
            const bool narrow = given && given < MainWindow::dockWidthsForScreen(screen.width()).propertyWidth;
            if (!narrow && area->horizontalScrollBar()->isVisible())
                outside << kind + QStringLiteral(": sideways scroll bar");
            const int right = narrow ? browser->width() : area->viewport()->width();
            for (QWidget *child : browser->findChildren<QWidget *>()) {
                if (!child->isVisibleTo(browser) || child->width() == 0)
                    continue;
                const QString where = QStringLiteral("%1: %2").arg(kind, QString::fromLatin1(child->metaObject()->className()));
                // A name keeps its first word, or of a long word its first
                // letters.
                auto keepsName = [](const QString &name, const QString &shown) {
                    const QString word = name.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
                    const int least = qMin(word.size(), 4);
                    return shown.startsWith(word) || (shown.startsWith(word.left(least)) && shown.endsWith(QChar(0x2026)));
                };
                auto *button = qobject_cast<QToolButton *>(child);
                if (button && button->isCheckable() && button->arrowType() != Qt::NoArrow) {
                    auto *expand = qobject_cast<QtExpandButton *>(button);
                    if (!expand || !keepsName(button->text(), expand->shownText()))
                        outside << QStringLiteral("%1 \"%2\" shows \"%3\"").arg(where, button->text(),
                                                                              expand ? expand->shownText() : QString());
                    // A group's name is cut only where showing it whole
                    // would make the panel need more room than it has.
                    else if (expand->shownText() != button->text()) {
                        auto *grid = qobject_cast<QGridLayout *>(button->parentWidget()->layout());
                        const int column = grid ? grid->columnMinimumWidth(0) : 0;
                        if (grid && column < expand->wholeWidth()) {
                            grid->setColumnMinimumWidth(0, expand->wholeWidth());
                            button->parentWidget()->updateGeometry();
                            const bool room = browser->minimumSizeHint().width() <= browser->width();
                            grid->setColumnMinimumWidth(0, column);
                            button->parentWidget()->updateGeometry();
                            if (room)
                                outside << QStringLiteral("%1 \"%2\" cut to \"%3\" with room to show it")
                                               .arg(where, button->text(), expand->shownText());
                        }
                    }
                }
                if (auto *name = qobject_cast<QtNameLabel *>(child)) {
                    if (!keepsName(name->text(), name->shownText()))
                        outside << QStringLiteral("%1 \"%2\" shows \"%3\"").arg(where, name->text(), name->shownText());
                }
                // A value shown is whole and fits its field, or ends with an
                // ellipsis after at least its first letter.
                const auto cut = [](const QString &text, const QString &shown, int room, const QFontMetrics &metrics) {
                    if (shown == text)
                        return metrics.horizontalAdvance(shown) > room;
                    return !shown.endsWith(QChar(0x2026)) || (!text.isEmpty() && !shown.startsWith(text.left(1)));
                };
                auto *combo = qobject_cast<QComboBox *>(child);
                if (combo && !combo->isEditable()) {
                    auto *eliding = qobject_cast<QtElidingComboBox *>(combo);
                    const QString shown = eliding ? eliding->shownText() : QString();
                    QStyleOptionComboBox option;
                    option.initFrom(combo);
                    option.frame = combo->hasFrame();
                    int room = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width() - 2;
                    if (eliding && eliding->showsIcon())
                        room -= combo->iconSize().width() + 4;
                    if (!eliding || cut(combo->currentText(), shown, room, combo->fontMetrics()))
                        outside << QStringLiteral("%1 \"%2\" shows \"%3\"").arg(where, combo->currentText(), shown);
                    // The icon gives way before the text is cut.
                    if (eliding && eliding->showsIcon() && shown != combo->currentText())
                        outside << QStringLiteral("%1 \"%2\" cut beside its icon").arg(where, combo->currentText());
                }
                if (auto *label = qobject_cast<QtElidingLabel *>(child)) {
                    if (cut(label->text(), label->shownText(), label->contentsRect().width(), label->fontMetrics()))
                        outside << QStringLiteral("%1 \"%2\" shows \"%3\"").arg(where, label->text(), label->shownText());
                }
                if (auto *box = qobject_cast<QAbstractSpinBox *>(child)) {
                    QLineEdit *edit = box->findChild<QLineEdit *>();
                    if (edit && edit->fontMetrics().horizontalAdvance(edit->text()) > edit->width())
                        outside << QStringLiteral("%1 \"%2\" needs %3 px, has %4").arg(where, edit->text())
                                       .arg(edit->fontMetrics().horizontalAdvance(edit->text())).arg(edit->width());
                }
                if (auto *slider = qobject_cast<QSlider *>(child)) {
                    const int handle = slider->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, slider);
                    if (slider->width() < 3 * handle)
                        outside << QStringLiteral("%1 %2 wide, handle %3").arg(where).arg(slider->width()).arg(handle);
                }
                // Inside what can be seen, or scrolled to.
                const int x = narrow ? child->mapTo(browser, QPoint(0, 0)).x()
                                     : child->mapTo(area->viewport(), QPoint(0, 0)).x();
                if (x < 0 || x + child->width() > right)
                    outside << QStringLiteral("%1: %2 %3 [%4, %5] of %6")
                                   .arg(kind, QString::fromLatin1(child->metaObject()->className()),
                                        child->objectName())
                                   .arg(x)
                                   .arg(x + child->width())
                                   .arg(right);
            }
        }
        outside.removeDuplicates();
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QStringLiteral("\n"))));
    }

    // The dock keeps the width the operator gives it when the window is
    // laid out again.
    void dockKeepsTheOperatorsWidth()
    {
        MainWindow *w = m_window;
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents(); // the start width, given once
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        w->resizeDocks({w->propertyDock}, {230}, Qt::Horizontal);
        QCoreApplication::processEvents();
        QCOMPARE(w->propertyDock->width(), 230);
        w->setGeometry(screen.adjusted(0, 0, 0, -10));
        QCoreApplication::processEvents();
        QCOMPARE(w->propertyDock->width(), 230);
    }

    // A value typed into a row as the row shows it already, or typed back to
    // what the row showed before the edit it joins, is no step: the item
    // keeps what it holds to the last stored digit, the history stays as it
    // was (its step to redo and the place it was saved at included) and the
    // document is not marked changed. A turn of -360 degrees typed on an
    // item at 0 leaves it as well. In each unit.
    void valuesTypedAsShownOrBackAreNoStep_data()
    {
        QTest::addColumn<int>("unit");
        QTest::newRow("mm") << int(AppUnit::MM);
        QTest::newRow("in") << int(AppUnit::IN);
        QTest::newRow("px") << int(AppUnit::PX);
    }
    void valuesTypedAsShownOrBackAreNoStep()
    {
        QFETCH(int, unit);
        MainWindow *w = m_window;
        AppUnit::setUnit(unit);
        emit AppEvent::instance()->UnitChanged();
        DrawView *view = w->activeMdiChild();
        DrawScene *scene = view->currentScene();
        QUndoStack *stack = view->undoStack();
        auto *rect = new GraphicsRectItem(QRect(0, 0, 200, 100), false);
        scene->addItem(rect);
        {
            const AppUnit::StoredLengths stored;
            rect->setProperty("leftTop", QPointF(150.333, 120.667));
            rect->setProperty("widthU", 171.777);
        }
        auto storedOf = [rect](const char *name) {
            const AppUnit::StoredLengths stored;
            return rect->property(name);
        };
        const QVariant corner = storedOf("leftTop");
        const QVariant width = storedOf("widthU");
        rect->setSelected(true);
        w->updateProperties();
        PropertyController *panel = w->propertyPanel;
        auto *position = static_cast<QtVariantProperty *>(panel->row("Basic", "leftTop"));
        auto *widthRow = static_cast<QtVariantProperty *>(panel->row("Basic", "widthU"));
        auto *angle = static_cast<QtVariantProperty *>(panel->row("Basic", "angle"));
        QVERIFY(position && widthRow && angle);
        QtVariantProperty *x = nullptr;
        for (QtProperty *sub : position->subProperties()) {
            if (sub->propertyName() == QLatin1String("X"))
                x = static_cast<QtVariantProperty *>(sub);
        }
        QVERIFY(x);
        const int decimals = unit == AppUnit::PX ? 0 : unit == AppUnit::IN ? 4 : 2;
        const auto shown = [decimals](double value) { return QString::number(value, 'f', decimals).toDouble(); };
        const double xShown = shown(rect->property("leftTop").toPointF().x());
        const double widthShown = shown(rect->property("widthU").toDouble());
        QVERIFY(xShown != rect->property("leftTop").toPointF().x());

        // The step to redo: the opacity set and undone, saved there.
        static_cast<QtVariantProperty *>(panel->row("Basic", "opacity"))->setValue(40);
        stack->undo();
        stack->setClean();
        const int count = stack->count();
        auto historyAsItWas = [&](const QString &what) {
            QVERIFY2(stack->count() == count && stack->index() == count - 1 && stack->isClean() && stack->canRedo(),
                     qPrintable(what));
            QVERIFY2(!view->isModified(), qPrintable(what));
            QVERIFY2(storedOf("leftTop") == corner && storedOf("widthU") == width && rect->itemAngle() == 0,
                     qPrintable(what));
        };

        x->setValue(xShown);
        historyAsItWas(QStringLiteral("the position typed as shown"));
        widthRow->setValue(widthShown);
        historyAsItWas(QStringLiteral("the width typed as shown"));
        angle->setValue(-360.0);
        historyAsItWas(QStringLiteral("a turn of -360 degrees"));

        // Typed to another value, then back to what the row showed: the edit
        // it joined is gone, and the item holds what it held.
        x->setValue(xShown + 7);
        QCOMPARE(stack->count(), count);
        QVERIFY(!stack->canRedo());
        QVERIFY(view->isModified());
        x->setValue(xShown);
        QCOMPARE(stack->count(), count - 1);
        QCOMPARE(stack->index(), count - 1);
        QVERIFY(stack->isClean());
        QVERIFY(!view->isModified());
        QCOMPARE(storedOf("leftTop"), corner);
        widthRow->setValue(widthShown + 3);
        widthRow->setValue(widthShown);
        QCOMPARE(stack->count(), count - 1);
        QCOMPARE(storedOf("widthU"), width);
        QCOMPARE(storedOf("leftTop"), corner);

        // Another value is one step, undone exactly.
        x->setValue(xShown + 2);
        QCOMPARE(stack->count(), count);
        stack->undo();
        QCOMPARE(storedOf("leftTop"), corner);

        // A value typed in another unit holds more digits than this one
        // shows; typed out after it and back to what the row showed, the
        // item gets that value back exactly, and the step ends there.
        const int other = unit == AppUnit::IN ? AppUnit::MM : AppUnit::IN;
        AppUnit::setUnit(other);
        emit AppEvent::instance()->UnitChanged();
        w->updateProperties();
        x->setValue(rect->property("leftTop").toPointF().x() + (other == AppUnit::IN ? 0.1234 : 3.21));
        const QVariant typedElsewhere = storedOf("leftTop");
        QCOMPARE(stack->count(), count);
        AppUnit::setUnit(unit);
        emit AppEvent::instance()->UnitChanged();
        w->updateProperties();
        const double elsewhereShown = shown(rect->property("leftTop").toPointF().x());
        x->setValue(elsewhereShown + 5);
        QCOMPARE(stack->count(), count);
        x->setValue(elsewhereShown);
        QCOMPARE(stack->count(), count);
        QCOMPARE(storedOf("leftTop"), typedElsewhere);
        stack->undo();
        QCOMPARE(storedOf("leftTop"), corner);
        AppUnit::setUnit(AppUnit::MM);
        emit AppEvent::instance()->UnitChanged();
    }

    void permissionsReachThePanel()
    {
        MainWindow *w = m_window;
        DrawScene *scene = w->activeMdiChild()->currentScene();
        auto *text = new GraphicsSimpleTextItem(QRect(0, 0, 200, 60), false);
        scene->addItem(text);
        text->setSelected(true);
        w->applyPermissions({}, {"Basic"}, {}, {}, true);
        QVERIFY(!w->propertyPanel->row("Basic", "leftTop")->isEnabled());
        QVERIFY(w->propertyPanel->row("Text", "textcolor")->isEnabled());
        w->applyPermissions({}, {}, {}, {}, true);
        QVERIFY(w->propertyPanel->row("Basic", "leftTop")->isEnabled());
    }
};

TOMBRA_TEST_MAIN(TestMainWindowProperties)
#include "tst_mainwindow_properties.moc"

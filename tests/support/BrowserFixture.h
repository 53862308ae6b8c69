#pragma once

#include "propertybrowser/QtAbstractPropertyManager.h"
#include "propertybrowser/QtIntPropertyManager.h"
#include "propertybrowser/QtNumericEditorFactories.h"

#include <QtTest>

// A browser of the given kind with three managers: `ints` edited through a
// spin-box factory, `plain` shown without editor, `groups` without values.
template<class Browser, class IntManager = QtIntPropertyManager>
struct BrowserFixture
{
    Browser browser;
    QtGroupPropertyManager groups;
    IntManager ints;
    QtIntPropertyManager plain;
    QtSpinBoxFactory factory;

    BrowserFixture() { browser.template setFactoryForManager<QtIntPropertyManager>(&ints, &factory); }
    QtProperty *group(const QString &name) { return groups.addProperty(name); }
    QtProperty *edited(const QString &name) { return ints.addProperty(name); }
    QtProperty *shown(const QString &name) { return plain.addProperty(name); }
};

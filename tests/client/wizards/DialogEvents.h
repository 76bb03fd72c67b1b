// Qt events for the dialog tests: clicks and typing go to the widgets as a user's would (the keys and clicks of
// the client tests, and what dialogs need besides).
#pragma once

#include "client/dialogs/PickList.h"
#include "client/wizards/DialogParts.h"

#include "../pages/GuiTestApp.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace kel::test {

/// A press and release of the left button near the left end of the widget, halfway down: on the indicator of a
/// radio button or check box, inside any push button.
inline void ClickOn(QWidget* w) {
    Click(w, QPoint(std::min(8, w->width() / 2), w->height() / 2));
}

/// The child of the name, failing the test without one.
template <typename W>
W* FieldOf(QWidget* root, const char* name) {
    W* w = root->findChild<W*>(QString::fromLatin1(name));
    EXPECT_TRUE(w) << name;
    return w;
}

/// Empties the edit of the name and types the text into it.
inline void FillField(QWidget* root, const char* name, const QString& text) {
    QLineEdit* edit = FieldOf<QLineEdit>(root, name);
    edit->clear();
    Type(edit, text);
}

/// Chooses the entry of the combo box of the name.
inline void PickEntry(QWidget* root, const char* name, const QString& text) {
    QComboBox* box = FieldOf<QComboBox>(root, name);
    const int at = box->findText(text, Qt::MatchFixedString);
    ASSERT_GE(at, 0) << name << " " << text.toStdString();
    box->setCurrentIndex(at);
}

/// Runs the action on the modal dialog of the type as soon as it shows (and, with a test, one that passes it): a
/// dialog's exec only returns when it closes, so the action waits in the event loop. One that never shows fails
/// the test.
template <typename Dialog, typename Act>
void WhenModal(Act act, std::function<bool(Dialog*)> test = {}) {
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act, tries, test] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (dialog && test && !test(dialog))
            dialog = nullptr;
        if (!dialog && ++*tries < 500)
            return;
        timer->stop();
        timer->deleteLater();
        if (dialog)
            act(dialog);
        else
            ADD_FAILURE() << "the dialog did not show";
    });
    timer->start(5);
}

/// Clicks on the row of the list whose cell in the column has the text; false when no row has it.
inline bool ClickRow(QTreeView* view, const QString& text, int column = 0) {
    QAbstractItemModel* model = view->model();
    for (int row = 0; row != model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, column);
        if (model->data(index).toString().compare(text, Qt::CaseInsensitive) != 0)
            continue;
        view->scrollTo(index);
        Click(view->viewport(), view->visualRect(index).center());
        return true;
    }
    return false;
}

/// Answers the next pick list by choosing the row named so and "OK"; answers the texts of its first column.
inline std::shared_ptr<QStringList> ChooseInPickList(const QString& name, int column = 0) {
    auto listed = std::make_shared<QStringList>();
    WhenModal<PickListDialog>([=](PickListDialog* dialog) {
        QAbstractItemModel* model = dialog->List()->View()->model();
        for (int row = 0; row != model->rowCount(); ++row)
            *listed << model->data(model->index(row, column)).toString();
        EXPECT_TRUE(ClickRow(dialog->List()->View(), name, column)) << name.toStdString();
        ClickOn(dialog->OkButton());
        if (dialog->isVisible())
            dialog->reject();
    });
    return listed;
}

/// Chooses the row named so in the pick list of the field of the name; answers what the list offered.
inline QStringList PickIn(QWidget* root, const char* field, const QString& text, int column = 0) {
    auto listed = ChooseInPickList(text, column);
    PickField* picker = FieldOf<PickField>(root, field);
    if (picker)
        ClickOn(picker->Browse());
    return *listed;
}

} // namespace kel::test

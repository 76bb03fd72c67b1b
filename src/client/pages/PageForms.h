// The forms of a detail page. The text browser shows no form controls, so the panel scans the page for FORM,
// INPUT, SELECT and TEXTAREA and shows them as real widgets beside it; here the scan and the encoding of a post,
// free of widgets.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace kel {

struct FormField {
    enum class Type { Text, Password, Hidden, CheckBox, Radio, Submit, Select, TextArea };
    Type type = Type::Text;
    QString name;
    /// The value sent; for a check box or a radio button only when checked.
    QString value;
    bool checked = false;
    /// A selection's option values and texts, and the option chosen first.
    QStringList optionValues, optionTexts;
    int selected = 0;
};

struct PageForm {
    QString action;
    QString method;
    QList<FormField> fields;
};

/// The forms of the page with their fields in document order. Attribute names are matched in any letter case;
/// values may be quoted with either quote or bare.
QList<PageForm> ScanForms(const QString& html);

/// The post of named (name, value) pairs in document order: "name=value" joined by "&", each side
/// percent-encoded with upper-case escapes.
QByteArray EncodeFormPost(const QList<QPair<QString, QString>>& fields);

} // namespace kel

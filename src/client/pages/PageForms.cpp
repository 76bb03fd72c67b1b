/*
 * Finds the forms of an HTML text by walking its form tags with a regular expression, without
 * building a document tree, and encodes name and value pairs for a post. ScanForms keeps the
 * current form, selection and option as it goes, and each tag either opens one of them, ends it or
 * adds a field. The helpers above it read a tag's attributes, map input types and turn markup into
 * plain text. EncodeFormPost is independent of the scan: its caller decides which fields are sent.
 */
#include "client/pages/PageForms.h"

#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QUrl>

namespace kel {

namespace {

/// The attributes of a start tag, names in lower case and entities resolved.
QHash<QString, QString> TagAttributes(const QString& attributes) {
    // Group 1 is the name; groups 2, 3 and 4 hold a value in double quotes, in single quotes or
    // bare.
    static const QRegularExpression pattern(
        QStringLiteral(R"re(([A-Za-z_:][-A-Za-z0-9_:.]*)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'=<>`]+)))?)re"));
    QHash<QString, QString> result;
    for (const QRegularExpressionMatch& m : pattern.globalMatch(attributes)) {
        // At most one of the three groups took part in the match and the others are empty, so
        // joining them gives the value; a bare attribute such as "checked" gets an empty one.
        QString value = m.captured(2) + m.captured(3) + m.captured(4);
        result.insert(m.captured(1).toLower(), QTextDocumentFragment::fromHtml(value).toPlainText());
    }
    return result;
}

FormField::Type InputType(const QString& type) {
    QString t = type.toLower();
    if (t == QLatin1String("password"))
        return FormField::Type::Password;
    if (t == QLatin1String("hidden"))
        return FormField::Type::Hidden;
    if (t == QLatin1String("checkbox"))
        return FormField::Type::CheckBox;
    if (t == QLatin1String("radio"))
        return FormField::Type::Radio;
    if (t == QLatin1String("submit"))
        return FormField::Type::Submit;
    // Other types, such as "email", and a missing type are treated as a text field.
    return FormField::Type::Text;
}

QString PlainText(const QString& html) {
    return QTextDocumentFragment::fromHtml(html).toPlainText();
}

} // namespace

QList<PageForm> ScanForms(const QString& html) {
    // The word boundary keeps a longer tag name such as "formula" from counting as "form".
    static const QRegularExpression tags(QStringLiteral(R"re(<(/?)(form|input|select|option|textarea)\b([^>]*)>)re"),
                                         QRegularExpression::CaseInsensitiveOption);
    QList<PageForm> forms;
    PageForm* form = nullptr;
    FormField* select = nullptr;
    qsizetype optionTextStart = -1;
    // Ends the open option at `end`: its text is what stands between its start tag and that
    // position. An option without a value attribute takes its text as value, so "<option>Red"
    // gives "Red" for both. Without an open option it only resets the mark, so it may be called at
    // each tag.
    auto closeOption = [&](qsizetype end) {
        if (select && optionTextStart >= 0) {
            QString text = PlainText(html.mid(optionTextStart, end - optionTextStart)).trimmed();
            select->optionTexts.back() = text;
            if (select->optionValues.back().isNull())
                select->optionValues.back() = text;
        }
        optionTextStart = -1;
    };
    for (QRegularExpressionMatchIterator it = tags.globalMatch(html); it.hasNext();) {
        QRegularExpressionMatch m = it.next();
        bool closing = !m.captured(1).isEmpty();
        QString tag = m.captured(2).toLower();
        QHash<QString, QString> attributes = TagAttributes(m.captured(3));
        if (tag == QLatin1String("form")) {
            // Must come before `select` is cleared, since the option's text is written through
            // that pointer.
            closeOption(m.capturedStart());
            select = nullptr;
            if (closing) {
                form = nullptr;
                continue;
            }
            forms.append(PageForm{attributes.value(QStringLiteral("action")),
                                  attributes.value(QStringLiteral("method"), QStringLiteral("get")).toLower(),
                                  {}});
            // Points into the list, so it is taken anew after each append, which may move the
            // elements.
            form = &forms.back();
            continue;
        }
        // Fields outside a form are skipped.
        if (!form)
            continue;
        if (tag == QLatin1String("input") && !closing) {
            closeOption(m.capturedStart());
            select = nullptr;
            FormField field;
            field.type = InputType(attributes.value(QStringLiteral("type")));
            field.name = attributes.value(QStringLiteral("name"));
            bool toggle = field.type == FormField::Type::CheckBox || field.type == FormField::Type::Radio;
            // A check box or radio button without a value sends "on", as HTML prescribes.
            field.value = attributes.value(QStringLiteral("value"), toggle ? QStringLiteral("on") : QString());
            field.checked = attributes.contains(QStringLiteral("checked"));
            form->fields.append(field);
        } else if (tag == QLatin1String("select")) {
            closeOption(m.capturedStart());
            if (closing) {
                select = nullptr;
                continue;
            }
            FormField field;
            field.type = FormField::Type::Select;
            field.name = attributes.value(QStringLiteral("name"));
            form->fields.append(field);
            // Valid until the next field is appended to the form; the branches that append
            // therefore clear or replace it.
            select = &form->fields.back();
        } else if (tag == QLatin1String("option") && select) {
            closeOption(m.capturedStart());
            if (closing)
                continue;
            // A null value marks a missing attribute for closeOption to fill in.
            select->optionValues.append(
                attributes.contains(QStringLiteral("value")) ? attributes.value(QStringLiteral("value")) : QString());
            select->optionTexts.append(QString());
            // With several selected options the last one wins; with none the index stays 0.
            if (attributes.contains(QStringLiteral("selected")))
                select->selected = int(select->optionValues.size()) - 1;
            optionTextStart = m.capturedEnd();
        } else if (tag == QLatin1String("textarea") && !closing) {
            closeOption(m.capturedStart());
            select = nullptr;
            FormField field;
            field.type = FormField::Type::TextArea;
            field.name = attributes.value(QStringLiteral("name"));
            static const QRegularExpression end(QStringLiteral("</textarea\\s*>"),
                                                QRegularExpression::CaseInsensitiveOption);
            // The content runs to the end tag; when there is none, the length -1 takes the rest of
            // the page.
            qsizetype close = html.indexOf(end, m.capturedEnd());
            field.value = PlainText(html.mid(m.capturedEnd(), close < 0 ? -1 : close - m.capturedEnd()));
            form->fields.append(field);
        }
    }
    return forms;
}

QByteArray EncodeFormPost(const QList<QPair<QString, QString>>& fields) {
    QByteArray post;
    for (const auto& [name, value] : fields) {
        // A pair adds at least "=", so from the second pair on the separator is written even if
        // the first had an empty name and value. The pairs ("a b", "1&2") and ("c", "") give
        // "a%20b=1%262&c=".
        if (!post.isEmpty())
            post += '&';
        post += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return post;
}

} // namespace kel

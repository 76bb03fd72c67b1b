#include "client/app/ItemHelpers.h"

#include "core/platform/FileSystem.h"
#include "core/text/ConnectionText.h"
#include "core/text/NumberText.h"
#include "tree/api/DataValues.h"
#include "tree/api/ParseResult.h"
#include "tree/api/StorageManager.h"
#include "viewer/api/ViewerApi.h"

#include <QSaveFile>

#include <charconv>

namespace kel {

namespace {

/// The undefined count: a value whose text size the library cannot give.
constexpr quint32 UndefinedUInt32 = 0xFFFFFFFF;
/// Texts this long are no values but failures.
constexpr quint32 NullTextSize = 1u << 30;

const KEL_PropDef* FindPropDef(const KEL_TreeItem* item, const char* property) {
    return KelSession::Call([&] { return KEL_Class_FindPropDef(KEL_TreeItem_GetDynamicClass(item), property); });
}

/// What kind of number an exported attribute holds: its floating-point values are written as texts that read back
/// as the same values.
enum class ExportedNumbers { Other, Float32, Float64 };

ExportedNumbers ExportedNumbersOf(const KEL_DataItem* item) {
    const KEL_ValueClass* type =
        KelSession::Call([&] { return KEL_Unit_GetValueType(KEL_DataItem_GetValuesUnit(item)); });
    if (type && type == KelSession::Call([] { return KEL_Float32_GetValueType(); }))
        return ExportedNumbers::Float32;
    if (type && type == KelSession::Call([] { return KEL_Float64_GetValueType(); }))
        return ExportedNumbers::Float64;
    return ExportedNumbers::Other;
}

/// The text that the pages show for a value where it reads back as the value, else the shortest text that does: the
/// pages' six or nine digits lose what the other programs that read an exported table need.
template <typename F>
QString ExactText(F value) {
    char text[c_MaxNumberTextSize];
    std::size_t length = WriteNumberText(text, sizeof text, value);
    if (value == value && (!length || ReadNumberText<F>(text, text + length) != value)) {
        const auto [end, error] = std::to_chars(text, text + sizeof text, value);
        length = error == std::errc() ? std::size_t(end - text) : 0;
    }
    return QString::fromLatin1(text, qsizetype(length));
}

/// A value's text as the library gives it, byte for byte: a text need not be UTF-8 (a table in a code page of its
/// own gives its bytes as they stand) and may hold zero bytes.
QByteArray ValueBytes(const KEL_DataItem* item, quint32 index, quint32 size) {
    QByteArray buffer(qsizetype(size) + 1, '\0');
    KelSession::Call([&] { return KEL_AnyDataItem_GetValueAsCharArray(item, index, buffer.data(), size + 1); });
    buffer.truncate(qsizetype(size));
    return buffer;
}

/// A field of the tab-separated table: a text that holds the tab or a line end, which would split its field or its
/// row, goes between double quotes with its own quotes doubled, as other programs read such a table; so does one
/// that starts with a double quote, which they would take for an opening quote. Every other text stays as it is.
QByteArray TableField(QByteArray text) {
    if (!text.contains('\t') && !text.contains('\n') && !text.contains('\r') && !text.startsWith('"'))
        return text;
    text.replace("\"", "\"\"");
    return '"' + text + '"';
}

QByteArray ExportedValueText(const KEL_DataItem* item, ExportedNumbers numbers, quint32 index, quint32 size) {
    if (numbers == ExportedNumbers::Other)
        return TableField(ValueBytes(item, index, size));
    const double value = KelSession::Call([&] { return KEL_NumericAttr_GetValueAsFloat64(item, index); });
    return (numbers == ExportedNumbers::Float32 ? ExactText(float(value)) : ExactText(value)).toLatin1();
}

} // namespace

// Units and data items derive from tree items alone, so the pointers are the same.
const KEL_TreeItem* AsItem(const KEL_Unit* unit) {
    return reinterpret_cast<const KEL_TreeItem*>(unit);
}
const KEL_TreeItem* AsItem(const KEL_DataItem* item) {
    return reinterpret_cast<const KEL_TreeItem*>(item);
}
const KEL_DataItem* AsDataItem(const KEL_TreeItem* item) {
    return item ? KEL_TreeItem_AsAbstrDataItem(item) : nullptr;
}
const KEL_Unit* AsUnit(const KEL_TreeItem* item) {
    return item ? KEL_TreeItem_AsAbstrUnit(item) : nullptr;
}

QString MaskedText(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return QString::fromStdString(MaskPassword(std::string_view(bytes.constData(), std::size_t(bytes.size()))));
}

QString PropertyText(const KEL_TreeItem* item, const char* property) {
    if (!item)
        return {};
    const KEL_PropDef* def = FindPropDef(item, property);
    if (!def)
        return {};
    return OwnedIString(KelSession::Call([&] {
               return KEL_PropDef_GetValueAsIString(def, reinterpret_cast<const KEL_Object*>(item));
           }))
        .Text();
}

bool SetPropertyText(const KEL_TreeItem* item, const char* property, const QString& text) {
    const KEL_PropDef* def = item ? FindPropDef(item, property) : nullptr;
    if (!def)
        return false;
    QByteArray bytes = text.toUtf8();
    // Properties are set on the item the client holds; the library's tree is not const to it.
    auto* object = const_cast<KEL_Object*>(reinterpret_cast<const KEL_Object*>(item));
    KelSession::Call([&] { KEL_PropDef_SetValueAsCharArray(def, object, bytes.constData()); });
    return true;
}

QString LabelOf(const KEL_TreeItem* item) {
    QString label = PropertyText(item, "Label");
    return label.isEmpty() ? KelSession::Name(item) : label;
}

void SetLabel(const KEL_TreeItem* item, const QString& label) {
    if (label != LabelOf(item))
        SetPropertyText(item, "Label", label);
}

QString FullName(const KEL_TreeItem* item) {
    return item ? KelSession::FullName(item) : QStringLiteral("@");
}

QString SourceName(const KEL_TreeItem* item) {
    return OwnedIString(KelSession::Call([&] { return KEL_TreeItem_GetSourceNameAsIString(item); })).Text();
}

int DialogTypeOf(const KEL_TreeItem* item) {
    QString type = PropertyText(item, "DialogType").toUpper();
    static const std::pair<const char*, int> types[] = {
        {"CLASSIFICATION", 1}, {"PALETTE", 2},       {"BRUSHCOLOR", 2}, {"MAP", 3},
        {"EXTERNAL", 4},       {"CASEGENERATOR", 5}, {"LABELS", 6}};
    for (const auto& [name, kind] : types)
        if (type == QLatin1String(name))
            return kind;
    return 0;
}

bool IsDataItem(const KEL_TreeItem* item) {
    return AsDataItem(item) != nullptr;
}

bool IsUnit(const KEL_TreeItem* item) {
    return AsUnit(item) != nullptr;
}

ValueTypeId UnitValueTypeId(const KEL_Unit* unit) {
    if (!unit)
        return ValueTypeId::None;
    return ValueTypeId(KelSession::Call([&] { return KEL_ValueType_GetID(KEL_Unit_GetValueType(unit)); }));
}

ValueTypeId ValuesTypeId(const KEL_TreeItem* item) {
    const KEL_DataItem* data = AsDataItem(item);
    if (!data)
        return ValueTypeId::None;
    return UnitValueTypeId(KelSession::Call([&] { return KEL_DataItem_GetValuesUnit(data); }));
}

bool IsClassification(const KEL_TreeItem* item) {
    const KEL_DataItem* data = AsDataItem(item);
    if (!data || DialogTypeOf(item) != 1)
        return false;
    const KEL_Unit* domain = KelSession::Call([&] { return KEL_DataItem_GetDomainUnit(data); });
    return domain && KelSession::Call([&] { return KEL_ValueType_IsIntegral(KEL_Unit_GetValueType(domain)); });
}

const KEL_TreeItem* FindSubItem(const KEL_TreeItem* parent, const QString& name) {
    if (!parent)
        return nullptr;
    for (const KEL_TreeItem* sub = KelSession::Call([&] { return KEL_TreeItem_GetFirstSubItem(parent); }); sub;
         sub = KelSession::Call([&] { return KEL_TreeItem_GetNextItem(sub); }))
        if (KelSession::Name(sub).compare(name, Qt::CaseInsensitive) == 0)
            return sub;
    return nullptr;
}

QString CheckItemName(const KEL_TreeItem* parent, const QString& name) {
    if (name.isEmpty())
        return QStringLiteral("no name");
    for (QChar c : name)
        if (!(c.isDigit() || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('_')) ||
            c.unicode() > 127)
            return QStringLiteral("invalid characters");
    if (name[0].isDigit() || name[0] == QLatin1Char('_'))
        return QStringLiteral("invalid first character");
    // A name that the parent already sees, its own items' or those of the containers around it, is taken: a new
    // item of that name would hide the other from every rule below the parent.
    const QByteArray text = name.toUtf8();
    if (parent && KelSession::Call([&] { return KEL_TreeItem_GetItem(parent, text.constData(), nullptr); }))
        return QStringLiteral("already exists");
    return {};
}

QString ValueAsText(const KEL_DataItem* item, quint32 index) {
    quint32 size = KelSession::Call([&] { return KEL_AnyDataItem_GetValueAsCharArraySize(item, index); });
    if (size == UndefinedUInt32)
        return QStringLiteral("<data-error>");
    QByteArray buffer(qsizetype(size) + 1, '\0');
    KelSession::Call([&] { return KEL_AnyDataItem_GetValueAsCharArray(item, index, buffer.data(), size + 1); });
    return QString::fromUtf8(buffer.constData());
}

void InterestCountHolder::Add(const KEL_TreeItem* item) {
    if (item && !Contains(item))
        m_Interests.emplace_back(item);
}

bool InterestCountHolder::Contains(const KEL_TreeItem* item) const {
    return std::any_of(m_Interests.begin(), m_Interests.end(), [&](const auto& i) { return i.Item() == item; });
}

QString WriteAttributeTable(const KEL_TreeItem* item, const QString& fileName, bool adminMode) {
    std::vector<const KEL_DataItem*> attributes;
    const KEL_Unit* domain = nullptr;
    if (const KEL_DataItem* data = AsDataItem(item)) {
        attributes.push_back(data);
        domain = KelSession::Call([&] { return KEL_DataItem_GetDomainUnit(data); });
    } else {
        domain = KelSession::Call([&] { return VWR_DataContainer_GetDomain(item, 1, adminMode); });
        quint32 n =
            domain ? KelSession::Call([&] { return VWR_DataContainer_GetItemCount(item, domain, 1, adminMode); }) : 0;
        for (quint32 i = 0; i != n; ++i)
            if (const KEL_DataItem* a =
                    KelSession::Call([&] { return VWR_DataContainer_GetItem(item, domain, i, 1, adminMode); }))
                attributes.push_back(a);
    }
    if (attributes.empty() || !domain)
        return QStringLiteral("There are no attributes to export.");
    InterestCountHolder interests;
    for (const KEL_DataItem* a : attributes) {
        interests.Add(AsItem(a));
        KelSession::Call([&] { KEL_TreeItem_Update(AsItem(a)); });
        if (KelSession::Call([&] { return KEL_TreeItem_IsFailed(AsItem(a)); }))
            return FullName(AsItem(a)) + QStringLiteral(" failed: ") +
                   QString::fromUtf8(KelSession::Call([&] { return KEL_TreeItem_GetFailReason(AsItem(a)); }));
    }
    // The new text would take the place of what stands under the name by a rename, which neither a pipe, a device
    // or a folder nor a file's missing write access stops.
    const SharedStr target(fileName.toUtf8().constData());
    const PathKind kind = GetPathKind(target);
    if (kind == PathKind::Folder || kind == PathKind::Other)
        return fileName + QStringLiteral(" is a folder, a device or a pipe: no file of that name can be written");
    if (kind == PathKind::File && !IsFileOrDirWritable(target))
        return QStringLiteral("Write permission for '") + fileName + QStringLiteral("' denied");
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Cannot write ") + fileName + QStringLiteral(": ") + file.errorString();
    QStringList names;
    std::vector<ExportedNumbers> numbers;
    for (const KEL_DataItem* a : attributes) {
        names << KelSession::Name(AsItem(a));
        numbers.push_back(ExportedNumbersOf(a));
    }
    file.write((names.join(QLatin1Char('\t')) + QStringLiteral("\r\n")).toUtf8());
    quint32 count = KelSession::Call([&] { return KEL_Unit_GetCount(domain); });
    if (count == UndefinedUInt32)
        return QStringLiteral("The domain of the attributes has no known size.");
    for (quint32 row = 0; row != count; ++row) {
        QByteArray line;
        for (std::size_t i = 0; i != attributes.size(); ++i) {
            const KEL_DataItem* a = attributes[i];
            quint32 size = KelSession::Call([&] { return KEL_AnyDataItem_GetValueAsCharArraySize(a, row); });
            if (i != 0)
                line += '\t';
            line += size >= NullTextSize ? QByteArray("<null>") : ExportedValueText(a, numbers[i], row, size);
        }
        line += "\r\n";
        file.write(line);
    }
    if (!file.commit())
        return QStringLiteral("Cannot write ") + fileName + QStringLiteral(": ") + file.errorString();
    return {};
}

} // namespace kel

/*
 * Keeps an INI file as a list of text lines and parses them anew at each question, which is how
 * comments and unknown lines survive a save. Find locates a key or the place for a new one, and
 * both the readers and SetValue build on it. SetValue changes only the lines in memory; Save must
 * follow for the file to change.
 */
#include "client/app/IniFile.h"

#include "core/errors/KelException.h"
#include "core/platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kel {

namespace {

bool SectionOf(const QString& line, QString& name) {
    QString trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1Char('[')))
        return false;
    qsizetype close = trimmed.indexOf(QLatin1Char(']'));
    if (close < 0)
        return false;
    name = trimmed.mid(1, close - 1).trimmed();
    return true;
}

bool KeyOf(const QString& line, QString& key, QString& value) {
    QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('[')))
        return false;
    // The first '=' divides the line, so a value may itself contain '='.
    qsizetype equals = trimmed.indexOf(QLatin1Char('='));
    if (equals < 0)
        return false;
    key = trimmed.left(equals).trimmed();
    value = trimmed.mid(equals + 1).trimmed();
    // The size check keeps a single quote character from counting as both the opening and the
    // closing one.
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return true;
}

} // namespace

IniFile::IniFile(QString path) : m_Path(std::move(path)) {
    QFile file(m_Path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    m_Lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // The newline that ends the file yields an empty last element; kept, it would add a blank line
    // at every save.
    if (!m_Lines.isEmpty() && m_Lines.back().isEmpty())
        m_Lines.removeLast();
}

IniFile::Place IniFile::Find(const QString& section, const QString& key) const {
    Place place;
    bool inSection = false;
    for (qsizetype i = 0; i < m_Lines.size(); ++i) {
        QString name, k, v;
        if (SectionOf(m_Lines[i], name)) {
            // The next header ends the search, so a second section of the same name further down
            // is not read.
            if (inSection)
                return place;
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            if (inSection)
                place.sectionEnd = i + 1;
            continue;
        }
        if (inSection && KeyOf(m_Lines[i], k, v)) {
            place.sectionEnd = i + 1;
            // Of duplicate keys the first one counts, for reading and for replacing.
            if (place.key < 0 && k.compare(key, Qt::CaseInsensitive) == 0)
                place.key = i;
        }
    }
    return place;
}

QString IniFile::Value(const QString& section, const QString& key) const {
    Place place = Find(section, key);
    QString k, v;
    if (place.key < 0 || !KeyOf(m_Lines[place.key], k, v))
        return {};
    // A key with nothing after '=' must come back empty but not null, since the callers take null
    // for a missing key.
    return v.isNull() ? QString(QLatin1String("")) : v;
}

QString IniFile::Value(const QString& section, const QString& key, const QString& defaultValue) const {
    QString value = Value(section, key);
    return value.isNull() ? defaultValue : value;
}

qint64 IniFile::Integer(const QString& section, const QString& key, qint64 defaultValue) const {
    QString text = Value(section, key);
    if (text.isNull())
        return defaultValue;
    bool ok = false;
    // "0x1F" gives 31. An empty text or one with trailing letters fails to convert and gives the
    // default.
    qint64 value = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toLongLong(&ok, 16)
                                                                             : text.toLongLong(&ok, 10);
    return ok ? value : defaultValue;
}

void IniFile::SetValue(const QString& section, const QString& key, const QString& value) {
    Place place = Find(section, key);
    QString line = key + QLatin1Char('=') + value;
    // The whole line is replaced, including the old spelling of the key and any quotes around the
    // value.
    if (place.key >= 0)
        m_Lines[place.key] = line;
    else if (place.sectionEnd >= 0)
        m_Lines.insert(place.sectionEnd, line);
    else
        m_Lines << QLatin1Char('[') + section + QLatin1Char(']') << line;
}

bool IniFile::Save() const {
    QDir().mkpath(QFileInfo(m_Path).absolutePath());
    // A link stays a link: the file that it leads to is replaced.
    const QString canonical = QFileInfo(m_Path).canonicalFilePath();
    // The canonical path is empty while the file does not exist yet; the path as given is used
    // then.
    const QString target = canonical.isEmpty() ? m_Path : canonical;
    QByteArray text;
    for (const QString& line : m_Lines)
        text += (line + QLatin1Char('\n')).toUtf8();
    // As the libraries write their keys: a write that is broken off leaves a working file that the next write of
    // this file removes.
    try {
        ReplaceTextFile(SharedStr(target.toUtf8().constData()), std::string(text.constData(), text.size()));
        return true;
    } catch (const KelException&) {
        return false;
    }
}

} // namespace kel

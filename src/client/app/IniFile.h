// A small INI file: "[section]" lines and "key=value" lines, sections and keys matched without regard to case.
// Blanks around keys and values and one pair of quotes around a value are trimmed; lines that begin with ';' are
// comments. Saving keeps every other line as it was and replaces the file as a whole.
#pragma once

#include <QString>
#include <QStringList>

namespace kel {

class IniFile {
public:
    /// Reads the file; a missing file is an empty one.
    explicit IniFile(QString path);

    const QString& Path() const { return m_Path; }

    /// The value, or the null string when the key is missing.
    QString Value(const QString& section, const QString& key) const;
    QString Value(const QString& section, const QString& key, const QString& defaultValue) const;
    /// The value as decimal number or hexadecimal after "0x"; the default when missing or no number.
    qint64 Integer(const QString& section, const QString& key, qint64 defaultValue) const;
    void SetValue(const QString& section, const QString& key, const QString& value);
    /// Writes the file, creating its folder; false when that fails.
    bool Save() const;

private:
    struct Place {
        qsizetype key = -1;        // the key's line
        qsizetype sectionEnd = -1; // after the section's last key line; -1 without the section
    };
    Place Find(const QString& section, const QString& key) const;

    QString m_Path;
    QStringList m_Lines;
};

} // namespace kel

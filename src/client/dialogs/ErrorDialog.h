// The modal window of every error that reaches the user, and of a failed memory allocation. Besides closing it
// lets the user ignore further errors, mail a bug report, end the program, reload the configuration and open the
// source position that a line of the message names.
#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;

namespace kel {

/// What the dialog needs of the program; every part may be left empty.
struct ErrorDialogEnvironment {
    /// The editor command (placeholders %F, %L, %C) and the bug-report address.
    std::function<QString()> editorCommand;
    std::function<QString()> mailAddress;
    /// The stored size of the window and its keeper.
    std::function<QSize()> storedSize;
    std::function<void(QSize)> storeSize;
    /// Whether a configuration is loaded, and the request to reload it at the next idle pass.
    std::function<bool()> configurationLoaded;
    std::function<void()> requestReopen;
    /// Counts the error shown (+1) and done (-1); the program does not calculate while one is shown.
    std::function<void(int)> activeError;
    /// A line for the event log.
    std::function<void(const QString&)> log;
    /// Expands the placeholders of a command argument.
    std::function<QString(const QString&)> expandPlaceholders;
    /// Starts a program without a shell; by default detached.
    std::function<bool(const QString&, const QStringList&)> startProgram;
    /// Opens an address with the user's program for it; by default the desktop's.
    std::function<void(const QString&)> openAddress;
    /// Ends the program at once.
    std::function<void()> terminate;
};

class ErrorDialog : public QDialog {
    Q_OBJECT
public:
    /// The answers besides OK.
    enum Answer { Ok = QDialog::Accepted, Ignore = 2 };

    static void SetEnvironment(ErrorDialogEnvironment environment);
    static const ErrorDialogEnvironment& Environment();

    /// Shows the message modally; answers Ok, Ignore or QDialog::Rejected.
    static int ShowError(const QString& text, QWidget* parent = nullptr);
    /// The dialog of a failed allocation: OK reads "Retry", Ignore "Fail".
    static int ShowMemoryError(quint64 size, const QString& text, QWidget* parent = nullptr);
    /// Opens the file position named in the line with the editor; nothing without one.
    static bool OpenSourcePosition(const QString& line);
    /// Composes the bug report of the message and hands it to the user's mail program; nothing without a
    /// bug-report address.
    static void SendErrorMail(const QString& firstLine, const QString& message);
    /// The bug-report address; empty when none is set.
    static QString MailAddress();

    explicit ErrorDialog(const QString& text, QWidget* parent = nullptr);
    ~ErrorDialog() override;

    QPlainTextEdit* Message() const { return m_Message; }
    QPushButton* OkButton() const { return m_Ok; }
    QPushButton* IgnoreButton() const { return m_Ignore; }
    QPushButton* TerminateButton() const { return m_Terminate; }
    QPushButton* MailButton() const { return m_Mail; }
    QPushButton* ReopenButton() const { return m_Reopen; }
    /// Makes the dialog the one for a failed allocation of `size` bytes.
    void SetMemoryError(quint64 size);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Terminate();
    void Reopen();
    void Mail();

    QPlainTextEdit* m_Message = nullptr;
    QPushButton *m_Ok = nullptr, *m_Ignore = nullptr, *m_Terminate = nullptr, *m_Mail = nullptr, *m_Reopen = nullptr;
    QStatusBar* m_Status = nullptr;
};

} // namespace kel

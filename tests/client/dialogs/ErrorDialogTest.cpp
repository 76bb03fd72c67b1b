/*
 * Checks the text work behind an error message and the dialog that shows it. The text helpers run
 * on plain strings: they tidy a message, find a source position in it, build the arguments for an
 * editor and compose a mail address. For the dialog, the fixture installs an environment of
 * callbacks that record into its members, so a test can read which program, address or request the
 * dialog asked for. Showing an error blocks until the dialog closes, so each test queues its
 * action first, and that action has to close the dialog.
 */
#include "client/dialogs/ErrorDialog.h"
#include "client/dialogs/ErrorText.h"

#include "client/pages/GuiTestApp.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <gtest/gtest.h>

namespace kel::test {
namespace {

TEST(ErrorText, NormalizesTheMessage) {
    // Blanks, line ends and control characters go from both ends, and each line end inside becomes
    // "\r\n"; the one that already has this form is not doubled.
    EXPECT_EQ(NormalizeMessage(QStringLiteral(" \t\r\nfirst\r\nsecond\nthird\n\x01 ")), "first\r\nsecond\r\nthird");
}

TEST(ErrorText, FindsTheSourcePositionAlsoInPathsWithBracketsAndCommas) {
    // Stands in for the disk. Brackets and commas may belong to a path, so a bracket counts as a
    // position when the text before it is an existing file.
    auto exists = [](const QString& file) {
        return file == "/m/model.kel" || file == "/m/a(1),b/model.kel" || file == "/m/x (2).kel";
    };
    struct Case {
        const char* line;
        const char* file;
        int lineNumber, column;
    };
    // In the third line "(1)" follows "/m/a", which is no file, and "(5,6)" follows text that is
    // no file either, which leaves "(3,4)". A position without a column gives column 0, and a line
    // without a usable position gives an empty file with zeros.
    const Case cases[] = {
        {"/m/model.kel(12,5): unknown item", "/m/model.kel", 12, 5},
        {"/m/model.kel(12) unknown item", "/m/model.kel", 12, 0},
        {"/m/a(1),b/model.kel(3,4): error (5,6)", "/m/a(1),b/model.kel", 3, 4},
        {"/m/x (2).kel(7): error", "/m/x (2).kel", 7, 0},
        {"/m/model.kel: no position", "", 0, 0},
        {"/m/missing.kel(1,2): no file", "", 0, 0},
        {"/m/model.kel(a,2): not a number", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SourcePosition position = FindSourcePosition(QString::fromUtf8(c.line), exists);
        EXPECT_EQ(position.file.toStdString(), c.file);
        EXPECT_EQ(position.line, c.lineNumber);
        EXPECT_EQ(position.column, c.column);
    }
}

TEST(ErrorText, PutsTheFileIntoOneArgumentAsItIs) {
    SourcePosition position{QStringLiteral("/m/my model $(rm -rf) %L;x.kel"), 12, 5};
    // The quotes in the command group its parts and are then gone. The blanks in the file name do
    // not split it, and its own "%L" stays as it is while the command's "%L" becomes 12.
    EXPECT_EQ(EditorArguments(QStringLiteral("\"/opt/my editor/ed\" --line=%L -c %C \"%F\""), position),
              (QStringList{"/opt/my editor/ed", "--line=12", "-c", "5", "/m/my model $(rm -rf) %L;x.kel"}));
    EXPECT_EQ(EditorArguments(QStringLiteral("xdg-open \"%F\""), position),
              (QStringList{"xdg-open", "/m/my model $(rm -rf) %L;x.kel"}));
    // The command's own placeholders are expanded; the file name never is.
    auto expand = [](const QString& argument) { return QString(argument).replace("%exeDir%", "/opt/kel"); };
    EXPECT_EQ(EditorArguments(QStringLiteral("%exeDir%/ed %F"), {QStringLiteral("/m/%exeDir%.kel"), 1, 0}, expand),
              (QStringList{"/opt/kel/ed", "/m/%exeDir%.kel"}));
    // A blank command gives no arguments at all, not a single empty one, so a caller can test for
    // emptiness before it starts a program.
    EXPECT_TRUE(EditorArguments(QStringLiteral("  "), position).isEmpty());
}

TEST(ErrorText, EncodesTheMailFullyAndCutsItWhole) {
    // The first line, "short", is passed over for the longer one after it, which keeps its leading
    // blanks.
    QString first = FirstMailLine(QStringLiteral("short\r\n  a longer first line\r\nrest"));
    EXPECT_EQ(first, "  a longer first line");
    QString mail = BugReportAddress(QStringLiteral("bugs@example.org"), first,
                                    QStringLiteral("50% of \"x\" & y?\r\n#2"), QStringLiteral("1.0"));
    // A double quote is turned into two apostrophes before encoding, hence "%27%27" where the
    // quoted line starts.
    EXPECT_TRUE(mail.startsWith("mailto:bugs@example.org?subject=Bugreport%3A%20%27%27%20%20a%20longer"))
        << mail.toStdString();
    EXPECT_TRUE(mail.contains("&body=%7BYou%20can%20insert%20an%20optional%20message%20here%7D%0D%0A%0D%0A%3D%3D%3D"))
        << mail.toStdString();
    // The percent sign and the ampersand of the message must be encoded as "%25" and "%26"; a bare
    // "&" would end the body field of the address.
    EXPECT_TRUE(mail.endsWith("50%25%20of%20%27%27x%27%27%20%26%20y%3F%0D%0A%232")) << mail.toStdString();
    // A long subject is cut to 97 characters and "..." before it is encoded.
    QString subject = BugReportAddress({}, QString(150, 'a'), {}, {});
    // "Bugreport: " and the opening quote take 12 of the 97 characters, which leaves 85 letters
    // before the dots. The quote may show in either encoding.
    EXPECT_TRUE(subject.contains("%22" + QString(97 - 12, 'a') + "...&body=") ||
                subject.contains("%27%27" + QString(97 - 12, 'a') + "...&body="))
        << subject.toStdString();
    // An encoded blank takes three characters, so padding by 0, 1 and 2 moves the cut to each
    // place within "%20". The mail has to end in a whole "%20" before the dots, never in a piece
    // such as "%2".
    for (int pad = 0; pad < 3; ++pad) {
        QString longMail =
            BugReportAddress({}, QStringLiteral("first line here"), QString(pad, 'x') + QString(1000, QChar(' ')), {});
        EXPECT_LE(longMail.size(), 2000);
        EXPECT_TRUE(longMail.endsWith("%20...")) << longMail.right(10).toStdString();
    }
}

/// Runs `act` on the modal dialog once it is shown.
template <typename Dialog, typename Act>
void WhenShown(Act act) {
    // A timer of zero fires from the event loop, so the action does not run here but inside the
    // loop of the dialog that the caller opens next.
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        // A missing or different dialog is recorded as a failure and the action is left out, as it
        // would work on a null pointer.
        if (!dialog) {
            ADD_FAILURE() << "no dialog";
            return;
        }
        act(dialog);
    });
}

// Gives the dialog an environment whose callbacks write to the members below, so the effects of a
// button can be read after the dialog has closed.
class ErrorDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        GuiTestApp();
        ErrorDialogEnvironment env;
        env.storedSize = [this] { return m_Size; };
        env.storeSize = [this](QSize size) { m_Size = size; };
        env.configurationLoaded = [this] { return m_Loaded; };
        env.requestReopen = [this] { ++m_Reopens; };
        // The step is added up: the count is 1 while an error is shown and 0 again once it is
        // closed.
        env.activeError = [this](int step) { m_Active += step; };
        env.editorCommand = [] { return QStringLiteral("ed +%L:%C %F"); };
        env.mailAddress = [] { return QStringLiteral("bugs@example.org"); };
        env.log = [this](const QString& line) { m_Log << line; };
        env.startProgram = [this](const QString& program, const QStringList& arguments) {
            // Joining with "|" keeps the borders between arguments visible, as in "ed|+12:5|" and
            // the file; a path with blanks would otherwise look like several arguments.
            m_Started << program + "|" + arguments.join('|');
            return true;
        };
        env.openAddress = [this](const QString& address) { m_Opened << address; };
        env.terminate = [this] { ++m_Terminations; };
        ErrorDialog::SetEnvironment(env);
    }
    // The callbacks capture this fixture, so the environment is emptied before the fixture goes
    // away.
    void TearDown() override { ErrorDialog::SetEnvironment({}); }

    // Starts smaller than the dialog may become, so the checks for 508 by 300 show that a stored
    // size does not shrink it below that.
    QSize m_Size{100, 100};
    bool m_Loaded = false;
    int m_Reopens = 0, m_Active = 0, m_Terminations = 0;
    QStringList m_Log, m_Started, m_Opened;
    TempFolder m_Folder;
};

// An error that comes while the program is busy shows the arrow over its box, which waits for the user, and leaves
// the wait cursor as it was; it showed the wait cursor over the box.
TEST_F(ErrorDialogTest, ShowsTheArrowWhileTheProgramIsBusy) {
    // Qt keeps override cursors on a stack. The dialog may put its own on top but must take it off
    // again: the wait cursor has to be back after each round, and the stack empty once the test
    // has removed its own.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (bool memory : {false, true}) {
        // Starts with the wrong answer, so that an action that never ran fails the check as well.
        Qt::CursorShape shown = Qt::WaitCursor;
        WhenShown<ErrorDialog>([&shown](ErrorDialog* dialog) {
            shown = QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor;
            Click(dialog->OkButton());
        });
        if (memory)
            ErrorDialog::ShowMemoryError(1000, QStringLiteral("no memory"));
        else
            ErrorDialog::ShowError(QStringLiteral("failed"));
        EXPECT_EQ(shown, Qt::ArrowCursor) << (memory ? "memory error" : "error");
        ASSERT_TRUE(QApplication::overrideCursor());
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    QApplication::restoreOverrideCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ErrorDialogTest, AnswersByItsButtons) {
    WhenShown<ErrorDialog>([this](ErrorDialog* dialog) {
        EXPECT_EQ(m_Active, 1) << "an error is counted while it is shown";
        EXPECT_EQ(dialog->Message()->toPlainText(), "first\nsecond");
        EXPECT_GE(dialog->width(), 508);
        EXPECT_GE(dialog->height(), 300);
        // For an ordinary error "Reopen" is enabled even though m_Loaded is false here; the memory
        // dialog makes it depend on that.
        EXPECT_TRUE(dialog->ReopenButton()->isEnabled());
        Click(dialog->IgnoreButton());
    });
    EXPECT_EQ(ErrorDialog::ShowError(QStringLiteral("\n first\nsecond \n")), ErrorDialog::Ignore);
    EXPECT_EQ(m_Active, 0);
    EXPECT_GE(m_Size.width(), 508) << "the size is kept for the next time";

    // Escape answers Ok, not Ignore.
    WhenShown<ErrorDialog>([](ErrorDialog* dialog) { Key(dialog->Message(), Qt::Key_Escape); });
    EXPECT_EQ(ErrorDialog::ShowError(QStringLiteral("escape")), ErrorDialog::Ok);

    WhenShown<ErrorDialog>([](ErrorDialog* dialog) { Click(dialog->ReopenButton()); });
    EXPECT_EQ(ErrorDialog::ShowError(QStringLiteral("reopen")), ErrorDialog::Ok);
    EXPECT_EQ(m_Reopens, 1);

    WhenShown<ErrorDialog>([](ErrorDialog* dialog) {
        // "Terminate" opens a message box that blocks the click, so the answer to the box is
        // queued before the button is pressed. Termination is merely counted here, so the error
        // dialog must still be closed with OK.
        QTimer::singleShot(0, [dialog] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text(), "This will terminate the application.\r\nAre you sure?");
            Click(box->button(QMessageBox::Yes));
            Click(dialog->OkButton());
        });
        Click(dialog->TerminateButton());
    });
    ErrorDialog::ShowError(QStringLiteral("terminate"));
    EXPECT_EQ(m_Terminations, 1);

    WhenShown<ErrorDialog>([](ErrorDialog* dialog) {
        Click(dialog->MailButton());
        Click(dialog->OkButton());
    });
    ErrorDialog::ShowError(QStringLiteral("short\nthe first long line\nmore"));
    ASSERT_EQ(m_Opened.size(), 1);
    EXPECT_TRUE(m_Opened[0].startsWith("mailto:bugs@example.org?subject=Bugreport%3A%20%27%27the%20first%20long"))
        << m_Opened[0].toStdString();

    // Without a bug-report address "Mail" is grey and nothing is composed.
    ErrorDialogEnvironment without = ErrorDialog::Environment();
    // Works on a copy of the current environment, so the other callbacks go on recording while
    // this one is taken away.
    without.mailAddress = {};
    ErrorDialog::SetEnvironment(without);
    WhenShown<ErrorDialog>([](ErrorDialog* dialog) {
        EXPECT_FALSE(dialog->MailButton()->isEnabled());
        Click(dialog->OkButton());
    });
    ErrorDialog::ShowError(QStringLiteral("no address"));
    // Called directly, past the grey button, it still opens nothing: the count stays at 1 from the
    // mail before.
    ErrorDialog::SendErrorMail(QStringLiteral("first line"), QStringLiteral("message"));
    EXPECT_EQ(m_Opened.size(), 1);
}

TEST_F(ErrorDialogTest, MemoryDialogRetriesAndReopensOnlyWithAConfiguration) {
    for (bool loaded : {false, true}) {
        m_Loaded = loaded;
        WhenShown<ErrorDialog>([loaded](ErrorDialog* dialog) {
            EXPECT_EQ(dialog->windowTitle(), "Memory Allocation Error: allocation of  1024 bytes failed");
            EXPECT_EQ(dialog->OkButton()->text(), "Retry");
            EXPECT_EQ(dialog->IgnoreButton()->text(), "Fail");
            EXPECT_EQ(dialog->ReopenButton()->isEnabled(), loaded);
            Click(dialog->OkButton());
        });
        // "Retry" is the OK button under another label, so pressing it answers Ok.
        EXPECT_EQ(ErrorDialog::ShowMemoryError(1024, QStringLiteral("no memory")), ErrorDialog::Ok);
    }
}

// A line longer than the box is wide, words and a path without blanks alike, is wrapped where the box ends: all of
// it shows without scrolling sideways, and it stays one line of the message.
TEST_F(ErrorDialogTest, LongLinesWrapAtTheEdgeOfTheBox) {
    // The path has 102 characters without a blank. Wrapping between words alone would leave it
    // wider than the box, and the horizontal scroll bar would get a range above 0.
    const QString path = "/data/" + QString(30, 'p') + "/" + QString(30, 'q') + "/" + QString(30, 'r') + ".kel";
    const QString line = "Cannot read " + path + " because the storage manager found " + QString(20, 'x') +
                         " where it expected a header of the kind that it writes itself";
    int visualLines = 0, blocks = 0, sideways = -1;
    WhenShown<ErrorDialog>([&](ErrorDialog* dialog) {
        QPlainTextEdit* memo = dialog->Message();
        // A block is one line of the message, while the line count of its layout is the number of
        // lines seen after wrapping.
        blocks = memo->document()->blockCount();
        visualLines = memo->document()->firstBlock().layout()->lineCount();
        sideways = memo->horizontalScrollBar()->maximum();
        Click(dialog->OkButton());
    });
    ErrorDialog::ShowError(line);
    EXPECT_EQ(blocks, 1);
    EXPECT_GE(visualLines, 3) << "a line of " << line.size() << " characters";
    EXPECT_EQ(sideways, 0);
}

TEST_F(ErrorDialogTest, DoubleClickOpensTheSourcePositionInTheEditor) {
    m_Folder.Write("my (model), v2.kel", "container x;");
    QString file = QString::fromStdString(m_Folder / "my (model), v2.kel");
    WhenShown<ErrorDialog>([](ErrorDialog* dialog) {
        QPlainTextEdit* memo = dialog->Message();
        // Block 1 is the second line of the message, the one with the source position.
        QTextCursor cursor(memo->document()->findBlockByNumber(1));
        QPoint point = memo->cursorRect(cursor).center() + QPoint(4, 0);
        QMouseEvent press(QEvent::MouseButtonDblClick, QPointF(point), memo->viewport()->mapToGlobal(QPointF(point)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // The event goes to the viewport, which is the part of a scrolling text widget that
        // receives the mouse.
        QApplication::sendEvent(memo->viewport(), &press);
        Click(dialog->OkButton());
    });
    ErrorDialog::ShowError("Error in the configuration\n" + file + "(12,5): unknown item");
    ASSERT_EQ(m_Started.size(), 1);
    EXPECT_EQ(m_Started[0], "ed|+12:5|" + file);
    ASSERT_EQ(m_Log.size(), 1);
    EXPECT_TRUE(m_Log[0].startsWith("CMD: ed +12:5 \"")) << m_Log[0].toStdString();
    EXPECT_FALSE(ErrorDialog::OpenSourcePosition(QStringLiteral("no position here")));
    EXPECT_EQ(m_Started.size(), 1);
    // The libraries name a configuration's files from its folder, the current one: the editor gets the full path.
    const QString before = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(m_Folder.Path()));
    EXPECT_TRUE(ErrorDialog::OpenSourcePosition("my (model), v2.kel(3): unknown item"));
    // The current folder belongs to the whole process, so it is put back before the next check,
    // which could leave the test early.
    QDir::setCurrent(before);
    ASSERT_EQ(m_Started.size(), 2);
    EXPECT_EQ(m_Started[1], "ed|+3:0|" + file);
}

} // namespace
} // namespace kel::test

// The fixture of the dialog tests: the client under test, with the questions of the dialogs recorded and
// answered, and a way to calculate an item.
#pragma once

#include "../app/ClientTestSupport.h"

#include "client/dialogs/ErrorDialog.h"
#include "client/wizards/Questions.h"

namespace kel::test {

class DialogTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        SetQuestionHandler([this](const QString& text, int) {
            m_Questions << text;
            return m_Reply;
        });
    }
    void TearDown() override {
        SetQuestionHandler({});
        ClientTest::TearDown();
    }
    /// Calculates the item; answers its failure, empty when it calculated.
    static QString Calculate(const KEL_TreeItem* item) {
        if (!item)
            return QStringLiteral("no item");
        try {
            KelSession::Call([&] { KEL_TreeItem_Update(item); });
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        if (KelSession::Call([&] { return KEL_TreeItem_IsFailed(item); }))
            return QString::fromUtf8(KelSession::Call([&] { return KEL_TreeItem_GetFailReason(item); }));
        return {};
    }
    /// Errors go to the program's own error dialog, as they do outside the tests, and are recorded too.
    void UseErrorDialog() {
        m_Window->State().SetErrorDialog([this](const QString& text) {
            m_Errors << text;
            return ErrorDialog::ShowError(text, m_Window.get()) == ErrorDialog::Ignore
                       ? ClientState::ErrorChoice::Ignore
                       : ClientState::ErrorChoice::Ok;
        });
    }
    /// Errors are only recorded again.
    void UseErrorRecorder() {
        m_Window->State().SetErrorDialog([this](const QString& text) {
            m_Errors << text;
            return m_ErrorChoice;
        });
    }
    /// The answer to the next questions.
    int m_Reply = QMessageBox::Yes;
};

} // namespace kel::test

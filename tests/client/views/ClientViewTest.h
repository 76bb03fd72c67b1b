// The fixture of the view and desktop tests: the Qt application on the offscreen platform, a configuration loaded
// from a text through the exported functions, and a translator that lets failures come back as failure values.
#pragma once

#include "core/api/Errors.h"
#include "core/errors/ExportFrame.h"
#include "operators/api/OperatorsLoad.h"
#include "syntax/api/ConfigLoad.h"
#include "tree/api/Tree.h"
#include "tree/cache/SessionData.h"
#include "viewer/api/ViewerApi.h"

#include "support/SourceFolder.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include "client/app/ClientTestSupport.h"

#include <clocale>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kel::test {

/// The one application object of the test program, shared with the other client tests.
inline QApplication& ClientApplication() {
    return ClientApp();
}

/// A press and release of the left button at the point, the middle of the widget by default.
inline void Click(QWidget* w, std::optional<QPoint> at = std::nullopt) {
    const QPointF p = at ? QPointF(*at) : QRectF(w->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

class ClientViewTest : public ::testing::Test {
protected:
    static inline std::vector<std::string> s_Errors;
    static void Translate(const char* text) { s_Errors.emplace_back(text); }

    void SetUp() override {
        ClientApplication();
        // Another test may have left the process in a folder that is gone: a loaded text is placed in the
        // current folder.
        std::error_code gone;
        const std::filesystem::path here = std::filesystem::current_path(gone);
        if (gone || !std::filesystem::exists(here))
            std::filesystem::current_path(std::filesystem::temp_directory_path());
        UseSourceRulesFile();
        KEL_Vwr_Load();
        s_Errors.clear();
        // The translator is process-wide: the program's session has its own, which the client tests rely on. The
        // session is made first, so that what is given back does not hang on which test ran before.
        ClientSession();
        m_PreviousTranslator = SetCppTranslator(&Translate);
    }
    void TearDown() override {
        SetCppTranslator(m_PreviousTranslator);
        if (m_Root)
            KEL_TreeItem_SetAutoDelete(m_Root);
        if (SessionData::Curr() && SessionData::Curr()->GetRoot() == m_Root)
            SessionData::Release();
    }
    void Load(const std::string& script) {
        m_Root = KEL_CreateTreeFromString(script.c_str());
        ASSERT_NE(m_Root, nullptr) << (s_Errors.empty() ? "" : s_Errors.back());
    }
    KEL_TreeItem* Item(const char* path) const {
        return const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(m_Root, path, nullptr));
    }

    /// Lets failures come back as the session's LibraryError for the rest of the test.
    void UseSessionTranslator() { SetCppTranslator(m_PreviousTranslator); }

    KEL_TreeItem* m_Root = nullptr;

private:
    CppExceptionTranslator m_PreviousTranslator = nullptr;
};

} // namespace kel::test

// Exports from the main window onto names that the user's file system already holds.
#include "JourneySupport.h"

#include "client/exports/AsciiGridExport.h"

#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLabel>
#include <QMessageBox>

#include <filesystem>

namespace kel::test {
namespace {

// clang-format off
const char* const ExportsModel = R"kel(container exModel {
  unit<SPoint> Grid: Expr = "range(SPoint, point(Int16(0), Int16(0)), point(Int16(2), Int16(3)))";
  attribute<Float64> Height (Grid): Expr = "Float64(PointCol(id(Grid))) + 0.5";
  attribute<Float64> Checked (Grid): Expr = "Height", IntegrityCheck = "Checked < 2.0";
}
)kel";
// clang-format on

class ExportsJourneysTest : public CleanJourneyTest {
protected:
    void StartWithTheModel() {
        JourneyTestBase::Start(TracedSettings(1));
        Write("cfg/exModel/config.ini", "[directories]\nLocalDataProjDir=" + (m_Folder / "project") + "\n");
        ASSERT_TRUE(Open(Write("cfg/exModel.kel", ExportsModel))) << Failures();
    }
    /// File > Export Primary Data > Ascii Grid of the item, the file typed into the dialog and OK; the question
    /// about the file that is there already answered with the button. The questions asked.
    QStringList ExportAsciiGrid(const char* path, const QString& file, const QString& button) {
        QStringList asked;
        ClickItem(path);
        AnswerNextDialog([this, file, button, &asked](QWidget* dialog) {
            auto* exporter = qobject_cast<AsciiGridExport*>(dialog);
            ASSERT_TRUE(exporter) << dialog->metaObject()->className();
            RetypeField(exporter->FileEdit(), file);
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(exporter->FileEdit(), &out);
            AnswerNextDialog([button, &asked](QWidget* box) {
                if (auto* label = box->findChild<QLabel*>("qt_msgbox_label"))
                    asked << label->text();
                for (QPushButton* b : box->findChildren<QPushButton*>())
                    if (b->text().remove('&') == button)
                        QTest::mouseClick(b, Qt::LeftButton);
            });
            QTest::mouseClick(exporter->OkButton(), Qt::LeftButton);
            if (exporter->isVisible())
                exporter->reject();
        });
        ChooseMenu({"&File", "&Export Primary Data", "Ascii &Grid"});
        DrawAll();
        return asked;
    }
    static std::string Read(const std::filesystem::path& file) {
        QFile f(QString::fromStdString(file.string()));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }
    static std::set<std::string> NamesIn(const std::filesystem::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }
};

// An ASCII grid exported onto a name that is a symbolic link: the link stays a link, the file it leads to gets the
// grid, and nothing is left beside either of them. A link that leads nowhere is refused with the reason, and
// nothing is made in its place. The export used to set the link aside and write a plain file where it stood.
TEST_F(ExportsJourneysTest, AnExportOntoALinkWritesThroughItAndTheLinkStays) {
    namespace fs = std::filesystem;
    StartWithTheModel();
    const fs::path real = m_Folder / "real", links = m_Folder / "links";
    fs::create_directories(real);
    fs::create_directories(links);
    Write("real/height.asc", "old grid");
    fs::create_symlink("../real/height.asc", links / "height.asc");
    const QString link = QString::fromStdString((links / "height.asc").string());

    EXPECT_EQ(ExportAsciiGrid("Height", link, "Yes"),
              QStringList{"Storage: " + link + " already exists!\r\nDelete existing file ?"});
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    EXPECT_TRUE(fs::is_symlink(links / "height.asc"));
    const std::string written = Read(real / "height.asc");
    EXPECT_NE(written.find("ncols"), std::string::npos) << written;
    EXPECT_NE(written.find("0.5 1.5 2.5"), std::string::npos) << written;
    EXPECT_EQ(NamesIn(links), std::set<std::string>{"height.asc"});
    EXPECT_EQ(NamesIn(real), std::set<std::string>{"height.asc"});

    fs::remove(real / "height.asc");
    fs::create_symlink("../real/gone.asc", links / "gone.asc");
    const QString dead = QString::fromStdString((links / "gone.asc").string());
    ExportAsciiGrid("Height", dead, "Yes");
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    EXPECT_TRUE(m_Errors[0].contains(dead + " is a link to ../real/gone.asc, which is not there")) << Failures();
    m_Errors.clear();
    EXPECT_TRUE(fs::is_symlink(links / "gone.asc"));
    EXPECT_TRUE(NamesIn(real).empty());
}

// A grid whose values fail their integrity check exported onto a file that is there: the user is told why, and the
// file keeps the old grid, with nothing left beside it.
TEST_F(ExportsJourneysTest, AFailedGridIsNotExportedOverAnOldFile) {
    namespace fs = std::filesystem;
    StartWithTheModel();
    const fs::path folder = m_Folder / "out";
    fs::create_directories(folder);
    Write("out/checked.asc", "old grid");
    const QString file = QString::fromStdString((folder / "checked.asc").string());
    ExportAsciiGrid("Checked", file, "Yes");
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    EXPECT_TRUE(m_Errors[0].contains("IntegrityCheck")) << Failures();
    m_Errors.clear();
    EXPECT_EQ(Read(folder / "checked.asc"), "old grid");
    EXPECT_EQ(NamesIn(folder), std::set<std::string>{"checked.asc"});
}

} // namespace
} // namespace kel::test

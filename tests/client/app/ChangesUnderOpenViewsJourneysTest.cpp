// A table, a map and the value information open while the model changes under them, through the property editor,
// a column header and a cell: what the windows show afterwards is what a fresh window shows on the script that the
// session saves.
#include "MapJourneySupport.h"

#include "tree/api/Tree.h"
#include "tree/reports/api/ConfigDump.h"
#include "tree/units/api/Units.h"

#include <QTest>

#include <functional>
#include <string>

namespace kel::test {
namespace {

// clang-format off
const char* const ViewedModel = R"kel(container cvModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)";
  unit<Float64> Metres: Format = "0.0";
  unit<UInt8> Steps: nrofrows = 3 {
    attribute<Float64> Breaks: DialogType = "Classification", [0, 10, 20];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255)];
  }
  unit<UInt32> Roads: nrofrows = 3 {
    attribute<Float64> lanes: [2, 4, 6], Descr = "lanes";
    attribute<Float64> Width: Expr = "lanes * 2.0";
    attribute<Metres> Shown: Expr = "value(Width / 3.0, Metres)";
    attribute<String> Named: Expr = "const(PropValue(lanes, 'name') + ':' + PropValue(lanes, 'Descr'), Roads)";
    attribute<UInt32> LabelLength: Expr = "const(strlen(PropValue(Width, 'Label')), Roads)";
  }
  unit<SPoint> Land: StorageName = "%projDir%/data/land.asc", DialogData = "World" {
    attribute<Float64> GridData;
  }
  attribute<Float64> Scaled (Land): Expr = "Land/GridData * Roads/Width[0]", cdf = "Steps/Breaks";
}
)kel";
// clang-format on

std::string UniformGrid(int value) {
    std::string text = "ncols 8\nnrows 8\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n";
    for (int r = 0; r != 8; ++r)
        for (int c = 0; c != 8; ++c)
            text += std::to_string(value) + (c == 7 ? "\n" : " ");
    return text;
}

class ChangesUnderOpenViewsJourneysTest : public MapJourneyTest {
protected:
    ChangesUnderOpenViewsJourneysTest() : MapJourneyTest(c_WordsOnly) {}
    void OpenModel(const std::string& file, const std::string& text) {
        JourneyTestBase::Start(TracedSettings(1));
        Write("data/land.asc", UniformGrid(1));
        ASSERT_TRUE(Open(Write(file, text))) << Failures();
        m_Window->resize(1400, 900);
        DrawAll();
        m_Map = OpenView("Scaled", Qt::Key_M);
        m_Table = OpenView("Roads", Qt::Key_D);
    }
    /// The view that the shortcut opens on the item; none when the window refuses it, as it refuses an item that
    /// failed already.
    KelControl* OpenView(const char* path, Qt::Key key) {
        const std::size_t before = Windows().size();
        ClickItem(path);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_Window.get(), key,
                        Qt::ControlModifier);
        DrawAll();
        return Windows().size() > before ? FrameOf(Windows().back()) : nullptr;
    }
    /// The headers and cells of the table, which of its cells are red, the map's colours and the value information
    /// of Scaled and of Roads/Named.
    QStringList Shown() {
        QStringList shown;
        if (m_Table) {
            BringForward(m_Table);
            DrawAll();
            TableControl& table = TableOf(m_Table);
            const UInt32 rows =
                KelSession::Call([&] { return KEL_Unit_GetCount(KEL_TreeItem_AsAbstrUnit(Item("Roads"))); });
            // A column that failed shows only its failure: a table opened after it failed leaves it out.
            for (SizeT j = 0; j != table.NrEntries(); ++j) {
                DataItemColumn& column = *table.GetColumn(j);
                const int red = RedRows(m_Table, column, rows);
                EXPECT_TRUE(red == 0 || red == int(rows)) << HeadersOf(m_Table).GetHeader(j)->GetText();
                if (red == 0)
                    shown << QString::fromUtf8(HeadersOf(m_Table).GetHeader(j)->GetText()) + ": " +
                                 CellTexts(column, rows).join('|');
            }
        } else
            shown << "no table";
        // A map that refused its layer shows as one whose layer failed.
        if (m_Map && PortOf(m_Map).GetLayerSet().NrEntries() != 0) {
            BringForward(m_Map);
            DrawAll();
            const QString failure = PortOf(m_Map).GetLayerSet().GetLayer(0)->FailReason();
            shown << (failure.isEmpty() ? "map " + CellColour(m_Map, 4, 4).name() : "map failed");
        } else
            shown << "map failed";
        // The explanation of one value, as a table's cursor or a map's focus asks for it, and the value information of
        // an item not explained (that of an explained one shows the explanation from then on). An explanation lists
        // the suppliers in the order in which the session met them: the lines of a page are compared as a set.
        const auto page = [&] {
            QStringList lines = m_Window->Details()->Browser()->toPlainText().split('\n');
            lines.sort();
            lines.removeDuplicates();
            return lines.join('\n');
        };
        for (const auto& [path, element] : {std::pair{"Roads/Shown", 1}, std::pair{"Scaled", 9}}) {
            emit ClientSession().viewActionRequested(Item(path), QString("dp.vi.attr!%1").arg(element), -1, -1, -1,
                                                     true, false);
            RunIdle();
            shown << QString(path) + " explained: " + page();
        }
        ClickItem("Roads/Named");
        ClickDetailTab(PageKind::ValueInfo);
        DrawAll();
        shown << "Roads/Named: " + page();
        return shown;
    }
    void RenameColumn(SizeT header, const char* typed) {
        BringForward(m_Table);
        QTest::mouseDClick(m_Table, Qt::LeftButton, {}, HeaderRect(m_Table, header).center());
        DrawAll();
        ASSERT_TRUE(m_Table->View()->GetTextEditState().IsEditing());
        QTest::keyClick(m_Table, Qt::Key_Home, Qt::ShiftModifier);
        QTest::keyClicks(m_Table, typed);
        QTest::keyClick(m_Table, Qt::Key_Return);
        DrawAll();
    }
    void EditCell(SizeT column, UInt32 row, const char* typed) {
        BringForward(m_Table);
        QTest::mouseDClick(m_Table, Qt::LeftButton, {}, TableOf(m_Table).GetColumn(column)->CellRect(row).center());
        DrawAll();
        ASSERT_TRUE(m_Table->View()->GetTextEditState().IsEditing());
        QTest::keyClick(m_Table, Qt::Key_Home, Qt::ShiftModifier);
        QTest::keyClicks(m_Table, typed);
        QTest::keyClick(m_Table, Qt::Key_Return);
        DrawAll();
    }
    /// Each change made in the open session, then the session saved and a fresh one opened on the saved script.
    void ExpectLikeAFreshWindow(const std::vector<std::function<void()>>& changes) {
        OpenModel("cfg/cvModel.kel", ViewedModel);
        const QStringList before = Shown();
        for (const auto& change : changes) {
            change();
            DrawAll();
        }
        const QStringList after = Shown();
        const std::string saved = m_Folder / "cfg/cvSaved.kel";
        ASSERT_TRUE(KelSession::Call([&] { return KEL_TreeItem_Dump(Item(""), saved.c_str()); })) << Failures();
        m_Table = m_Map = nullptr;
        m_Window.reset();
        OpenModel("cfg/cvSaved.kel", FileText("cvSaved.kel"));
        const QStringList fresh = Shown();
        EXPECT_NE(before, fresh) << "the changes changed nothing shown";
        EXPECT_EQ(after.join("\n").toStdString(), fresh.join("\n").toStdString());
        m_Errors.clear();
        m_Complaints.Take();
    }
    KelControl* m_Table = nullptr;
    KelControl* m_Map = nullptr;
};

TEST_F(ChangesUnderOpenViewsJourneysTest, AColumnRenamedInOtherLetters) {
    ExpectLikeAFreshWindow({[&] { RenameColumn(1, "Lanes"); }});
}

TEST_F(ChangesUnderOpenViewsJourneysTest, ADescriptionAndALabel) {
    ExpectLikeAFreshWindow(
        {[&] { EditProperty("Roads/lanes", "Descr", "ways"); }, [&] { EditProperty("Roads/Width", "Label", "wide"); }});
}

TEST_F(ChangesUnderOpenViewsJourneysTest, AnIntegrityCheckAddedAndChanged) {
    ExpectLikeAFreshWindow({[&] { EditProperty("Roads/Width", "IntegrityCheck", "Width < 10.0"); },
                            [&] { EditProperty("Roads/Width", "IntegrityCheck", "Width < 5.0"); }});
}

TEST_F(ChangesUnderOpenViewsJourneysTest, AnIntegrityCheckAddedAndRemoved) {
    ExpectLikeAFreshWindow({[&] { EditProperty("Roads/Width", "IntegrityCheck", "Width < 5.0"); },
                            [&] { EditProperty("Roads/Width", "IntegrityCheck", ""); }, [&] { EditCell(1, 0, "7"); }});
}

TEST_F(ChangesUnderOpenViewsJourneysTest, ACellWrittenAndARule) {
    ExpectLikeAFreshWindow({[&] { EditCell(1, 0, "9"); }, [&] { EditProperty("Roads/Width", "Expr", "lanes * 3.0"); }});
}

} // namespace
} // namespace kel::test

// What the windows show while the model is calculated: the program says it is busy for as long as it calculates.
#include "MapJourneySupport.h"

#include <QCursor>
#include <QRegularExpression>

namespace kel::test {
namespace {

// clang-format off
/// A grid and a chain of rules over it that nothing has calculated yet.
const char* const ChainOverAGrid = R"kel(container sChain {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)";
  unit<SPoint> G: Range = "[{0, 0}, {300, 300})", DialogData = "World";
  attribute<Float64> A (G): Expr = "Float64(pointrow(id(G))) + Float64(pointcol(id(G)))";
  attribute<Float64> B (G): Expr = "sqrt(A * A + 1.0)";
  attribute<Float64> C (G): Expr = "sqrt(B * B + A)";
}
)kel";
// clang-format on

class ShownStateJourneysTest : public MapJourneyTest {};

// A map of the end of a chain opened from the tree: every report of the calculation's progress finds the program
// busy, with the wait cursor; the libraries report from inside the call that opens the map, and those reports
// started no busy period, so the modeller saw the arrow over a window that did not answer. Once the program is
// idle, the cursor is back.
TEST_F(ShownStateJourneysTest, TheProgramIsBusyForAsLongAsItCalculates) {
    ASSERT_TRUE(OpenMapWorkbench("cfg/chain.kel", ChainOverAGrid));
    DrawAll();
    ASSERT_FALSE(m_Window->IsBusy());
    struct Report {
        QString text;
        bool busy;
        bool waitCursor;
    };
    std::vector<Report> reports;
    const QRegularExpression working(QStringLiteral("^[1-9][0-9]* active DataItem"));
    // Connected after the main window, so that each report reaches it first.
    const QMetaObject::Connection seen =
        QObject::connect(&ClientSession(), &KelSession::progress, [&](bool, unsigned, const QString& text) {
            if (!working.match(text).hasMatch())
                return;
            const QCursor* cursor = QApplication::overrideCursor();
            reports.push_back({text, m_Window->IsBusy(), cursor && cursor->shape() == Qt::WaitCursor});
        });
    KelControl* map = OpenMap("C");
    QObject::disconnect(seen);
    ASSERT_TRUE(map && map->View()) << Failures();
    ASSERT_FALSE(reports.empty()) << "the calculation reported no progress";
    for (const Report& report : reports) {
        EXPECT_TRUE(report.busy) << report.text.toStdString();
        EXPECT_TRUE(report.waitCursor) << report.text.toStdString();
    }
    DrawAll();
    EXPECT_FALSE(m_Window->IsBusy());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(ValuesOf("C", 1), QStringList({"1"}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test

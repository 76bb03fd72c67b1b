// The edit state and caret ranges on a control that only records what happens to it.
#include "TableTestSupport.h"

#include "viewer/table/TextControl.h"

namespace kel::test {
namespace {

// Stands in for a real cell control: it draws nothing and keeps what the edit state asks of it in
// public fields, which the tests read and flip directly.
class RecordingControl : public AbstrTextEditControl {
public:
    bool IsEditable() const override { return editable; }
    void SetOrgText(UInt32 record, const SharedStr& text) override {
        // Throws before anything is recorded, so `accepted` holds only texts the control really
        // took.
        if (fail)
            throwErrorD("Test", "refused");
        accepted.emplace_back(record, text.c_str());
    }
    void SetEditMode(bool on) override { editMode = on; }
    void InvalidateText() override { ++redraws; }
    DataView* GetEditView() const override { return nullptr; }
    // Gives the same four characters for every record, which is why an edit started with F2 has
    // its caret at 4.
    SharedStr GetOrgText(UInt32) const override { return SharedStr("abcd"); }

    bool editable = true, editMode = false, fail = false;
    int redraws = 0;
    std::vector<std::pair<UInt32, std::string>> accepted;
};

// Packs a typed code point and the Character flag into one key value. Char(8) is thus backspace
// arriving as a character, while Qt::Key_Escape and the other Qt keys are passed without this
// flag.
UInt32 Char(char32_t c) {
    return UInt32(KeyBit::Character) | UInt32(c);
}
UInt32 Shift(int key) {
    return UInt32(key) | UInt32(KeyBit::Shift);
}

TEST(TextEditState, TypingStartsAnEditAndF2StartsFromTheText) {
    TextEditState state;
    RecordingControl control;
    EXPECT_TRUE(state.OnKeyDown(Char('a'), &control, 0));
    EXPECT_TRUE(state.IsEditing());
    EXPECT_TRUE(control.editMode);
    EXPECT_EQ(state.GetTextUtf8(), SharedStr("a"));
    EXPECT_EQ(state.GetRange(), (CaretRange{1, 1, 1}));
    EXPECT_TRUE(state.OnKeyDown(UInt32(Qt::Key_Escape), &control, 0));
    EXPECT_FALSE(state.IsEditing());
    EXPECT_TRUE(control.accepted.empty()) << "Escape hands nothing over";

    EXPECT_TRUE(state.OnKeyDown(Char(8), &control, 0));
    EXPECT_EQ(state.GetTextUtf8(), SharedStr("")) << "Backspace starts with an empty text";
    // Ends the edit that backspace opened, so the next three calls each meet a state that is not
    // editing: an escape character and Ctrl+F2 are declined, plain F2 is taken.
    state.Cancel();
    EXPECT_FALSE(state.OnKeyDown(Char(27), &control, 0));
    EXPECT_FALSE(state.OnKeyDown(UInt32(Qt::Key_F2) | UInt32(KeyBit::Ctrl), &control, 0));
    EXPECT_TRUE(state.OnKeyDown(UInt32(Qt::Key_F2), &control, 0));
    EXPECT_EQ(state.GetTextUtf8(), SharedStr("abcd"));
    EXPECT_EQ(state.GetRange(), (CaretRange{4, 4, 4}));

    // Shift+Left twice selects the last two; Left collapses at the begin; Shift+Home selects the start.
    state.OnKeyDown(Shift(Qt::Key_Left), &control, 0);
    state.OnKeyDown(Shift(Qt::Key_Left), &control, 0);
    EXPECT_EQ(state.GetRange(), (CaretRange{2, 2, 4}));
    state.OnKeyDown(UInt32(Qt::Key_Left), &control, 0);
    EXPECT_EQ(state.GetRange(), (CaretRange{2, 2, 2}));
    // The caret stood at 2 with nothing selected, so 2 stays behind as the end of the range while
    // begin and caret go to 0. Delete then removes "ab" and leaves "cd".
    state.OnKeyDown(Shift(Qt::Key_Home), &control, 0);
    EXPECT_EQ(state.GetRange(), (CaretRange{0, 0, 2}));
    state.OnKeyDown(UInt32(Qt::Key_Delete), &control, 0);
    EXPECT_EQ(state.GetTextUtf8(), SharedStr("cd"));
    state.OnKeyDown(UInt32(Qt::Key_End), &control, 0);
    // Read after End has been handled, so that only redraws caused by Delete can change the count.
    const int redraws = control.redraws;
    EXPECT_TRUE(state.OnKeyDown(UInt32(Qt::Key_Delete), &control, 0));
    EXPECT_EQ(control.redraws, redraws) << "nothing to delete at the end, nothing to redraw";
    EXPECT_FALSE(state.OnKeyDown(UInt32(Qt::Key_A) | UInt32(KeyBit::Ctrl), &control, 0));

    // Tab commits and leaves the key to the owner.
    EXPECT_FALSE(state.OnKeyDown(UInt32(Qt::Key_Tab), &control, 0));
    EXPECT_FALSE(state.IsEditing());
    // Exactly one text also shows that the earlier Escape and Cancel handed nothing over. ASSERT
    // stops the test here, because the next line indexes the first element.
    ASSERT_EQ(control.accepted.size(), 1u);
    EXPECT_EQ(control.accepted[0].second, "cd");
}

TEST(TextEditState, TextsAreEditedByCodePointAndAFailedCommitStillEnds) {
    TextEditState state;
    RecordingControl control;
    for (char32_t c : std::u32string(U"Zürich€"))
        state.OnKeyDown(Char(c), &control, 3);
    // Seven code points, though the same text takes ten bytes in UTF-8: two for ü and three for
    // the euro sign.
    EXPECT_EQ(state.GetLength(), 7u);
    // Backspace drops the euro sign and leaves the caret at 6. Left moves it to 5, and Shift+Left
    // selects the "c" between 4 and 5, which the typed ö then replaces.
    state.OnKeyDown(Char(8), &control, 3);
    state.OnKeyDown(UInt32(Qt::Key_Left), &control, 3);
    state.OnKeyDown(Shift(Qt::Key_Left), &control, 3);
    EXPECT_EQ(state.GetRange(), (CaretRange{4, 4, 5}));
    state.OnKeyDown(Char(U'ö'), &control, 3);
    EXPECT_EQ(std::string(state.GetTextUtf8().c_str()), "Züriöh");

    // Another record commits the first edit; a control that refuses the text still ends the edit.
    state.OnKeyDown(Char('x'), &control, 4);
    ASSERT_EQ(control.accepted.size(), 1u);
    EXPECT_EQ(control.accepted[0], (std::pair<UInt32, std::string>{3, "Züriöh"}));
    // Set only now, after record 3 was accepted. The edit that "x" opened on record 4 is still
    // pending, so it is the one whose commit throws.
    control.fail = true;
    EXPECT_THROW(state.Commit(), KelException);
    EXPECT_FALSE(state.IsEditing());
    EXPECT_FALSE(control.editMode);

    // A control that cannot be edited beeps and keeps the key.
    control.editable = false;
    // The count runs on across calls, so the test compares it with a value taken just before the
    // key.
    const UInt32 beeps = BeepCount();
    EXPECT_TRUE(state.OnKeyDown(Char('q'), &control, 5));
    EXPECT_FALSE(state.IsEditing());
    EXPECT_EQ(BeepCount(), beeps + 1);
}

// The three numbers of a range are begin, caret and end. The caret sits at one of the two ends,
// and the other end is the anchor that stays put while the selection grows.
TEST(CaretRange, StepsCollapseAndExtendAsTheTableNeedsThem) {
    CaretRange r;
    r.Collapse(3);
    r.MoveForward(2, true, 10);
    EXPECT_EQ(r, (CaretRange{3, 5, 5}));
    // The step of 1 is not taken from the caret, which would give 4: without extending, a
    // selection only collapses to its begin.
    r.MoveBack(1, false);
    EXPECT_EQ(r, (CaretRange{3, 3, 3})) << "a selection collapses at its begin";
    // 3 minus 5 stops at 0 instead of wrapping round.
    r.MoveBack(5, false);
    EXPECT_EQ(r, (CaretRange{0, 0, 0}));
    // The last argument is the upper limit, so 0 plus 20 ends at 10. ExtendTo takes no limit and
    // goes on to 12.
    r.MoveForward(20, false, 10);
    EXPECT_EQ(r, (CaretRange{10, 10, 10}));
    r.ExtendTo(12);
    EXPECT_EQ(r, (CaretRange{10, 12, 12}));
    // The anchor 10 becomes the end and the caret jumps from 12 to 0, so the stretch from 10 to 12
    // is no longer selected.
    r.ExtendToStart();
    EXPECT_EQ(r, (CaretRange{0, 0, 10}));
}

class TextControlTest : public TableTest {};

TEST_F(TextControlTest, HelpersWriteLimitedTextsAndFillSymbols) {
    TestApplication();
    QImage image(200, 40, QImage::Format_RGB32);
    // A new QImage has undefined pixels; the checks below need a known white background.
    image.fill(Qt::white);
    {
        // The inner block destroys the painter, which ends painting before the pixels are read.
        QPainter p(&image);
        DrawSymbol(p, nullptr, 0x000000FF, c_NoColor, c_NoSymbol, QRect(0, 0, 20, 20));
        TextOutInRect(p, QString(20000, 'x'), nullptr, c_NoColor, c_NoColor, QRect(0, 20, 200, 20));
    }
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::red)) << "no symbol: the symbol colour fills the cell";
    // Counts every pixel that is not white, so smoothed glyph edges count too. Only rows 20 to 39
    // are scanned, which keeps the filled symbol cell above out of the sum.
    int black = 0;
    for (int x = 0; x < 200; ++x)
        for (int y = 20; y < 40; ++y)
            black += image.pixelColor(x, y) != QColor(Qt::white);
    EXPECT_GT(black, 50) << "a long text with no colours writes in the painter's pen";
}

TEST_F(TextControlTest, ACellShowsTheMarkerThatTheMapDrawsForASymbolCode) {
    TestApplication();
    // The shapes of the map's point markers (FeatureLayer draws them with the same outline). Per code: whether
    // the pixel near the top left corner of the marker's box, and the one near its bottom left corner, are filled.
    struct Case {
        UInt16 code;
        const char* shape;
        bool topLeft, bottomLeft;
    } cases[] = {{35, "circle", false, false},
                 {40, "square", true, true},
                 {36, "triangle", false, true},
                 {37, "diamond", false, false},
                 {39, "downward triangle", true, false}};
    // Two corners tell the two triangles and the square apart; circle and diamond both leave both
    // corners empty. The trace adds the shape's name to a failure message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        QImage image(24, 24, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            DrawMarker(p, c.code, 0, QRect(0, 0, 24, 24));
        }
        // The marker is 20 pixels across around the centre: its box covers the pixels 2 to 21.
        EXPECT_EQ(image.pixelColor(2, 2) == QColor(Qt::black), c.topLeft);
        EXPECT_EQ(image.pixelColor(2, 20) == QColor(Qt::black), c.bottomLeft);
    }
}

} // namespace
} // namespace kel::test

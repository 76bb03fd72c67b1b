// Settings, recent files, file names and the start-up stack: free of widgets.
#include "ClientTestSupport.h"

#include "client/app/FileNames.h"
#include "client/app/IniFile.h"
#include "client/app/MdiChild.h"
#include "client/app/RecentFiles.h"
#include "client/app/Startup.h"
#include "client/app/StartupController.h"
#include "client/app/UserMessage.h"

#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace kel::test {
namespace {

// A file that cannot be opened reads as a null string, which equals "" in a comparison, so a
// missing file fails the check on its text and not this helper.
QString Read(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(IniFileTest, MatchesWithoutCaseAndKeepsOtherLines) {
    TempFolder folder;
    folder.Write("a.ini", "; note\n[General]\nKey = 'quoted value' \n[colors]\nValid=0xFF00\nBad=x\n");
    IniFile ini(QString::fromStdString(folder / "a.ini"));
    // Section and key are found whatever their case, and the value comes without its quotes and
    // the blank after them.
    EXPECT_EQ(ini.Value("general", "KEY"), "quoted value");
    EXPECT_EQ(ini.Integer("Colors", "valid", 1), 0xFF00);
    // "x" is no number, so the caller's default of 7 comes back.
    EXPECT_EQ(ini.Integer("Colors", "bad", 7), 7);
    // Null, not merely empty, tells that the key is missing.
    EXPECT_TRUE(ini.Value("Colors", "missing").isNull());
    // "COLORS" must find the existing [colors]; a second section of that name would show in the
    // saved text below.
    ini.SetValue("COLORS", "Failed", "12");
    ini.SetValue("New", "k", "v");
    ASSERT_TRUE(ini.Save());
    // Lines that were not set come back as they were, with the comment, the quotes and the
    // trailing blank. Failed joins its section under the old spelling, and the unknown section New
    // is put at the end.
    EXPECT_EQ(Read(ini.Path()),
              "; note\n[General]\nKey = 'quoted value' \n[colors]\nValid=0xFF00\nBad=x\nFailed=12\n[New]\nk=v\n");
}

// A save removes the working files that broken-off saves of processes which no longer run left beside the file;
// a file reached through a link is replaced where the link leads, and the link stays.
TEST(IniFileTest, SavingRemovesWhatKilledSavesLeftAndKeepsALink) {
    TempFolder folder;
    folder.Write("real/settings.ini", "[A]\nx=1\n");
    const std::string left = "real/settings.ini.~kel4194400.tmp";
    folder.Write(left, "half a file");
    // This name resembles that of a working file but lacks its "~kel" part and number, so the
    // clean-up has to leave it.
    folder.Write("real/settings.ini.tmp", "the user's own");
    const QString link = QString::fromStdString(folder / "settings.ini");
    ASSERT_TRUE(QFile::link(QString::fromStdString(folder / "real/settings.ini"), link));
    IniFile ini(link);
    ini.SetValue("A", "x", "2");
    ASSERT_TRUE(ini.Save());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(Read(QString::fromStdString(folder / "real/settings.ini")), "[A]\nx=2\n");
    EXPECT_FALSE(folder.Exists(left));
    EXPECT_TRUE(folder.Exists("real/settings.ini.tmp"));
    // The two are settings.ini and the user's own settings.ini.tmp; a third would be a working
    // file that this save itself left behind.
    EXPECT_EQ(QDir(QString::fromStdString(folder / "real")).entryList(QDir::Files).size(), 2);
}

TEST(ClientSettingsTest, DefaultsChangesAndWritingBack) {
    ClientApp();
    TempFolder folder;
    const QString file = QString::fromStdString(folder / "settings.ini");
    {
        ClientSettings settings(file);
        // 134 is 128 + 4 + 2, the flags of a user without a settings file. The bit of
        // ShowStateColors is among them, as setting it below leaves the settings unchanged.
        EXPECT_EQ(settings.StatusFlags(), 134u);
        EXPECT_FALSE(settings.IsAdminMode());
        EXPECT_EQ(settings.GetString(SettingText::KelEditor), "xdg-open \"%F\"");
        EXPECT_TRUE(settings.GetString(SettingText::GeneralUrl).isEmpty());
        // Setting a bit to the value it has changes nothing.
        settings.SetStatus(StatusFlag::ShowStateColors, true);
        EXPECT_FALSE(settings.IsDirty());
        int adminChanges = 0;
        QObject::connect(&settings, &ClientSettings::adminModeChanged, [&] { ++adminChanges; });
        settings.SetStatus(StatusFlag::AdminMode, true);
        settings.SetStatus(StatusFlag::EventLogVisible, true);
        // Two flags changed but one signal came: the event log's flag does not raise
        // adminModeChanged.
        EXPECT_EQ(adminChanges, 1);
        EXPECT_TRUE(settings.IsDirty());
        // Nothing here calls Write; the changes reach the file when the settings are destroyed at
        // the end of this block, so the file may be read only after it.
        settings.SetString(SettingText::LastConfigFile, "/some/Where/Model.kel");
    }
    // 134 with the two new bits, 64 and 1, added gives 199.
    EXPECT_TRUE(Read(file).contains("StatusFlags=199"));
    ClientSettings again(file);
    EXPECT_TRUE(again.IsAdminMode());
    EXPECT_EQ(again.GetString(SettingText::LastConfigFile), "/some/Where/Model.kel");
    again.SetStatus(StatusFlag::AdminMode, false);
}

TEST(ClientSettingsTest, NothingIsWrittenWithoutAChange) {
    ClientApp();
    TempFolder folder;
    const QString file = QString::fromStdString(folder / "settings.ini");
    { ClientSettings settings(file); }
    // Destroying settings that were not changed must not write the defaults out, so no file
    // appears.
    EXPECT_FALSE(QFile::exists(file));
}

TEST(RecentFilesTest, KeepsCaseCountsOneFileOnceAndAtMostTwenty) {
    TempFolder folder;
    folder.Write("Models/A.kel");
    folder.Write("Models/b.kel");
    const QString settings = QString::fromStdString(folder / "settings.ini");
    const QString a = QString::fromStdString(folder / "Models/A.kel");
    const QString b = QString::fromStdString(folder / "Models/b.kel");
    RecentFiles recent(settings);
    recent.Add(a);
    recent.Add(b);
    // Another spelling of the same file moves it to the top and keeps the new spelling.
    const QString aAgain = "file:" + QString::fromStdString(folder / "Models/../Models/A.kel");
    // The "file:" prefix and the ".." have to be resolved before comparing, or A.kel would be
    // listed twice.
    recent.Add(aAgain);
    EXPECT_EQ(recent.Files(), QStringList({aAgain, b}));
    // With A and b there are 27 names; the seven oldest, b, A and m0 to m4, drop out, leaving m24
    // down to m5. None of the added files exists, so a name is kept without looking for its file.
    for (int i = 0; i != 25; ++i)
        recent.Add(QString("/nowhere/m%1.kel").arg(i));
    EXPECT_EQ(recent.Files().size(), 20);
    EXPECT_EQ(recent.Files().front(), "/nowhere/m24.kel");
    ASSERT_TRUE(recent.Save());
    // Number 0 holds the oldest.
    EXPECT_TRUE(Read(settings).contains("File0=/nowhere/m5.kel"));
    // The file numbers the names from the oldest while the list starts with the newest, so reading
    // has to turn the order round again.
    EXPECT_EQ(RecentFiles(settings).Files(), recent.Files());
}

// A settings file that cannot be written, because a file stands where its folder should be, is told in the event
// log; the settings stay unsaved, and the next write, once the place is free, stores them.
TEST(ClientSettingsTest, AWriteThatFailsIsToldAndTriedAgain) {
    ClientApp();
    TempFolder folder;
    folder.Write("blocked", "a file where a folder should be");
    const QString file = QString::fromStdString(folder / "blocked/settings.ini");
    QStringList logged;
    // The sink refers to the local list, so the previous one must be put back before the test
    // ends.
    UserMessageSink previous = SetLogTextSink([&](const QString& text) { logged << text; });
    {
        ClientSettings settings(file);
        settings.SetString(SettingText::KelEditor, "ed \"%F\"");
        EXPECT_FALSE(settings.Write());
        EXPECT_EQ(logged, QStringList{"Cannot write " + file});
        // Staying dirty is what makes the later write happen; a flag cleared by the failed one
        // would lose the new editor.
        EXPECT_TRUE(settings.IsDirty());

        RecentFiles recent(file);
        recent.Add("/nowhere/m.kel");
        logged.clear();
        EXPECT_FALSE(recent.Save());
        EXPECT_EQ(logged, QStringList{"Cannot write " + file});

        // The place comes free while the settings still live, so the write at the end of the block
        // can succeed. The log is emptied first, and what it holds afterwards comes from that last
        // write alone.
        QFile::remove(QString::fromStdString(folder / "blocked"));
        logged.clear();
    }
    SetLogTextSink(previous);
    EXPECT_TRUE(logged.isEmpty()) << logged.join('\n').toStdString();
    // The default editor is another text, so this value can only come from the file, whose folder
    // the write had to make.
    EXPECT_EQ(ClientSettings(file).GetString(SettingText::KelEditor), "ed \"%F\"");
}

TEST(FileNamesTest, NormalisingKeepsCaseAndLeavesAddressesAlone) {
    // The scheme goes and the backslash becomes a slash, but the upper-case extension stays, since
    // file names may differ by case alone.
    EXPECT_EQ(NormalizeFileName("file:///Data/Some\\Model.KEL"), "/Data/Some/Model.KEL");
    EXPECT_EQ(NormalizeFileName("C:\\Data\\X.kel"), "C:/Data/X.kel");
    // In a web address even the backslash stays.
    EXPECT_EQ(NormalizeFileName("http://Example.org/A\\B?x=Y"), "http://Example.org/A\\B?x=Y");
    EXPECT_TRUE(IsWebAddress("https://example.org"));
    EXPECT_FALSE(IsWebAddress("file:/tmp/x"));
    EXPECT_FALSE(IsWebAddress("/tmp/x"));
}

TEST(FileNamesTest, AFileBesideAConfigurationOpensTheConfiguration) {
    TempFolder folder;
    folder.Write("p/x.kel", "container x;");
    folder.Write("p/x/y.kel", "container y;");
    folder.Write("p/x/sub.kel", "container sub;");
    folder.Write("p/x/sub/z.kel", "container z;");
    const QString x = QString::fromStdString(folder / "p/x.kel");
    EXPECT_EQ(ResolveConfigurationFile("file:" + QString::fromStdString(folder / "p/x/y.kel")), x);
    // The walk climbs more than one level: folder sub has sub.kel beside it, and folder x, which
    // holds both, has x.kel beside it.
    EXPECT_EQ(ResolveConfigurationFile(QString::fromStdString(folder / "p/x/sub/z.kel")), x);
    EXPECT_EQ(ResolveConfigurationFile(x), x);
    // Without p.kel beside p the walk stops at x.kel.
    EXPECT_EQ(ResolveConfigurationFile(QString::fromStdString(folder / "q/none.kel")),
              QString::fromStdString(folder / "q/none.kel"));
}

TEST(StartupControllerTest, CommandLineForms) {
    struct Case {
        QStringList parameters;
        QStringList files; // top first; "<last>" for the last configuration
        bool valid;
    };
    // Only the exact "/noconfig" is a switch when alone; "/NOCONFIG" and a lone "/fallback" count
    // as file names. Before one file, "/fallback" puts the last configuration beneath it; two
    // files are refused with or without it.
    const Case cases[] = {
        {{}, {"<last>"}, true},
        {{"/noconfig"}, {}, true},
        {{"/NOCONFIG"}, {"/NOCONFIG"}, true},
        {{"/fallback"}, {"/fallback"}, true},
        {{"m.kel"}, {"m.kel"}, true},
        {{"/fallback", "m.kel"}, {"m.kel", "<last>"}, true},
        {{"m.kel", "n.kel"}, {}, false},
        {{"/fallback", "m.kel", "n.kel"}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters.join(' ').toStdString());
        QStringList messages;
        // The sink is swapped only around this call, so the messages compared are those of
        // ReadCommandLine.
        const UserMessageSink previous = SetUserMessageSink([&](const QString& text) { messages << text; });
        const bool read = ReadCommandLine(c.parameters).has_value();
        SetUserMessageSink(previous);
        EXPECT_EQ(read, c.valid);
        // A refused command line tells only why, never the exception's own text.
        EXPECT_EQ(messages, c.valid ? QStringList() : QStringList{QString::fromUtf8(CommandLineNotRecognized)});
        if (!c.valid) {
            // The constructor throws where ReadCommandLine gives a message and an empty result.
            EXPECT_THROW(StartupController{c.parameters}, InvalidCommandLine);
            continue;
        }
        StartupController controller(c.parameters);
        QStringList files;
        // Next drops the top file and tells whether another remains. It is called only after the
        // top was read, and not at all on an empty stack, as "/noconfig" gives.
        for (bool more = !controller.IsEmpty(); more; more = controller.Next())
            files << controller.FileName("<last>");
        EXPECT_EQ(files, c.files);
    }
    StartupController fallback({"/fallback", "m.kel"});
    EXPECT_EQ(fallback.FailureText(), "The specified config file (m.kel) did not load correctly.");
    // With the last configuration now on top, there is no failure text any more.
    fallback.Next();
    EXPECT_TRUE(fallback.FailureText().isEmpty());
}

TEST(MdiChildTest, WindowsStayInsideTheArea) {
    struct Case {
        QRect window, kept;
    };
    const QRect area(0, 0, 800, 600);
    // The second window moves to 800 - 200 = 600 and 600 - 100 = 500 at its own size. The last is
    // too large: its width shrinks to 800 and its height to 600 + 23 = 623, counted from the
    // hidden caption.
    const Case cases[] = {
        {{10, 10, 200, 100}, {10, 10, 200, 100}},
        {{700, 550, 200, 100}, {600, 500, 200, 100}},
        // A window may go up until its caption is hidden, 23 pixels above the area.
        {{-50, -30, 200, 100}, {0, -23, 200, 100}},
        {{-50, -10, 200, 100}, {0, -10, 200, 100}},
        {{100, 100, 1000, 900}, {0, -23, 800, 623}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampToArea(c.window, area), c.kept);
    // The range runs from 10 to 0, so nothing fits: the negative size becomes 0, not less, and the
    // position takes the lower bound.
    int position = 5, size = -3;
    ClampSpan(position, size, 10, 0); // an empty range
    EXPECT_EQ(size, 0);
    EXPECT_EQ(position, 10);
}

// The keeper of an area clamps the windows that the area makes for widgets, from their first move on.
TEST(MdiChildTest, TheKeeperHoldsWindowsOfAddedWidgetsInside) {
    ClientApp();
    QMdiArea area;
    area.resize(800, 600);
    new MdiChildKeeper(&area);
    area.show();
    QMdiSubWindow* first = area.addSubWindow(new QWidget);
    first->show();
    QMdiSubWindow* second = area.addSubWindow(new QWidget);
    second->showNormal();
    second->resize(300, 200);
    // The expected places are reckoned from the viewport, in whose coordinates the windows are
    // placed.
    const QSize inside = area.viewport()->size();
    // Only 100 by 50 pixels would stay in view, so the keeper has to pull the window back until
    // all 300 by 200 fit.
    second->move(inside.width() - 100, inside.height() - 50);
    EXPECT_EQ(second->geometry(), QRect(inside.width() - 300, inside.height() - 200, 300, 200));
    second->move(-40, 10);
    EXPECT_EQ(second->pos(), QPoint(0, 10));
    // Upwards 23 pixels are allowed, so -40 becomes -23, while to the left the limit is 0.
    second->move(20, -40);
    EXPECT_EQ(second->pos(), QPoint(20, -23));
}

} // namespace
} // namespace kel::test

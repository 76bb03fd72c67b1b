/*
 * Writes sections and keys through the INI and the XML writer and reads the files back. The two
 * differ in how they treat a file that is already there: the INI writer merges its keys into it,
 * while the XML writer builds a whole new file that takes the old one's place only at Finish. Both
 * are called in the same order: open a section, write its keys, then close it or open the next.
 */
#include "tree/storage/PropWriters.h"

#include "core/platform/IniFile.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace kel {
namespace {

TEST(PropWritersTest, IniSectionsMergeAndKeepOtherKeys) {
    test::TempFolder folder;
    folder.Write("m/info.ini", "[Other]\nkeep=1\n[General]\nname=old\n");
    SharedStr file = folder.Str("m/info.ini");
    {
        // The inner block destroys the writer before the file is read. Finish is not called: the
        // INI keys are in the file without it.
        IniPropWriter writer(file);
        writer.OpenSection("General");
        writer.WriteKey("name", "grid");
        writer.CloseSection();
        writer.OpenSection("Empty");
        writer.CloseSection();
        // Section names match in any letter case, so "cells" joins "name" in the section
        // "General".
        writer.OpenSection("general");
        writer.WriteKey("cells", "12");
    }
    EXPECT_EQ(std::string(GetConfigKey(file, "General", "name").view()), "grid");
    EXPECT_EQ(std::string(GetConfigKey(file, "General", "cells").view()), "12");
    EXPECT_EQ(std::string(GetConfigKey(file, "Other", "keep").view()), "1");
    EXPECT_EQ(folder.Read("m/info.ini").find("Empty"), std::string::npos);
    // the folders of a new file are made
    IniPropWriter(folder.Str("new/sub/x.ini")).WriteKey("k", "v");
    EXPECT_TRUE(folder.Exists("new/sub/x.ini"));
}

TEST(PropWritersTest, XmlHasOneElementPerSectionAndKey) {
    test::TempFolder folder;
    {
        XmlPropWriter writer(folder.Str("info.xml"));
        writer.OpenSection("General");
        writer.WriteKey("name", "a<b");
        writer.CloseSection();
        writer.OpenSection("General");
        writer.OpenSection("Empty"); // closes the open one
        // Closes the section still open and the document, and puts the file in place.
        writer.Finish();
    }
    std::string text = folder.Read("info.xml");
    // Position 0: nothing may come before the XML declaration.
    EXPECT_EQ(text.find("<?xml version=\"1.0\" encoding=\"windows-1252\"?>"), 0u);
    EXPECT_NE(text.find("<DocType name=\"TarkelMetaInfo\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<name>a&lt;b"), std::string::npos) << text;
    // The key's element lies inside its section, before the first closing tag.
    EXPECT_LT(text.find("<name>"), text.find("</General>")) << text;
    EXPECT_NE(text.find("</DocType>"), std::string::npos) << text;
    std::size_t sections = 0;
    // "<General" does not match "</General>", so this counts opening tags only. Two are expected:
    // a section opened twice gives two elements here, where the INI form merges them.
    for (std::size_t at = text.find("<General"); at != std::string::npos; at = text.find("<General", at + 1))
        ++sections;
    EXPECT_EQ(sections, 2u) << text;
    EXPECT_NE(text.find("<Empty"), std::string::npos) << text;
}

// A file of facts without write access is not written over, in either form: the writer fails with the file named.
TEST(PropWritersTest, AFileWithoutWriteAccessIsRefused) {
    test::TempFolder folder;
    for (const char* name : {"info.ini", "info.xml"}) {
        folder.Write(name, "previous");
        // Replaces all permissions with read access for the owner, so the test can still read the
        // file back below.
        std::filesystem::permissions(folder / name, std::filesystem::perms::owner_read);
        const SharedStr file = folder.Str(name);
        std::string error;
        try {
            // Construction, writing and Finish all lie inside the try block, so the test accepts
            // the error from whichever step raises it.
            std::unique_ptr<AbstrPropWriter> writer;
            if (std::string_view(name).ends_with(".xml"))
                writer = std::make_unique<XmlPropWriter>(file);
            else
                writer = std::make_unique<IniPropWriter>(file);
            writer->OpenSection("General");
            writer->WriteKey("name", "value");
            writer->Finish();
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_NE(error.find("Write permission for '" + std::string(file.view()) + "' denied"), std::string::npos)
            << name << ": " << error;
        EXPECT_EQ(folder.Read(name), "previous") << name;
    }
}

// An XML file comes in whole or not at all: a writer that an error ends before it finishes leaves the previous file
// and nothing beside it.
TEST(PropWritersTest, AnUnfinishedXmlFileLeavesThePreviousOne) {
    test::TempFolder folder;
    folder.Write("info.xml", "previous");
    {
        // Destroyed without Finish, as happens when an exception unwinds the writer's scope.
        XmlPropWriter writer(folder.Str("info.xml"));
        writer.OpenSection("General");
        writer.WriteKey("name", "value");
    }
    EXPECT_EQ(folder.Read("info.xml"), "previous");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        ++files;
    // Only "info.xml" is left; a temporary file that stayed behind would make this 2.
    EXPECT_EQ(files, 1u);
}

} // namespace
} // namespace kel

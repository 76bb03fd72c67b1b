// Saving an item and its sub-tree as configuration text: a script, XML or HTML file by the file's extension.
#pragma once

#include "core/text/SharedStr.h"

namespace kel {

class SafeFileWriterArray;
class TreeItem;

/// Writes the item to the file: kel (script), xml or html by the extension, in any letter case. A script starts
/// with the comment block at the head of the item's own script, or a version line. With `copyConfigFolder`, the
/// folder that belongs to the item's own configuration file is copied beside the new file. Items written to files
/// of their own land in a folder named after this file. Every file is written under a working name of `writers`;
/// the caller commits them. Raises on any failure.
void ItemSave(WeakStr fileName, const TreeItem* item, SafeFileWriterArray& writers, bool copyConfigFolder);

/// The save of an included item into its own file, as part of the save that is running (or as a save of its own,
/// committed at once, when none runs).
void IncludedSave(const TreeItem* item, WeakStr fileName);

/// Saves the item as KEL_TreeItem_Dump does: a relative name is placed in the folder of the configuration file
/// that defines the item's parent; for a root, in the current folder, and its configuration folder travels along.
/// Nothing is replaced unless every file was written.
void ConfigSave(const TreeItem* item, WeakStr fileName);

/// Configuration files that exist but did not load, as the client's desktops may: a save writes their includes
/// but leaves each such file, and the files it includes, as it stands, so that what a load could not read is
/// not replaced by what it holds instead. Paths are compared resolved.
void KeepUnloadedConfigFile(WeakStr path);
bool IsKeptUnloadedConfigFile(WeakStr path);
/// Whether the item names a file of its own that is kept so: it stands in for that file and holds nothing of it.
bool StandsForKeptConfigFile(const TreeItem* item);
/// Forgets the kept files in the folder and below it, as a new load of the files there begins.
void ForgetUnloadedConfigFilesBelow(WeakStr folder);

/// The comment block at the head of a configuration script, up to the first character of the script proper.
SharedStr LeadingCommentBlock(const char* begin, const char* end);

} // namespace kel

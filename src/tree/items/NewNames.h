// Rules that look up their names again when an item with a name of its own joins the tree.
#pragma once

#include <string_view>

namespace kel {

class TreeItem;

/// The item, just named in its parent, may hide an item of the same name further up from the rules below that
/// parent. Those rules whose calculators were made while they found the other item, and whose text names it, look
/// up their names again, and so do the rules anywhere in its configuration that failed and whose text names it. Inside
/// a `NewNamesScope` this waits until the outermost one completes, when the item's maker has made it whole.
void RebindRulesToNewName(const TreeItem* item);

/// Said by the rule of the holder that found no item of the path it holds: the next item that comes under the last
/// name of the path in the holder's configuration looks for such rules. `place` is the item below which the rule
/// looked for that last name, when the rest of the path found it: then only an item that comes below it, or below an
/// item it refers to, can be found there. Null where the rule sought the name around it (a single name, through
/// containers and namespaces) or found no start of its path: then any item of the name looks.
void NoteMissingName(const TreeItem* holder, std::string_view path, const TreeItem* place);

/// The same for a single name that the rule sought from `context` (its container) outward: only an item that comes
/// below one of the items where that search looks has the rule look again.
void NoteMissingNameAround(const TreeItem* holder, std::string_view name, const TreeItem* context);

/// Held by a maker of items that clients call: the rules that the new items' names may concern look up their
/// names again when the outermost scope on the thread completes. A scope left by an error forgets them.
class NewNamesScope {
public:
    NewNamesScope();
    ~NewNamesScope();
    NewNamesScope(const NewNamesScope&) = delete;
    NewNamesScope& operator=(const NewNamesScope&) = delete;
    void Complete();
    static bool IsOpen();

private:
    bool m_Completed = false;
};

} // namespace kel

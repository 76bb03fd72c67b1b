// What the item names in a cached result's key stand for. A key names some items by their full name only (the
// sub-items of a calculated unit, items that are neither units nor data sources): within a session their change
// time stamps tell whether a result is still current, but a later session knows only the key. The fingerprint
// adds, for each such name, what made the item, and the texts that the key reads of items (their properties, their
// placeholders), so that a session finds a cached result again only when they are the same.
#pragma once

#include "symbols/LispRef.h"

namespace kel {

class TreeItem;

/// For each item that the key, or what a name in it stands for, names by its full name, and for the domain and values
/// unit of each data item without a rule that it describes (one read from a storage), once, in the order met:
/// (<name> <what made it>). What made an item is its provenance description when it has a rule, a storage or data
/// of its own; that of the nearest ancestor with a rule and its name below that ancestor for an item that a
/// calculation made; and the word "missing" (CacheFingerprintWord) for a name that finds no item. The empty list when
/// the key names no item. The items that such an item or one of its ancestors names as explicit suppliers are named
/// in the same way, after it: it is made after them, and may read what they wrote. Among them, in the same order, once
/// for each call of PropValue or expand in the key with a given item and text: (<head> <name> <text> <what the call
/// gives>), as the property's text or the expansion is no part of what made the item; the call gives the word "null" or
/// "undefined" where it gives no text. So, once for each item, for a call of storage_name: (storage_name <name>
/// <storage>). While the configuration puts the column of a point first, the list begins with the word "column first",
/// as that order changes what point() and the texts of points give. Raises what the description of an item raises.
LispRef CacheFingerprint(const TreeItem* root, LispPtr key);

/// A word of the fingerprint's own (such as "missing"), as a list of one text: it differs from every name and text
/// that a fingerprint holds, and takes no name token, whose spelling the names of a configuration would then get.
LispRef CacheFingerprintWord(const char* word);

/// Whether a fingerprint names a data item whose values nothing in the configuration gives (no rule, storage or
/// data block): they are those that a client wrote in the session, so that a later session cannot make the result
/// again and must not take it from the cache. CacheFingerprint ends with the word "values given in the session" then.
bool HoldsValuesGivenInTheSession(LispPtr fingerprint);

/// Whether the call is one of PropValue or expand whose item is not named by its full name, or whose text is not a
/// literal one (a text that a rule or a data block gives): the fingerprint cannot say what such a call reads, so its
/// result, and every result made of it, is calculated in each session rather than taken from the cache.
bool ReadsTextOutsideTheKey(LispPtr call);

} // namespace kel

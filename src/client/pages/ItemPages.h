// The detail pages of an item as HTML text, written by the libraries and taken over here. Free of widgets, so
// that each page is tested without a window.
#pragma once

#include "tree/api/Tree.h"

#include <QString>
#include <QStringList>

namespace kel {

/// The detail pages, in the order of their kinds.
enum class PageKind { General = 0, Explore, MetaData, ValueInfo, Xml, Config, SourceDescr, Properties, None };

/// The page of a page name, matched in any letter case; any name starting with "VI." is the value information.
PageKind PageOfName(const QString& name);
/// The page name used in "dp." actions; "vi.stat" for the value information, empty for none.
QString PageName(PageKind page);
/// The caption of the page's tab, with its accelerator; empty for none.
QString PageTabCaption(PageKind page);
/// The pages that have a tab, in tab order.
const QList<PageKind>& TabPages();

/// A page and whether the library finished it; an unfinished page is asked for again later.
struct PageText {
    QString html;
    bool complete = true;
};

/// What a value-information page explains, from the four letters after "VI.".
enum class ValueInfoKind { Statistics, Attribute, Grid, None };
ValueInfoKind ValueInfoOfName(const QString& pageName);

/// Writes the page of a kind that the library produces: General, Explore, Properties (HTML), Xml and Config
/// (shown as escaped text), SourceDescr. Other kinds give an empty, complete page.
PageText WriteItemPage(const KEL_TreeItem* item, PageKind page, bool showAll);
/// The statistics of a data item as text; incomplete while its data are still being calculated.
PageText StatisticsPage(const KEL_TreeItem* item);
/// The explanation of one value: the element `record` of an attribute, or the grid point (row, column).
PageText ExplainValuePage(const KEL_TreeItem* item, ValueInfoKind kind, int record, int row, int column,
                          const QString& extra, bool showAll);

/// The text as a page of preformatted, escaped text.
QString TextToHtml(const QString& text);

/// The address of the item's metadata: its own `url` property (without a leading "#"), or else that of the
/// nearest ancestor, unless that ancestor's value starts with "#" (a value for its own item only). Storage
/// placeholders are expanded; no value gives "about:blank".
QString MetadataAddress(const KEL_TreeItem* item);

/// The `url` that a metadata file chosen by the user becomes: a file in the program folder (given with its
/// closing "/") is named from the placeholder of that folder, so that the configuration travels with the program;
/// any other file as chosen.
QString MetadataFileName(const QString& chosen, const QString& programFolder);

} // namespace kel

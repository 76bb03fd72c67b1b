/*
 * Turns an item into page text: the library writes markup into a memory buffer, and the result is
 * copied out as a string. The page writers return that text with a completeness flag, so a caller
 * can ask again while values are still being calculated. The other functions map page names, kinds
 * and tabs to each other and translate between a metadata address and the `url` property. Apart
 * from constant tables nothing is remembered between calls.
 */
#include "client/pages/ItemPages.h"

#include "client/app/ItemHelpers.h"
#include "client/app/KelSession.h"
#include "core/api/Streams.h"
#include "core/api/Xml.h"
#include "operators/api/Statistics.h"
#include "tree/api/DataItems.h"
#include "tree/api/ParseResult.h"
#include "tree/api/StorageManager.h"
#include "tree/reports/api/ExplainValue.h"
#include "tree/reports/api/ItemPages.h"

#include <memory>

namespace kel {

namespace {

// PageName and PageTabCaption use the kind's number as index, so a row must stand at the place of
// its enumerator: Xml is 4 and needs row 4. None is 8, past the last row, and is tested before
// indexing.
struct PageInfo {
    PageKind page;
    const char* name;
    const char* tab;
};

// In the order of the kinds.
constexpr PageInfo Pages[] = {
    {PageKind::General, "General", "&General"},
    {PageKind::Explore, "Explore", "Exp&lore"},
    {PageKind::MetaData, "MetaData", "&Metadata"},
    {PageKind::ValueInfo, "vi.stat", "V&alue Info"},
    {PageKind::Xml, "Xml", "&XML"},
    {PageKind::Config, "Config", "&Configuration"},
    {PageKind::SourceDescr, "SourceDescr", "Source &Descr"},
    {PageKind::Properties, "Properties", "&Properties"},
};

/// A memory buffer with a markup writer over it; the text is taken once the writer closed its document.
class PageStream {
public:
    // When the buffer can't be created the writer stays null too, so callers test only Writer()
    // before they write.
    PageStream(int kind, const char* root) {
        m_Buffer = KelSession::Call([] { return KEL_VectOutStreamBuff_Create(); });
        if (!m_Buffer)
            return;
        m_Writer = KelSession::Call([&] { return XML_OutStream_Create(AsBuffer(), kind, root); });
    }
    // The writer goes first because it stands over the buffer.
    ~PageStream() {
        XML_OutStream_Destroy(m_Writer);
        KEL_OutStreamBuff_Destroy(AsBuffer());
    }
    // A copy would destroy the same two handles a second time.
    PageStream(const PageStream&) = delete;
    PageStream& operator=(const PageStream&) = delete;

    KEL_XmlOutStream* Writer() const { return m_Writer; }
    /// Closes the writer and answers all that was written.
    QString Take() {
        // The member is null before the destroy call starts, so the destructor can't destroy the
        // same writer again.
        KelSession::Call([&] { XML_OutStream_Destroy(std::exchange(m_Writer, nullptr)); });
        if (!m_Buffer)
            return QString();
        const char* data = KEL_VectOutStreamBuff_GetData(m_Buffer);
        // The length is the write position, so the data need no terminating zero. The string is a
        // copy and outlives the buffer.
        uint64_t size = KEL_OutStreamBuff_CurrPos(AsBuffer());
        return data ? QString::fromUtf8(data, qsizetype(size)) : QString();
    }

private:
    // A vector buffer is an output buffer; the two types are only declared here.
    KEL_OutStreamBuff* AsBuffer() const { return reinterpret_cast<KEL_OutStreamBuff*>(m_Buffer); }

    KEL_VectOutStreamBuff* m_Buffer = nullptr;
    KEL_XmlOutStream* m_Writer = nullptr;
};

constexpr const char* BufferError = "Error in creating a VectorOutStream while producing a DetailPage";

} // namespace

PageKind PageOfName(const QString& name) {
    QString upper = name.toUpper();
    // Both "vi.stat" and "VI.attr" end here; ValueInfoOfName tells them apart.
    if (upper.startsWith(QLatin1String("VI.")))
        return PageKind::ValueInfo;
    for (const PageInfo& info : Pages)
        if (info.page != PageKind::ValueInfo && upper == QString::fromLatin1(info.name).toUpper())
            return info.page;
    return PageKind::None;
}

QString PageName(PageKind page) {
    return page == PageKind::None ? QString() : QString::fromLatin1(Pages[int(page)].name);
}

QString PageTabCaption(PageKind page) {
    return page == PageKind::None ? QString() : QString::fromLatin1(Pages[int(page)].tab);
}

const QList<PageKind>& TabPages() {
    // Tab order is not kind order: Properties is the third tab but kind 7. Convert a tab index
    // through this list, never by a cast.
    static const QList<PageKind> tabs = {PageKind::General,  PageKind::Explore,    PageKind::Properties,
                                         PageKind::MetaData, PageKind::ValueInfo,  PageKind::Config,
                                         PageKind::Xml,      PageKind::SourceDescr};
    return tabs;
}

ValueInfoKind ValueInfoOfName(const QString& pageName) {
    // "vi.grid" gives "GRID". Text after the seventh character is ignored, and a shorter name
    // matches nothing and gives None.
    QString what = pageName.toUpper().mid(3, 4);
    if (what == QLatin1String("STAT"))
        return ValueInfoKind::Statistics;
    if (what == QLatin1String("ATTR"))
        return ValueInfoKind::Attribute;
    if (what == QLatin1String("GRID"))
        return ValueInfoKind::Grid;
    return ValueInfoKind::None;
}

QString TextToHtml(const QString& text) {
    // Escaping makes markup visible as text: "<KEL>" is shown with its brackets instead of being
    // taken for a tag.
    return QStringLiteral("<HTML><BODY><PRE>") + text.toHtmlEscaped() + QStringLiteral("</PRE></BODY></HTML>");
}

PageText WriteItemPage(const KEL_TreeItem* item, PageKind page, bool showAll) {
    // This text comes as a plain string, so it needs no stream and counts as complete at once.
    if (page == PageKind::SourceDescr) {
        const char* text = KelSession::Call([&] { return KEL_TreeItem_GetSourceDescr(item, 1); });
        return {TextToHtml(QString::fromUtf8(text ? text : "")), true};
    }
    bool script = page == PageKind::Config;
    bool xml = page == PageKind::Xml;
    int kind = xml ? KEL_XmlKind_XML : script ? KEL_XmlKind_Script : KEL_XmlKind_HTML;
    PageStream stream(kind, xml || script ? "KEL" : "html");
    if (!stream.Writer())
        return {TextToHtml(QString::fromLatin1(BufferError)), true};
    // Stays true for Explore, Xml and Config, whose dumps report no completion here, and for kinds
    // that write nothing.
    bool complete = true;
    KelSession::Call([&] {
        switch (page) {
        case PageKind::General: complete = KEL_TreeItem_XML_DumpGeneral(item, stream.Writer(), showAll); break;
        case PageKind::Explore: KEL_TreeItem_XML_DumpExplore(item, stream.Writer(), showAll); break;
        case PageKind::Properties: complete = KEL_TreeItem_XML_DumpAllProps(item, stream.Writer(), showAll); break;
        case PageKind::Xml:
        case PageKind::Config: KEL_TreeItem_XML_Dump(item, stream.Writer()); break;
        default: break;
        }
    });
    QString text = stream.Take();
    // Xml and Config are shown as source and need escaping; the other pages are already HTML and
    // would show their tags if wrapped.
    return {xml || script ? TextToHtml(text) : text, complete};
}

PageText StatisticsPage(const KEL_TreeItem* item) {
    // Starts as true, so the page counts as complete unless the library clears the flag.
    bool done = true;
    const char* text = KelSession::Call([&] { return KEL_NumericDataItem_GetStatistics(item, &done); });
    return {TextToHtml(QString::fromUtf8(text ? text : "")), done};
}

PageText ExplainValuePage(const KEL_TreeItem* item, ValueInfoKind kind, int record, int row, int column,
                          const QString& extra, bool showAll) {
    const KEL_DataItem* data = item ? AsDataItem(item) : nullptr;
    // An item without data, or a kind other than these two, gives an empty page marked complete,
    // so that nobody keeps asking for it.
    if (!data || (kind != ValueInfoKind::Attribute && kind != ValueInfoKind::Grid))
        return {QString(), true};
    PageStream stream(KEL_XmlKind_HTML, "html");
    if (!stream.Writer())
        return {TextToHtml(QString::fromLatin1(BufferError)), true};
    // Held in a local so that the bytes stay valid while the library reads the pointer.
    QByteArray extraText = extra.toUtf8();
    bool complete = KelSession::Call([&] {
        if (kind == ValueInfoKind::Attribute)
            return KEL_DataItem_ExplainAttrValueToXML(data, stream.Writer(), uint32_t(record), extraText.constData(),
                                                      showAll);
        return KEL_DataItem_ExplainGridValueToXML(data, stream.Writer(), uint16_t(row), uint16_t(column),
                                                  extraText.constData(), showAll);
    });
    return {stream.Take(), complete};
}

QString MetadataAddress(const KEL_TreeItem* item) {
    QString blank = QStringLiteral("about:blank");
    QString value = PropertyText(item, "url");
    // An own value, "#" alone too, is the item's address: only an item without one inherits.
    const bool own = !value.isEmpty();
    if (value.startsWith(QLatin1Char('#')))
        value.remove(0, 1);
    // The first ancestor with a value decides. If the parent has "a.html", that is used; if it has
    // "#a.html", the answer is blank and the grandparent is not asked.
    for (const KEL_TreeItem* parent = item; !own && value.isEmpty();) {
        parent = KelSession::Call([&] { return KEL_TreeItem_GetParent(parent); });
        if (!parent)
            return blank;
        value = PropertyText(parent, "url");
        if (value.startsWith(QLatin1Char('#')))
            return blank;
    }
    // Only an own value of "#" arrives here empty, since it skips the climb.
    if (value.isEmpty())
        return blank;
    QByteArray text = value.toUtf8();
    // The name is expanded for the item itself, even when the value came from an ancestor.
    QString address =
        OwnedIString(KelSession::Call([&] { return KEL_TreeItem_GetFullStorageName(item, text.constData()); })).Text();
    return address.isEmpty() ? blank : address;
}

QString MetadataFileName(const QString& chosen, const QString& programFolder) {
    // Kept as chosen: letter case and separators are the file system's. A name without the program folder would
    // be read from the configuration's folder, as every relative storage name is: the placeholder keeps it in the
    // program folder.
    if (programFolder.isEmpty() || !chosen.startsWith(programFolder))
        return chosen;
    // With the folder "C:/kel/", the file "C:/kel/doc/a.html" becomes "%exeDir%/doc/a.html". The
    // folder's closing slash is cut off with it, so the placeholder brings its own. An empty
    // folder is turned away above because every name starts with an empty string.
    return QStringLiteral("%exeDir%/") + chosen.mid(programFolder.size());
}

} // namespace kel

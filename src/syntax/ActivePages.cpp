#include "syntax/ActivePages.h"

#include "syntax/ConfigLoadServices.h"
#include "syntax/ConfigLoader.h"

#include "core/actors/SuspendTrigger.h"
#include "core/errors/ContextHandle.h"
#include "core/errors/KelException.h"
#include "core/objects/ValueWrap.h"
#include "core/streams/FileMapHandle.h"
#include "core/text/CodePage.h"
#include "tree/api/StoredWrite.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataLocks.h"
#include "tree/items/TreeItem.h"
#include "tree/items/TreeItemContextHandle.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <strings.h>

namespace kel {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsUrlCharacter(unsigned char c) {
    if (c < 32 || c > 127)
        return false;
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("-_.!~*'()+", c) != nullptr;
}

} // namespace

SharedStr UrlDecode(WeakStr text) {
    std::string_view s = text.view();
    bool plain = true;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '%') {
            if (i + 2 >= s.size() || HexDigit(s[i + 1]) < 0 || HexDigit(s[i + 2]) < 0)
                throwErrorD("UrlDecode", "invalid escape code");
            i += 2;
            plain = false;
        } else if (!IsUrlCharacter(static_cast<unsigned char>(c)))
            throwErrorF("UrlDecode", "invalid character '%s'", CharacterAt(s.data() + i, s.data() + s.size()));
        else if (c == '+')
            plain = false;
    }
    if (plain)
        return SharedStr(text);
    std::string result;
    result.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            result.push_back(char(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2])));
            i += 2;
        } else
            result.push_back(s[i] == '+' ? ' ' : s[i]);
    }
    return SharedStr(result.c_str(), result.c_str() + result.size());
}

void SetPostedValue(TreeItem* context, WeakStr name, WeakStr value) {
    SharedStr path = UrlDecode(name);
    TreeItem* item = context->GetItem(TokenID(path.c_str()));
    if (!item)
        return;
    if (!item->IsDataItem() || !static_cast<AbstrDataItem*>(item)->HasVoidDomainGuarantee())
        item->throwItemError("Can only set values to parameters");
    auto* parameter = static_cast<AbstrDataItem*>(item);
    SharedStr text = UrlDecode(value);
    // The text is converted before the lock is taken, so that a text that does not convert leaves the old value. A
    // text that is no value of the type ("abc" or "12x" for a number, 300 for a UInt8) is refused: read as it
    // stands it would set the undefined value, or a part of what was typed, and the post would still succeed.
    std::unique_ptr<AbstrValue> converted(parameter->CreateAbstrValue());
    // A page in another code page than UTF-8 posts its letters in that one (%E9 for an e with an accent): the text
    // is quoted as such a letter, so that the refusal stays valid UTF-8.
    if (!AssignTypedText(*converted, text.c_str()))
        item->throwItemErrorF("'%s' cannot be read as a value of type %s", AsDisplayText(text),
                              converted->GetValueClass()->GetName());
    // A parameter below a container or item that failed, or of a values unit that failed, gives no value to a read:
    // the post is refused with that reason, as every other write of a client is, rather than keep a value that
    // nobody sees.
    RefuseWriteIntoFailedPlace(parameter);
    {
        DataWriteLock lock(parameter, DwlType::NewPrimaryData, nullptr, true);
        lock->SetAbstrValue(0, *converted);
        lock.Commit();
    }
    // Once the lock is given back, the value goes to the parameter's storage where that takes it, as the value of
    // every other write does: the file holds it when the session ends.
    StoreWrittenValues(parameter);
}

bool ProcessPostData(TreeItem* context, const char* data, std::size_t length) {
    TreeItemContextHandle handle(context, "KEL_ProcessPostData");
    constexpr std::size_t markerLength = 8;
    // A shorter text cannot hold the marker; reading 8 characters of it would read beyond the data.
    if (length < markerLength || strncasecmp(data, "KELPOST=", markerLength) != 0)
        return false;
    const char* cursor = data;
    const char* end = data + length;
    while (cursor != end) {
        const char* nameEnd = std::find(cursor, end, '=');
        SharedStr name(cursor, nameEnd);
        if (nameEnd == end)
            context->throwItemErrorF("Unexpected token:%s", name);
        const char* valueBegin = nameEnd + 1;
        const char* valueEnd = std::find(valueBegin, end, '&');
        SetPostedValue(context, name, SharedStr(valueBegin, valueEnd));
        cursor = valueEnd == end ? end : valueEnd + 1;
    }
    return true;
}

SharedStr ProcessActivePage(const TreeItem* context, WeakStr pageFileName) {
    SuspendTrigger::ConditionalBlocker blockSuspension(true);
    NotifyChangeLock notify;
    CDebugContextHandle debug("PRS", "KEL_ProcessAKEL", true);

    SafeFileWriterArray* writers = ConfigLoadServices::CurrentWriters();
    FileMapHandle file;
    file.OpenForRead(pageFileName, writers, true);
    file.Map(false, pageFileName, writers);
    std::string_view page = file.GetView() ? std::string_view(file.GetView(), file.GetSize()) : std::string_view();

    std::string output;
    std::size_t position = 0;
    for (;;) {
        std::size_t open = page.find("<%", position);
        output.append(page.substr(position, open == std::string_view::npos ? std::string_view::npos : open - position));
        if (open == std::string_view::npos)
            break;
        std::size_t close = page.find("%>", open + 2);
        if (close == std::string_view::npos)
            throwErrorD("KEL_ProcessAKEL", "unbalanced script markers");
        std::string_view expr = page.substr(open + 2, close - open - 2);
        SharedStr value = AbstrCalculator::EvaluateExpr(context, {expr.data(), expr.data() + expr.size()}, 1,
                                                        AbstrCalculator::FirstLevel::AnyValue);
        if (value.IsDefined())
            output.append(value.view());
        else
            output.append("null");
        position = close + 2;
    }
    return SharedStr(output.c_str(), output.c_str() + output.size());
}

} // namespace kel

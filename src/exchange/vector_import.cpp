/*
 * Builds the elements of the background vector layer and writes them into the global DXF element
 * store. The store's records start at index 1. CommitImportElements grows the block when needed,
 * then appends after the kept elements or replaces them. FinishImportElements then resets the
 * registration and shows the layer.
 */
#include "exchange/vector_import.h"

#include <algorithm>
#include <cstring>

#include "dxf/dxf_registration.h"
#include "dxf/vector_editor.h"
#include "platform/encoding.h"
#include "platform/message_box.h"
#include "view/display_flags.h"

namespace {
constexpr const char* kOutOfMemory = "メモリーが不足しています。";
// With a total of 1500 and a capacity below 1600, the block grows to 201500.
constexpr int64_t kGrowthStep = 200000;
constexpr int64_t kFreeMargin = 100;
}  // namespace

DxfElement MakeImportElement(uint8_t pen, double x, double y, double z, double textHeight,
                             std::string_view text, int32_t layer, int32_t colour) {
    DxfElement e{};
    e.pen = pen;
    e.x = e.sourceX = x;
    e.y = e.sourceY = y;
    e.z = z;
    e.textHeight = textHeight;
    e.textAngle = 0;
    e.layer = layer;
    e.colour = colour;
    // Half a character at the end (a label's lead byte without its trail) is left out: in
    // a drawing written from the layer it would take the line end for its second byte.
    const size_t n = WithoutHalfCharacterAtEnd(text.substr(0, Cp932PrefixLength(text, sizeof(e.text) - 1)));
    // The text is cut to sizeof(e.text) - 1 bytes, which leaves room for the terminator written
    // next.
    if (n > 0) std::memcpy(e.text, text.data(), n);  // an empty view may have no data
    e.text[n] = '\0';
    return e;
}

bool CommitImportElements(const std::vector<DxfElement>& elements, bool emptyFirst) {
    // A negative count is treated as an empty store.
    const int64_t kept = emptyFirst ? 0 : std::max(g_dxfElementCount, 0);
    const int64_t total = kept + static_cast<int64_t>(elements.size());
    if (total + kFreeMargin > g_dxfElementCapacity) {
        const int64_t wanted = total + kGrowthStep;
        // All checks run before any global changes, so a failure leaves the store as it was.
        if (total > g_dxfElementLimit || wanted > INT32_MAX - 1 ||
            GrowDxfElementBlock(static_cast<int32_t>(wanted)) != 0) {
            ShowMessage(kOutOfMemory, "", msg::kOk | msg::kIconError);
            return false;
        }
        g_dxfElementCapacity = static_cast<int32_t>(wanted);
    }
    if (emptyFirst) {
        g_dxfElementCountAtLoad = 0;
        g_dxfElementCount = 0;
        ForgetDxfBlocksAndLayers();
    }
    DxfElement* store = g_dxfElementsBlock.Data();
    // Records are 1-based: with 1000 kept, the new ones start at index 1001.
    g_dxfFirstNewElement = static_cast<int32_t>(kept) + 1;
    std::copy(elements.begin(), elements.end(), store + kept + 1);
    g_dxfElementCount = static_cast<int32_t>(total);
    g_dxfElementCountAtLoad = g_dxfElementCount;
    NoteDxfStoreRewritten();
    return true;
}

void FinishImportElements() {
    if (g_dxfElementCount <= 0) return;
    DxfElement* store = g_dxfElementsBlock.Data();
    // Clamped so the loop never runs past the capacity.
    const int32_t last = std::min(g_dxfElementCount, g_dxfElementCapacity);
    for (int32_t i = 1; i <= last; ++i) {
        store[i].sourceX = store[i].x;
        store[i].sourceY = store[i].y;
    }
    SetDxfRegistrationIdentity();
    g_dxfRegistration.dxfLoaded = 1;
    g_showBackgroundDxf = 1;
}

void ReportNoImportedElement(const std::vector<std::string>& files) {
    constexpr size_t kListedFiles = 5;
    std::string text = "取り込める地図データがありません。";
    // At most five file names are listed, and "..." marks any more.
    for (size_t i = 0; i < files.size() && i < kListedFiles; ++i) text += "\n" + files[i];
    if (files.size() > kListedFiles) text += "\n...";
    ShowMessage(text, "", msg::kOk | msg::kIconWarning);
}

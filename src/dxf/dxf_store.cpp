/*
 * Holds the background vector layer's shared state: an entity store and a block-definition store
 * with their counts and capacities, the layer table, and the bookkeeping of the last load. A
 * reader calls EnsureDxfCapacity before each AppendDxfRecord, which increments the count and
 * returns the slot at that number, so records start at 1. Layer names match with ASCII letters
 * folded to capitals and CP932 trail bytes left as they are; once the table is full, further names
 * are kept only in g_dxfLayersPastTable. At static initialization both stores get a release hook
 * and the whole layer a model-reset hook. SwapDxfLayerData exchanges everything with a
 * DxfLayerData.
 */
#include "dxf/dxf_store.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <utility>
#include <cstring>

#include "dxf/dxf_snap_index.h"
#include "platform/encoding.h"

#include "model/terrain_data.h"

RecordBlock<DxfElement> g_dxfElementsBlock;
int32_t g_dxfElementCount = 0;
int32_t g_dxfElementCapacity = 0;
RecordBlock<DxfElement> g_dxfBlockElementsBlock;
int32_t g_dxfBlockElementCount = 0;
int32_t g_dxfBlockElementCapacity = 0;

// One entry more than the limit because entry 0 is unused; layers are numbered 1 to
// g_dxfLayerCount.
DxfLayer g_dxfLayers[kMaxDxfLayers + 1];
int32_t g_dxfLayerCount = 0;

int32_t g_dxfFirstNewElement = 0;
int32_t g_dxfElementCountAtLoad = 0;
std::unordered_map<std::string, int32_t> g_dxfLayersPastTable;
std::string g_dxfSourcePath;
std::string g_backgroundDxfPath;
std::unordered_map<std::string, std::vector<int32_t>> g_dxfBlockNames;
int32_t g_vectorColour = 0;
int32_t g_vectorLayer = 0;
int32_t g_dxfSave3d = 1;
int32_t g_dxfModified = 0;
int32_t g_dxfElementLimit = kDefaultDxfElementLimit;

namespace {
constexpr size_t kSpareBytes = 8192;

// Capacity is zeroed for n = 0 before the resize, so a freed store reports no room; -1 only when
// records were asked for and the block is still empty, otherwise Resize's result passes through.
int32_t Grow(RecordBlock<DxfElement>& block, int32_t& capacity, int32_t n) {
    if (n == 0) capacity = 0;
    const int32_t r = block.Resize(n, kSpareBytes);
    return block.Empty() && n > 0 ? -1 : r;
}

void FreeDxfBlocks() {
    GrowDxfElementBlock(0);
    GrowDxfBlockElementBlock(0);
}

void ResetDxfData() {
    g_dxfElementCount = 0;
    NoteDxfElementsChanged();
    g_dxfBlockElementCount = 0;
    // When the starting allocation fails, capacity drops to 0 so that EnsureDxfCapacity grows the
    // store on its first record.
    g_dxfElementCapacity = kStartDxfElementCapacity;
    g_dxfBlockElementCapacity = kStartDxfElementCapacity;
    if (GrowDxfElementBlock(g_dxfElementCapacity) != 0) g_dxfElementCapacity = 0;
    if (GrowDxfBlockElementBlock(g_dxfBlockElementCapacity) != 0) g_dxfBlockElementCapacity = 0;
    std::memset(g_dxfLayers, 0, sizeof g_dxfLayers);
    g_dxfLayerCount = 0;
    g_dxfBlockNames.clear();
    g_dxfFirstNewElement = 0;
    g_dxfElementCountAtLoad = 0;
    g_dxfLayersPastTable.clear();
    g_dxfSourcePath.clear();
    g_backgroundDxfPath.clear();
    g_dxfModified = 0;
}

// Runs during static initialization, so both hooks are registered before any release or reset can
// be requested.
const bool g_registered = [] {
    RegisterDataBlockRelease(FreeDxfBlocks);
    RegisterDataModelReset(ResetDxfData);
    return true;
}();
}  // namespace

void ForgetDxfBlocksAndLayers() {
    g_dxfBlockElementCount = 0;
    g_dxfBlockNames.clear();
    g_dxfLayerCount = 0;
}

int32_t GrowDxfElementBlock(int32_t n) { return Grow(g_dxfElementsBlock, g_dxfElementCapacity, n); }

int32_t GrowDxfBlockElementBlock(int32_t n) {
    return Grow(g_dxfBlockElementsBlock, g_dxfBlockElementCapacity, n);
}

namespace {
// Byte i of a layer name as names match: a letter a to z as its capital, unless it is the
// second byte of the double-byte character that `trail` says byte i - 1 started.
unsigned char FoldedLayerByte(std::string_view name, size_t i, bool& trail) {
    const auto c = static_cast<unsigned char>(name[i]);
    const bool second = trail;
    // A lead byte pairs only when a byte follows it, and a trail byte never starts a pair itself.
    // For 0x95 0x5C 'a': 0x95 sets trail, 0x5C is returned as it is, 'a' becomes 'A'.
    trail = !second && IsCp932LeadByte(c) && i + 1 < name.size();
    return !second && c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}
}  // namespace

bool SameDxfLayerName(std::string_view a, std::string_view b) {
    // Folding maps each byte to one byte, so names of different lengths never match.
    if (a.size() != b.size()) return false;
    bool trailA = false, trailB = false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldedLayerByte(a, i, trailA) != FoldedLayerByte(b, i, trailB)) return false;
    return true;
}

std::string DxfLayerKey(std::string_view name) {
    std::string key(name.size(), '\0');
    bool trail = false;
    for (size_t i = 0; i < name.size(); ++i) key[i] = static_cast<char>(FoldedLayerByte(name, i, trail));
    return key;
}

std::string_view DxfLayerName(int32_t layer) {
    // strnlen keeps the read inside the 132-byte field when a name fills it with no terminating
    // NUL.
    if (layer < 1 || layer > std::min(g_dxfLayerCount, kMaxDxfLayers)) return {};
    std::string_view name(g_dxfLayers[layer].name, strnlen(g_dxfLayers[layer].name, sizeof g_dxfLayers[layer].name));
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.remove_suffix(1);
    return name;
}

int32_t FindOrAddDxfLayer(std::string_view name, int32_t& layerIndex, int32_t& colour) {
    layerIndex = 0;
    // Cut at a CP932 character boundary to at most 127 bytes, so the memcpy below always leaves
    // the field NUL-terminated.
    name = name.substr(0, Cp932PrefixLength(name, sizeof(DxfLayer::name) - 5));
    for (int32_t i = 1; i <= g_dxfLayerCount; ++i) {
        const DxfLayer& layer = g_dxfLayers[i];
        if (SameDxfLayerName(layer.name, name)) {
            layerIndex = i;
            colour = layer.colour;
            return 0;
        }
    }
    if (g_dxfLayerCount >= kMaxDxfLayers) {
        // The caller's colour is stored only on a name's first sighting; later sightings of the
        // same folded name get that colour back with 0, layerIndex staying 0.
        const auto [past, added] = g_dxfLayersPastTable.try_emplace(DxfLayerKey(name), colour);
        if (added) return 1;
        colour = past->second;
        return 0;
    }
    // Pre-increment puts the first layer in entry 1.
    DxfLayer& layer = g_dxfLayers[++g_dxfLayerCount];
    std::memset(layer.name, 0, sizeof layer.name);
    std::memcpy(layer.name, name.data(), name.size());
    layer.colour = colour;
    layerIndex = g_dxfLayerCount;
    return 1;
}

int32_t EnsureDxfCapacity(DxfTarget& target, int32_t need) {
    int32_t* count;
    int32_t* capacity;
    int32_t (*grow)(int32_t);
    if (target == DXF_TARGET_BLOCKS) {
        count = &g_dxfBlockElementCount;
        capacity = &g_dxfBlockElementCapacity;
        grow = GrowDxfBlockElementBlock;
    } else if (target == DXF_TARGET_ENTITIES) {
        count = &g_dxfElementCount;
        capacity = &g_dxfElementCapacity;
        grow = GrowDxfElementBlock;
    } else {
        return -1;
    }
    if (need < 0) need = 0;
    // Summed in 64 bits so count + need cannot overflow. With count 999, need 5, capacity 1000:
    // wanted is 1004, so the store grows to 11004.
    const int64_t wanted = int64_t{*count} + need;
    if (wanted <= *capacity) return 1;
    // A failed growth keeps both stores as they were: a drawing the user chose to keep
    // is not lost with the one that did not fit.
    const int64_t grown = wanted + 10000;
    // The limit applies to wanted, not grown, so a drawing just under the limit still gets the
    // 10000 spare records.
    if (wanted > g_dxfElementLimit || grown > INT32_MAX) {
        target = DXF_TARGET_FAILED;
        return -2;
    }
    const int32_t old = *capacity;
    *capacity = static_cast<int32_t>(grown);
    // Grow keeps the old block when it fails, so the old capacity is restored to match it.
    if (grow(*capacity) != 0) {
        *capacity = old;
        target = DXF_TARGET_FAILED;
        return -2;
    }
    return 1;
}

void SwapDxfLayerData(DxfLayerData& other) {
    g_dxfElementsBlock.Swap(other.elements);
    std::swap(g_dxfElementCount, other.elementCount);
    std::swap(g_dxfElementCapacity, other.elementCapacity);
    g_dxfBlockElementsBlock.Swap(other.blocks);
    std::swap(g_dxfBlockElementCount, other.blockCount);
    std::swap(g_dxfBlockElementCapacity, other.blockCapacity);
    // Exchanges all 1025 entries; other.layers holds that many from its default initializer.
    std::swap_ranges(g_dxfLayers, g_dxfLayers + kMaxDxfLayers + 1, other.layers.begin());
    std::swap(g_dxfLayerCount, other.layerCount);
    g_dxfBlockNames.swap(other.blockNames);
    std::swap(g_dxfFirstNewElement, other.firstNewElement);
    std::swap(g_dxfElementCountAtLoad, other.elementCountAtLoad);
    NoteDxfElementsChanged();
}

DxfElement& AppendDxfRecord(DxfTarget target) {
    // No bounds check: the new count must be within the capacity EnsureDxfCapacity made. Any
    // target other than blocks writes to the entity store.
    if (target == DXF_TARGET_BLOCKS) return g_dxfBlockElementsBlock.Data()[++g_dxfBlockElementCount];
    return g_dxfElementsBlock.Data()[++g_dxfElementCount];
}

void DxfTextStartOffset(const DxfElement& e, double width, double height, double angle, double& d1, double& d2) {
    d1 = d2 = 0;
    if (e.pen != DXF_PEN_TEXT) return;
    // Fractions of width and height to shift back along and across the baseline. Centred, width
    // 10, angle 90: along -0.5, so d1 = 0 and d2 = -5.
    double along = e.textHorizontal == DXF_TEXT_CENTER ? -0.5 : e.textHorizontal == DXF_TEXT_RIGHT ? -1.0 : 0.0;
    double across = e.textVertical == DXF_TEXT_MIDDLE_LINE ? -0.5 : e.textVertical == DXF_TEXT_TOP ? -1.0 : 0.0;
    // A middle text centres both ways whatever its vertical setting says.
    if (e.textHorizontal == DXF_TEXT_MIDDLE) along = across = -0.5;
    // Left-set texts on the baseline or bottom keep (0, 0) and skip the trigonometry.
    if (along == 0 && across == 0) return;
    const double a = angle * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    d1 = along * width * c - across * height * s;
    d2 = along * width * s + across * height * c;
}

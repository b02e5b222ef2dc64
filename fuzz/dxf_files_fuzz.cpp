// The DXF readers on one input. The background drawing is taken with every number finite
// and every layer reference in the table, or refused with a message naming the file and
// the layer in use left as it was (empty, replaced after the question, or appended to).
// The import as points appends finite points, or takes back what it appended.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dxf/dxf_reader.h"
#include "dxf/dxf_registration.h"
#include "dxf/dxf_store.h"
#include "exchange/dxf_points.h"
#include "fuzz_support.h"

namespace {

// The layer in use when the drawing is opened: a line on its own layer in a block
// referenced once.
constexpr char kInUse[] =
    "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB\n10\n0\n20\n0\n0\nLINE\n8\nL\n10\n0\n20\n0\n11\n5\n21\n5\n"
    "0\nENDBLK\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nINSERT\n2\nB\n10\n1\n20\n1\n0\nENDSEC\n0\nEOF\n";

struct Layer {
    std::vector<DxfElement> elements;
    std::vector<DxfElement> blocks;
    std::vector<DxfLayer> layers;
    std::string source;
    int32_t loaded;

    static Layer Now() {
        Layer l;
        if (g_dxfElementCount > 0)
            l.elements.assign(g_dxfElementsBlock.Data() + 1, g_dxfElementsBlock.Data() + 1 + g_dxfElementCount);
        if (g_dxfBlockElementCount > 0)
            l.blocks.assign(g_dxfBlockElementsBlock.Data() + 1,
                            g_dxfBlockElementsBlock.Data() + 1 + g_dxfBlockElementCount);
        l.layers.assign(g_dxfLayers + 1, g_dxfLayers + 1 + g_dxfLayerCount);
        l.source = g_dxfSourcePath;
        l.loaded = g_dxfRegistration.dxfLoaded;
        return l;
    }
    bool operator==(const Layer& o) const {
        auto same = [](const auto& a, const auto& b) {
            return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
        };
        return same(elements, o.elements) && same(blocks, o.blocks) && same(layers, o.layers) &&
               source == o.source && loaded == o.loaded;
    }
};

void CheckElements(const DxfElement* first, int32_t count) {
    for (int32_t i = 1; i <= count; ++i) {
        const DxfElement& e = first[i];
        FUZZ_CHECK(std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.z));
        FUZZ_CHECK(std::isfinite(e.sourceX) && std::isfinite(e.sourceY));
        FUZZ_CHECK(std::isfinite(e.textHeight) && std::isfinite(e.textAngle));
        FUZZ_CHECK(e.layer >= 0 && e.layer <= g_dxfLayerCount);
        FUZZ_CHECK(std::memchr(e.text, 0, sizeof e.text));
    }
}

void EmptyLayer() {
    DxfLayerData empty;
    SwapDxfLayerData(empty);
    g_dxfSourcePath.clear();
    g_backgroundDxfPath.clear();
    g_dxfRegistration = DxfRegistration{};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FreshModel(3);
    // Low enough that a drawing can pass it.
    g_dxfElementLimit = 20000;
    EmptyLayer();
    const int variant = static_cast<int>(size % 3);
    if (variant != 0) {
        const std::filesystem::path inUse = fuzz::Folder() / "in_use.dxf";
        static const bool written = WriteFileBytes(inUse, kInUse);
        FUZZ_CHECK(written);
        FUZZ_CHECK(ReadBackgroundDxf(inUse.string()) == kDxfReadDone);
        ClearRecordedMessages();
        // Replaced (はい) or appended to (いいえ), if the drawing gets as far as the question.
        QueueMessageAnswer(variant == 1 ? msg::kIdYes : msg::kIdNo);
    }
    const Layer before = Layer::Now();
    const std::filesystem::path path = fuzz::WriteInput("in.dxf", data, size);
    const int32_t result = ReadBackgroundDxf(path.string());
    if (result != kDxfReadDone) {
        FUZZ_CHECK(result == kDxfReadTooBig || result == kDxfReadNothing || result == kDxfReadDamaged);
        FUZZ_CHECK(Layer::Now() == before);
        FUZZ_CHECK(!RecordedMessages().empty() &&
                   RecordedMessages().back().text.find(path.string()) != std::string::npos);
    } else {
        FUZZ_CHECK(g_dxfSourcePath == path.string());
        FUZZ_CHECK(g_dxfLayerCount >= 0 && g_dxfLayerCount <= kMaxDxfLayers);
        CheckElements(g_dxfElementsBlock.Data(), g_dxfElementCount);
        CheckElements(g_dxfBlockElementsBlock.Data(), g_dxfBlockElementCount);
        for (int32_t i = 1; i <= g_dxfLayerCount; ++i)
            FUZZ_CHECK(std::memchr(g_dxfLayers[i].name, 0, sizeof g_dxfLayers[i].name));
        for (const auto& [name, starts] : g_dxfBlockNames)
            for (const int32_t s : starts) FUZZ_CHECK(s >= 1 && s <= g_dxfBlockElementCount);
    }

    // As points: every kind, the axes and the unit from the size.
    DxfImportParams params = StartDxfImportParams();
    params.read3dFace = params.readArc = params.readCircle = params.readLine = params.readPoint = 1;
    params.readSolid = params.readText = params.readVertex = 1;
    params.xyMode = static_cast<int32_t>(size / 3 % 2);
    params.unit = static_cast<int32_t>(size / 6 % 3) - 1;
    const int32_t start = g_pointCount;
    const int32_t read = ReadDxfEntitiesWithParams(path, params, 1, 0, 0, 0);
    FUZZ_CHECK(read == 0 || read == kImportReadFailed);
    if (read != 0) FUZZ_CHECK(g_pointCount == start);
    for (int32_t i = 1; i <= g_pointCount; ++i)
        FUZZ_CHECK(std::isfinite(g_points[i].x) && std::isfinite(g_points[i].y) && std::isfinite(g_points[i].z));
    return 0;
}

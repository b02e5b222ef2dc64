// The fundamental-map reader on one input, zone pass then import pass after one element
// already in the vector layer: what it appends is finite, on a layer of the options and
// with its text ended within the field; a refused file leaves the layer as it was.
#include <cmath>
#include <cstring>

#include "dxf/dxf_store.h"
#include "exchange/fgd_xml.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FreshModel();
    // Low: every input that appends grows the store up to it.
    g_dxfElementLimit = 2000;
    {
        DxfLayerData empty;
        SwapDxfLayerData(empty);
    }
    g_dxfElementCapacity = 10;
    FUZZ_CHECK(GrowDxfElementBlock(g_dxfElementCapacity + 1) == 0);
    DxfElement kept{};
    kept.pen = DXF_PEN_TEXT;
    kept.x = kept.sourceX = 1;
    kept.y = kept.sourceY = 2;
    std::strcpy(kept.text, "KEEP");
    g_dxfElementsBlock.Data()[1] = kept;
    g_dxfElementCount = 1;
    g_useWorldDatum = size % 2 == 0 ? 1 : 0;
    const std::filesystem::path path = fuzz::WriteInput("in.xml", data, size);

    const GsiXmlOptions options = DefaultGsiXmlOptions();
    const int32_t zone = ImportGsiXmlFeatures(1, path, 0, options);
    FUZZ_CHECK(zone == 0 || zone == -1);
    FUZZ_CHECK(g_planeZone >= 0 && g_planeZone <= 19);
    FUZZ_CHECK(g_dxfElementCount == 1);

    if (g_planeZone == 0) g_planeZone = 1 + static_cast<int32_t>(size % 19);
    QueueMessageAnswer(msg::kIdNo);  // the element there stays
    const int32_t read = ImportGsiXmlFeatures(0, path, 0, options);
    FUZZ_CHECK(read == 0 || read == -1);
    FUZZ_CHECK(g_dxfElementCount >= 1);
    const DxfElement& first = g_dxfElementsBlock.Data()[1];
    FUZZ_CHECK(std::strcmp(first.text, "KEEP") == 0 && first.x == 1 && first.y == 2);
    if (read != 0) FUZZ_CHECK(g_dxfElementCount == 1);
    for (int32_t i = 2; i <= g_dxfElementCount; ++i) {
        const DxfElement& e = g_dxfElementsBlock.Data()[i];
        FUZZ_CHECK(std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.z));
        FUZZ_CHECK(e.x == e.sourceX && e.y == e.sourceY);
        FUZZ_CHECK(std::isfinite(e.textHeight));
        FUZZ_CHECK(std::memchr(e.text, 0, sizeof e.text));
        bool optionLayer = e.layer == 0;  // a contour before its elevation
        for (const GsiXmlLayerColour& row : options.rows) optionLayer = optionLayer || row.layer == e.layer;
        FUZZ_CHECK(optionLayer);
    }
    return 0;
}

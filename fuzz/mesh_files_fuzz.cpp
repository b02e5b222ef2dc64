// The mesh file readers (.MSH with the .MBO beside it, the .MSH as a plan line, and the
// .MVO) over a loaded 3 x 3 mesh: a file that is read leaves every stored number finite
// and every crossing block within its capacity; a refused one leaves the loaded mesh as
// it was. The input is split in two: the .MSH / .MVO bytes (their length in the first
// two bytes) and the .MBO bytes, if any.
#include <cmath>
#include <cstring>

#include "fuzz_support.h"
#include "volume/mesh_data.h"
#include "volume/mesh_files.h"

namespace {

// Origin (100, 200), pitch 10, 3 x 3 nodes at z = 5, outline of two crossings.
void LoadMesh() {
    g_planLineCount = g_planCrossingCount = g_meshAreaPolygonCount = 0;
    g_meshPlanDone = g_meshVolumeDone = 0;
    g_meshOriginX = 100;
    g_meshOriginY = 200;
    g_meshRotation = 0;
    g_meshLength = g_meshWidth = 20;
    g_meshPitchLength = g_meshPitchWidth = 10;
    FUZZ_CHECK(PrepareMeshNodeBlock(3, 3) == 0);
    const MeshFrame frame = CurrentMeshFrame();
    for (int32_t r = 1; r <= 3; ++r)
        for (int32_t c = 1; c <= 3; ++c) {
            MeshNode& n = g_meshNodes.Data()[MeshNodeNumber(c, r)];
            MeshNodePosition(frame, c, r, &n.x, &n.y);
            n.column = c;
            n.row = r;
            n.z = n.planZ = 5;
            n.valid = 1;
        }
    CalcMeshCellCentres();
    FUZZ_CHECK(GrowOutlineCrossingBlock(8) == 0);
    g_outlineCrossingCapacity = 8;
    g_outlineCrossingCount = 2;
    g_outlineCrossings.Data()[1] = OutlineCrossing{105, 200, 5, 5, 0, 1, 1, 0, 0, 0, 0, 0};
    g_outlineCrossings.Data()[2] = OutlineCrossing{100, 205, 5, 5, 7, 1, 1, 0, 0, 0, 0, 0};
    g_outlineCrossings.Data()[3] = g_outlineCrossings.Data()[1];
    g_meshAreaDefined = 1;
    g_meshElevationsDone = 1;
    g_meshFilePath = "loaded.MSH";
}

// What a refused file must leave as it was.
struct Loaded {
    double numbers[7];
    int32_t counts[8];
    const MeshNode* nodes;
    const OutlineCrossing* outline;
    std::string path;

    static Loaded Now() {
        return {{g_meshOriginX, g_meshOriginY, g_meshRotation, g_meshLength, g_meshWidth, g_meshPitchLength,
                 g_meshPitchWidth},
                {g_meshColumns, g_meshRows, g_meshNodeCount, g_outlineCrossingCount, g_planLineCount,
                 g_planCrossingCount, g_meshAreaPolygonCount, g_meshVolumeDone},
                g_meshNodes.Data(),
                g_outlineCrossings.Data(),
                g_meshFilePath};
    }
    bool operator==(const Loaded& o) const {
        return std::memcmp(numbers, o.numbers, sizeof numbers) == 0 && std::memcmp(counts, o.counts, sizeof counts) == 0 &&
               nodes == o.nodes && outline == o.outline && path == o.path;
    }
};

bool Finite(std::initializer_list<double> values) {
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

void CheckCrossings(const RecordBlock<OutlineCrossing>& block, int32_t count) {
    if (count == 0) return;
    FUZZ_CHECK(count > 0 && count < block.Size());
    for (int32_t i = 1; i <= count + 1 && i < block.Size(); ++i) {
        const OutlineCrossing& e = block.Data()[i];
        FUZZ_CHECK(Finite({e.x, e.y, e.z, e.planZ, e.distance}));
    }
}

// The loaded mesh after a read: its numbers finite, its nodes in their block.
void CheckMesh() {
    FUZZ_CHECK(Finite({g_meshOriginX, g_meshOriginY, g_meshRotation, g_meshLength, g_meshWidth, g_meshPitchLength,
                       g_meshPitchWidth}));
    if (g_meshElevationsDone != 0 && !g_meshNodes.Empty()) {
        FUZZ_CHECK(g_meshColumns >= 1 && g_meshRows >= 1);
        const int64_t nodes = int64_t{g_meshColumns} * g_meshRows;
        FUZZ_CHECK(nodes < g_meshNodes.Size());
        for (int64_t i = 1; i <= nodes; ++i) {
            const MeshNode& n = g_meshNodes.Data()[i];
            FUZZ_CHECK(Finite({n.x, n.y, n.z, n.planZ, n.averageZ, n.planAverageZ, n.cut, n.fill, n.centreX,
                               n.centreY}));
        }
    }
    CheckCrossings(g_outlineCrossings, g_outlineCrossingCount);
    CheckCrossings(g_planCrossings, g_planCrossingCount);
    FUZZ_CHECK(g_planLineCount >= 0 && g_planLineCount <= kMaxPlanLines);
    for (int32_t k = 1; k <= g_planLineCount; ++k) {
        const PlanLine& line = g_planLines[k];
        FUZZ_CHECK(line.last == 0 || (line.first >= 1 && line.first <= line.last && line.last <= g_planCrossingCount));
    }
    FUZZ_CHECK(g_meshAreaPolygonCount >= 0 && g_meshAreaPolygonCount <= kMeshAreaPolygonEntries);
    for (int32_t i = 1; i <= g_meshAreaPolygonCount; ++i)
        FUZZ_CHECK(Finite({g_meshAreaPolygon[i].x, g_meshAreaPolygon[i].y}));
}

// One reader on the loaded mesh.
template <typename Read>
void Check(const std::filesystem::path& path, Read read) {
    LoadMesh();
    ClearRecordedMessages();
    const Loaded before = Loaded::Now();
    if (read(path.string()) == 1) {
        CheckMesh();
        return;
    }
    FUZZ_CHECK(Loaded::Now() == before);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (InitDataModel(), true);
    (void)ready;
    if (size < 2) return 0;
    const size_t split = std::min<size_t>(size - 2, data[0] | data[1] << 8);
    const std::filesystem::path mesh = fuzz::WriteInput("in.MSH", data + 2, split);
    // Without bytes for it, there is no .MBO.
    const std::filesystem::path range = fuzz::WriteInput("in.MBO", data + 2 + split, size - 2 - split);
    if (size - 2 == split) std::filesystem::remove(range);
    const std::filesystem::path volume = fuzz::WriteInput("in.MVO", data + 2, split);

    Check(mesh, ReadMeshFile);
    Check(mesh, ReadPlanMeshFile);
    Check(volume, ReadMeshVolumeFile);
    return 0;
}

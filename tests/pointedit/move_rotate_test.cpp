// Move, turn and tilt against a matrix the test builds itself with Rodrigues' formula:
// commits, one-step undo, cancel-all, locked points, the edits' 0 and clamp rules, the
// RND save.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/document.h"
#include "model/terrain_data.h"
#include "platform/message_box.h"
#include "pointedit/area_selection.h"
#include "pointedit/move_rotate.h"
#include "pointedit/point_array.h"
#include "pointedit/point_deletion.h"
#include "pointedit/point_list.h"
#include "view/back_buffer.h"
#include "view/raster_primitives.h"
#include "view/view_input.h"
#include "view/display_flags.h"
#include "view/view_state.h"
#include "../support/command_output.h"
#include "../support/random_count.h"

namespace {

using Vec = std::array<double, 3>;  // east, up, north
using Mat = std::array<Vec, 3>;

constexpr double kPi = 3.14159265358979323846;

// R v = v cos θ + (k × v) sin θ + k (k·v)(1 − cos θ), as a matrix.
Mat Rodrigues(Vec k, double degrees) {
    const double t = degrees * kPi / 180.0, c = std::cos(t), s = std::sin(t);
    Mat m{};
    for (int col = 0; col < 3; ++col) {
        Vec e{};
        e[col] = 1;
        const Vec cross{k[1] * e[2] - k[2] * e[1], k[2] * e[0] - k[0] * e[2],
                        k[0] * e[1] - k[1] * e[0]};
        const double dot = k[col];
        for (int r = 0; r < 3; ++r) m[r][col] = e[r] * c + cross[r] * s + k[r] * dot * (1 - c);
    }
    return m;
}
Mat Mul(const Mat& a, const Mat& b) {
    Mat m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) m[r][c] += a[r][k] * b[k][c];
    return m;
}
Mat T(const Mat& a) {
    Mat m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = a[c][r];
    return m;
}
Vec Apply(const Mat& m, const Vec& v) {
    Vec o{};
    for (int r = 0; r < 3; ++r) o[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
    return o;
}
// Turn about the vertical (north towards east), then tilt about the horizontal line
// across direction c.
Mat G(double turn, double tilt, double direction) {
    const double c = direction * kPi / 180.0;
    return Mul(Rodrigues({-std::cos(c), 0, std::sin(c)}, tilt), Rodrigues({0, 1, 0}, turn));
}

Vec Eun(int32_t i) { return {g_points[i].y, g_points[i].z, g_points[i].x}; }

void MakePoints(int32_t n, uint64_t seed) {
    InitDataModel();
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(-50.0, 50.0);
    for (int32_t i = 1; i <= n; ++i) {
        EnsurePointCapacity(i);
        WritePoints()[i] = RandomPoint{};
        WritePoints()[i].x = 1000 + u(rng);
        WritePoints()[i].y = 2000 + u(rng);
        WritePoints()[i].z = 100 + u(rng) / 5;
        std::snprintf(WritePoints()[i].name, sizeof WritePoints()[i].name, "M%d", i % 1000);
    }
    g_pointCount = n;
    SetPointEndMarker();
    g_pointsPresent = -1;
}

std::vector<Vec> Snapshot() {
    std::vector<Vec> v(g_pointCount + 1);
    for (int32_t i = 1; i <= g_pointCount; ++i) v[i] = Eun(i);
    return v;
}

void ExpectNear(const std::vector<Vec>& want, double tolerance, const char* what) {
    for (int32_t i = 1; i <= g_pointCount; ++i)
        for (int k = 0; k < 3; ++k)
            ASSERT_NEAR(Eun(i)[k], want[i][k], tolerance) << what << " point " << i << " axis " << k;
}

TEST(MoveRotate, TurnNinetyTakesNorthToEast) {
    MakePoints(2, 1);
    WritePoints()[1].x = 500;
    WritePoints()[1].y = 700;
    WritePoints()[1].z = 30;
    WritePoints()[2].x = 510;  // 10 m north of point 1
    WritePoints()[2].y = 700;
    WritePoints()[2].z = 30;
    CMoveRotateDlg dlg;
    dlg.SetBasePoint(1);
    dlg.EditLeft(kRotationEdit, 90, true, false);
    dlg.OnCommit();
    EXPECT_NEAR(g_points[2].x, 500, 1e-9);
    EXPECT_NEAR(g_points[2].y, 710, 1e-9);
    EXPECT_NEAR(g_points[2].z, 30, 1e-9);
    EXPECT_EQ(dlg.ChangedState(), 3);
}

TEST(MoveRotate, RandomCommitsFollowTheMatrixAndUndoAndCancelRestore) {
    MakePoints(200, 7);
    // A few points locked: they never move.
    for (int32_t i : {3, 50, 77}) WritePoints()[i].flags |= kPointChangeLock;
    const std::vector<Vec> original = Snapshot();
    CMoveRotateDlg dlg;
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> angle(-170.0, 170.0), shift(-20.0, 20.0);
    std::uniform_int_distribution<int32_t> pick(1, 200);
    double accumulated = 0, committedTilt = 0, committedDirection = 0;
    for (int step = 0; step < 6; ++step) {
        dlg.SetBasePoint(pick(rng));
        const Vec b{dlg.Base().y, dlg.Base().z, dlg.Base().x};
        const double r = angle(rng), t = angle(rng) / 2, c = std::fabs(angle(rng)) * 2;
        const double mn = shift(rng), me = shift(rng), mu = shift(rng);
        dlg.SetPending(mn, me, mu, r, t, c);
        const std::vector<Vec> before = Snapshot();
        dlg.OnCommit();
        const Mat g = Mul(G(accumulated + r, t, c), T(G(accumulated, committedTilt, committedDirection)));
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            Vec want = before[i];
            if (!(g_points[i].flags & POINT_FLAG_LOCK)) {
                const Vec d{before[i][0] - b[0], before[i][1] - b[1], before[i][2] - b[2]};
                const Vec gd = Apply(g, d);
                want = {b[0] + gd[0] + me, b[1] + gd[1] + mu, b[2] + gd[2] + mn};
            }
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(Eun(i)[k], want[k], 1e-9) << "step " << step << " point " << i;
        }
        accumulated += r;
        if (accumulated > 180) accumulated -= 360;
        committedTilt = t;
        committedDirection = c;
        if (step == 0) {
            dlg.OnUndo();
            ExpectNear(original, 1e-9, "undo after one commit");
            accumulated = committedTilt = committedDirection = 0;
            dlg.SetPending(0, 0, 0, 0, 0, 0);
        }
    }
    for (int32_t i : {3, 50, 77})
        for (int k = 0; k < 3; ++k) EXPECT_EQ(Eun(i)[k], original[i][k]);
    dlg.OnCancelAll();
    ExpectNear(original, 1e-9, "cancel all");
    EXPECT_EQ(dlg.ChangedState(), 0);
}

TEST(MoveRotate, UndoTakesBackOneCommitAndCancelAllRestoresTheCoordinatesExactly) {
    // Random bodies and commits of tilts, turns and moves about random bases: 戻す gives
    // back exactly the coordinates before the last commit (an earlier tilt stays), 全取消
    // exactly those before the first.
    std::mt19937_64 rng(4113);
    std::uniform_real_distribution<double> angle(-170.0, 170.0), shift(-20.0, 20.0);
    for (int32_t run = 0; run < 40; ++run) {
        MakePoints(30, 100 + run);
        const std::vector<Vec> original = Snapshot();
        CMoveRotateDlg dlg;
        dlg.SetBasePoint(1 + static_cast<int32_t>(rng() % 30));
        // The case first found: a 10 m body tilted 5 degrees, then turned 10.
        const bool first = run == 0;
        dlg.SetPending(0, 0, 0, 0, first ? 5.0 : angle(rng) / 4, first ? 0.0 : std::fabs(angle(rng)));
        dlg.OnCommit();
        const int32_t commits = first ? 1 : 1 + static_cast<int32_t>(rng() % 3);
        for (int32_t c = 1; c < commits; ++c) {
            dlg.SetBasePoint(1 + static_cast<int32_t>(rng() % 30));
            dlg.SetPending(shift(rng), shift(rng), shift(rng) / 4, angle(rng), dlg.Tilt(), dlg.TiltDirection());
            dlg.OnCommit();
        }
        const std::vector<Vec> beforeLast = Snapshot();
        dlg.SetPending(run % 2 ? shift(rng) : 0.0, 0, 0, first ? 10.0 : angle(rng), dlg.Tilt(), dlg.TiltDirection());
        dlg.OnCommit();
        dlg.OnUndo();
        ExpectNear(beforeLast, 0.0, "undo");
        dlg.SetPending(0, 0, 0, angle(rng), dlg.Tilt(), dlg.TiltDirection());
        dlg.OnCommit();
        dlg.OnCancelAll();
        ExpectNear(original, 0.0, "cancel all");
        EXPECT_EQ(dlg.ChangedState(), 0);
    }
}

// Tilt 0 typed over a committed tilt levels the body again, with or without a move, as the
// matrix of the turn and tilt says; 戻す tilts it back and 全取消 restores the survey.
TEST(MoveRotate, TiltZeroOverACommittedTiltLevelsTheBody) {
    struct Case {
        double base, tilt, direction, moveNorth;
    };
    const Case cases[] = {{0, 30, 0, 0},        {1e6, 30, 212.5, 0}, {1e6, -45, 90, 0},
                          {0, 180, 17, 0},      {1e6, 1e-3, 300, 0}, {0, 12, 45, 2.5},
                          {1e6, -7.5, 359.9, -4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "base " << c.base << " tilt " << c.tilt << " direction "
                                        << c.direction << " move " << c.moveNorth);
        MakePoints(20, 11);
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            WritePoints()[i].x += c.base;
            WritePoints()[i].y += c.base;
        }
        const std::vector<Vec> original = Snapshot();
        CMoveRotateDlg dlg;
        dlg.SetBasePoint(4);
        const Vec b = Eun(4);
        dlg.SetPending(0, 0, 0, 0, c.tilt, c.direction);
        dlg.OnCommit();
        const std::vector<Vec> tilted = Snapshot();
        // Level again: G(0, 0, c) G(0, t, c)^T about the base, then the move.
        dlg.SetPending(c.moveNorth, 0, 0, 0, 0, c.direction);
        dlg.OnCommit();
        const Mat g = T(G(0, c.tilt, c.direction));
        double offMatrix = 0, offSurvey = 0;
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            const Vec d{tilted[i][0] - b[0], tilted[i][1] - b[1], tilted[i][2] - b[2]};
            const Vec gd = Apply(g, d);
            const Vec want{b[0] + gd[0], b[1] + gd[1], b[2] + gd[2] + c.moveNorth};
            for (int k = 0; k < 3; ++k) {
                offMatrix = std::max(offMatrix, std::fabs(Eun(i)[k] - want[k]));
                offSurvey = std::max(offSurvey,
                                     std::fabs(Eun(i)[k] - original[i][k] - (k == 2 ? c.moveNorth : 0)));
            }
        }
        EXPECT_LE(offMatrix, 1e-9);
        EXPECT_LE(offSurvey, 1e-9);
        dlg.OnUndo();
        ExpectNear(tilted, 1e-9, "undo of the levelling");
        dlg.OnCancelAll();
        ExpectNear(original, 1e-9, "cancel all");
        EXPECT_EQ(dlg.ChangedState(), 0);
    }
}

TEST(MoveRotate, EmptyCommitChangesNothing) {
    MakePoints(5, 3);
    CMoveRotateDlg dlg;
    dlg.SetBasePoint(1);
    dlg.EditLeft(kMoveXEdit, 2.5, true, false);
    dlg.OnCommit();
    EXPECT_EQ(dlg.ChangedState(), 1);
    const std::vector<Vec> before = Snapshot();
    dlg.OnCommit();
    ExpectNear(before, 0.0, "empty commit");
    EXPECT_EQ(dlg.ChangedState(), 1);
}

TEST(MoveRotate, EditRules) {
    MakePoints(3, 5);
    CMoveRotateDlg dlg;
    dlg.EditLeft(kMoveYEdit, 4.0, false, false);
    EXPECT_EQ(dlg.Move(1), 4.0);
    dlg.EditLeft(kMoveYEdit, 0.0, false, false);
    EXPECT_EQ(dlg.Move(1), 4.0) << "a 0 left by a click is ignored";
    dlg.EditLeft(kMoveYEdit, 0.0, true, false);
    EXPECT_EQ(dlg.Move(1), 0.0) << "a 0 left by Enter is taken";
    dlg.EditLeft(kMoveYEdit, 9.0, true, true);
    EXPECT_EQ(dlg.Move(1), 0.0) << "Esc takes nothing";
    dlg.EditLeft(kTiltEdit, 250.0, true, false);
    EXPECT_EQ(dlg.Tilt(), 180.0);
    dlg.EditLeft(kTiltEdit, -999.0, true, false);
    EXPECT_EQ(dlg.Tilt(), -180.0);
    dlg.EditLeft(kRotationEdit, -90.0, true, false);
    EXPECT_EQ(dlg.Rotation(), 270.0);
    dlg.EditLeft(kTiltDirectionEdit, 725.0, true, false);
    EXPECT_NEAR(dlg.TiltDirection(), 5.0, 1e-12);
    // Absolute mode needs a base point and shows base + move.
    dlg.SetAbsoluteMode(true);
    EXPECT_FALSE(dlg.AbsoluteMode());
    dlg.SetBasePoint(2);
    dlg.SetAbsoluteMode(true);
    dlg.EditLeft(kMoveXEdit, g_points[2].x + 1.5, true, false);
    EXPECT_NEAR(dlg.Move(0), 1.5, 1e-12);
    EXPECT_NEAR(dlg.ShownValue(kMoveXEdit), g_points[2].x + 1.5, 1e-12);
    EXPECT_EQ(dlg.BaseLabel(), "2");
}

TEST(MoveRotate, SaveWritesTheRndAndReportsFailure) {
    MakePoints(3, 11);
    CMoveRotateDlg dlg;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "nostrel_move_save";
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "moved.RND";
    ASSERT_TRUE(dlg.SaveRnd(file.string()));
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    EXPECT_EQ(s.substr(0, 22), "********************\r\n");
    EXPECT_NE(s.find("M2        "), std::string::npos);
    ClearRecordedMessages();
    EXPECT_FALSE(dlg.SaveRnd((dir / "no_such_folder" / "x.RND").string()));
    ASSERT_FALSE(RecordedMessages().empty()) << "a file that cannot be created is reported";
    // A point beyond the file's columns is refused with the file already there untouched.
    WritePoints()[2].x = 1e10;
    ClearRecordedMessages();
    EXPECT_FALSE(dlg.SaveRnd(file.string()));
    EXPECT_FALSE(RecordedMessages().empty());
    std::ifstream again(file, std::ios::binary);
    std::stringstream kept;
    kept << again.rdbuf();
    EXPECT_EQ(kept.str(), s);
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// A 10 m square structure (its four points returned, south-west first) of two hole
// triangles, merged into a locked 5 m grid of terrain; shown as the TIN with the points hidden.
std::array<int32_t, 4> StructureOnLockedGround() {
    InitDataModel();
    auto add = [](double x, double y, bool locked) {
        EnsurePointCapacity(g_pointCount + 1);
        RandomPoint& p = WritePoints()[++g_pointCount];
        p = RandomPoint{};
        p.x = x;
        p.y = y;
        p.z = 10;
        std::snprintf(p.name, sizeof p.name, "T%d", g_pointCount % 10000);
        if (locked) p.flags = kPointChangeLock;
        SetPointEndMarker();
        g_pointsPresent = -1;
        return g_pointCount;
    };
    for (int r = 0; r <= 20; ++r)
        for (int c = 0; c <= 20; ++c) add(5.0 * r + 2.5, 5.0 * c + 2.5, true);
    const int32_t s1 = add(20, 20, false), s2 = add(20, 30, false), s3 = add(30, 30, false),
                  s4 = add(30, 20, false);
    auto edge = [](int32_t a, int32_t b, int32_t back, int32_t search) {
        EnsureTinEdgeCapacity(g_tinEdgeCount + 1);
        WriteTinEdges()[++g_tinEdgeCount] = TinEdge{a, b, back, search, 0};
        SetTinEndRecord();
    };
    edge(-s1, -s2, kNoApex, -s3);
    edge(-s3, -s4, kNoApex, -s1);
    edge(-s1, -s3, -s4, -s2);
    g_tinPresent = -1;
    g_extentCenterX = g_extentCenterY = 50.0;
    g_extentSize = 120.0;
    g_viewCenterX = g_viewCenterY = 50.0;
    g_viewScale = 4.0;
    g_showPoints = 0;
    g_showTin = -1;
    return {s1, s2, s3, s4};
}

// The structure moved 40 m north from its corner `base`, previewed as a TIN kind into the
// locked back buffer.
void PreviewStructureMovedNorth(CMoveRotateDlg& dlg, int32_t base) {
    dlg.SetBasePoint(base);
    dlg.EditLeft(kMoveXEdit, 40.0, true, false);
    dlg.DrawPreview();
}

// A structure merged into locked terrain, previewed as its hole triangles with the points
// hidden: after the commit the terrain points under its new place are invalid, the
// structure's own points valid, and the save writes the structure only.
TEST(MoveRotate, TinKindCommitInvalidatesTheTerrainUnderTheStructure) {
    const auto [s1, s2, s3, s4] = StructureOnLockedGround();
    AllocateBackBuffer(640, 480);
    ASSERT_NE(LockBackBuffer(), 0);

    CMoveRotateDlg dlg;
    PreviewStructureMovedNorth(dlg, s1);
    EXPECT_EQ(dlg.PreviewKind(), 1);
    dlg.OnCommit();
    UnlockBackBuffer();
    EXPECT_EQ(dlg.PreviewKind(), 2);
    EXPECT_EQ(g_points[s1].x, 60.0);
    for (int32_t i = 1; i < s1; ++i) {
        const RandomPoint& p = g_points[i];
        const bool under = p.x > 60.5 && p.x < 69.5 && p.y > 20.5 && p.y < 29.5;
        const bool clear = p.x < 59.5 || p.x > 70.5 || p.y < 19.5 || p.y > 30.5;
        if (under) {
            EXPECT_EQ(p.invalid, 1) << p.x << " " << p.y;
        }
        if (clear) {
            EXPECT_EQ(p.invalid, 0) << p.x << " " << p.y;
        }
    }
    for (int32_t s : {s1, s2, s3, s4}) EXPECT_EQ(g_points[s].invalid, 0);

    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "nostrel_structure_moved.RND";
    ASSERT_TRUE(dlg.SaveRnd(file.string()));
    EXPECT_EQ(std::filesystem::file_size(file), 5u * 22 + 4u * 63) << "the structure only";
    std::filesystem::remove(file);
    g_showPoints = -1;
}

// The ground's own TIN records in the locked terrain: a ridge and valley flip or a watershed
// mark has negative ends over ground, only the hole form (ends and search apex negative)
// covers a hole. A locked point inside such a ground triangle, far from the structure, keeps
// its validity through a TIN-kind commit; inside a hole triangle of the ground it is made
// invalid like the ground under the structure.
TEST(MoveRotate, TinKindCommitLeavesTheGroundUnderLineMarksValid) {
    struct Case {
        int32_t aSign, bSign, searchSign;
        bool hole;
    };
    const Case cases[] = {{-1, -1, 1, false}, {-1, 1, 1, false}, {-1, 1, -1, false},
                          {-1, -1, -1, true}, {1, 1, 1, false}};
    for (const Case& c : cases) {
        const auto s = StructureOnLockedGround();
        auto grid = [](int r, int col) { return r * 21 + col + 1; };
        const int32_t p = grid(15, 15), q = grid(15, 16), r = grid(16, 16);
        EnsureTinEdgeCapacity(g_tinEdgeCount + 1);
        WriteTinEdges()[++g_tinEdgeCount] = TinEdge{c.aSign * p, c.bSign * r, kNoApex, c.searchSign * q, 0};
        SetTinEndRecord();
        // A locked point inside the triangle p q r, at its centroid (a point left out of the TIN).
        EnsurePointCapacity(g_pointCount + 1);
        const int32_t inside = ++g_pointCount;
        RandomPoint& in = WritePoints()[inside];
        in = RandomPoint{};
        in.x = (g_points[p].x + g_points[q].x + g_points[r].x) / 3;
        in.y = (g_points[p].y + g_points[q].y + g_points[r].y) / 3;
        in.z = 10;
        std::snprintf(in.name, sizeof in.name, "IN");
        in.flags = kPointChangeLock;
        SetPointEndMarker();

        AllocateBackBuffer(640, 480);
        ASSERT_NE(LockBackBuffer(), 0);
        CMoveRotateDlg dlg;
        PreviewStructureMovedNorth(dlg, s[0]);
        ASSERT_EQ(dlg.PreviewKind(), 1);
        dlg.OnCommit();
        UnlockBackBuffer();
        const std::string what = std::to_string(c.aSign) + " " + std::to_string(c.bSign) + " " +
                                 std::to_string(c.searchSign);
        EXPECT_EQ(g_points[inside].invalid, c.hole ? 1 : 0) << what;
        for (int32_t v : {p, q, r}) {
            if (!c.hole) {
                EXPECT_EQ(g_points[v].invalid, 0) << what << " vertex " << v;
            }
        }
        // The structure still marks the ground under its new place.
        EXPECT_EQ(g_points[grid(12, 5)].invalid, 1) << what << " (62.5, 27.5) under the structure";
    }
    g_showPoints = -1;
}

// The preview of a TIN-kind move draws the structure's hole lines only: a flip or watershed
// mark on the ground, with its negative ends, is ground and adds no preview pixel.
TEST(MoveRotate, PreviewDrawsNoGroundLineMark) {
    auto previewPixels = [](bool withMark) {
        StructureOnLockedGround();
        if (withMark) {
            auto grid = [](int r, int col) { return r * 21 + col + 1; };
            EnsureTinEdgeCapacity(g_tinEdgeCount + 1);
            WriteTinEdges()[++g_tinEdgeCount] = TinEdge{-grid(10, 12), -grid(12, 14), kNoApex, grid(10, 14), 0};
            SetTinEndRecord();
        }
        g_viewportCenterX = 320;
        g_viewportCenterY = 240;
        g_bufferMaxX = 639;
        g_bufferMaxY = 479;
        AllocateBackBuffer(640, 480);
        EXPECT_NE(LockBackBuffer(), 0);
        for (int32_t r = 0; r < BackBufferHeight(); ++r)
            std::fill(g_rowTable[r], g_rowTable[r] + BackBufferWidth(), 0u);
        CMoveRotateDlg dlg;
        dlg.SetBasePoint(g_pointCount - 3);
        dlg.EditLeft(kMoveXEdit, 10.0, true, false);
        dlg.DrawPreview();
        int32_t count = 0;
        for (int32_t r = 0; r < BackBufferHeight(); ++r)
            for (int32_t c = 0; c < BackBufferWidth(); ++c) count += g_rowTable[r][c] == 0xFF4080u;
        UnlockBackBuffer();
        return count;
    };
    const int32_t structureOnly = previewPixels(false);
    EXPECT_GT(structureOnly, 0);
    EXPECT_EQ(previewPixels(true), structureOnly);
    g_showPoints = -1;
}

std::vector<RandomPoint> Records() { return {g_points + 1, g_points + 1 + g_pointCount}; }

void ExpectRecords(const std::vector<RandomPoint>& want, const char* what) {
    ASSERT_EQ(g_pointCount, static_cast<int32_t>(want.size())) << what;
    for (int32_t i = 1; i <= g_pointCount; ++i)
        ASSERT_EQ(std::memcmp(&g_points[i], &want[i - 1], sizeof(RandomPoint)), 0)
            << what << " point " << i << " invalid " << g_points[i].invalid;
}

// The ground a TIN-kind commit marked invalid under the structure's new place is valid again
// once the commit is taken back: 戻す and 全取消 give back every record byte for byte, and
// committing the returned values again gives the committed records again. The moves end
// with the structure's corners on, and a hair beside, the grid points.
TEST(MoveRotate, TakingBackATinKindCommitGivesTheGroundBack) {
    for (const double hair : {0.0, 1e-9, -1e-6}) {
        const auto s = StructureOnLockedGround();
        AllocateBackBuffer(640, 480);
        ASSERT_NE(LockBackBuffer(), 0);
        CMoveRotateDlg dlg;
        dlg.SetBasePoint(s[0]);
        dlg.EditLeft(kMoveXEdit, 42.5 + hair, true, false);
        dlg.EditLeft(kMoveYEdit, 2.5, true, false);
        dlg.DrawPreview();
        const std::vector<RandomPoint> original = Records();
        dlg.OnCommit();
        const std::vector<RandomPoint> committed = Records();
        int32_t marked = 0;
        for (const RandomPoint& p : committed) marked += p.invalid;
        ASSERT_GT(marked, 0) << "the commit marks ground under the structure";
        dlg.OnUndo();
        ExpectRecords(original, "undo");
        dlg.DrawPreview();
        dlg.OnCommit();
        ExpectRecords(committed, "committed again");
        // A second TIN-kind commit on top, then everything taken back.
        dlg.EditLeft(kRotationEdit, 270.0, true, false);
        dlg.DrawPreview();
        dlg.OnCommit();
        dlg.OnCancelAll();
        UnlockBackBuffer();
        ExpectRecords(original, "cancel all");
    }
    g_showPoints = -1;
}

// Twins on one place, one valid and one invalid (as the duplicate check leaves them): a
// TIN-kind commit marks the valid ground twin under the structure and makes a moved twin
// valid; 戻す and 全取消 give each twin its own validity back, in either order of the two,
// with names alike or not.
TEST(MoveRotate, TakingBackATinKindCommitKeepsEachTwinsValidity) {
    struct Case {
        bool moved;         // a twin of a structure corner, else of ground under the structure
        bool invalidFirst;  // the invalid twin has the lower number
        bool sameName;
        bool cancelAll;
    };
    std::vector<Case> cases;
    for (int bits = 0; bits < 16; ++bits)
        cases.push_back({(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0});
    for (const Case& c : cases) {
        const std::string what = std::string(c.moved ? "moved" : "ground") +
                                 (c.invalidFirst ? " invalid first" : " valid first") +
                                 (c.sameName ? " same name" : "") +
                                 (c.cancelAll ? " cancel all" : " undo");
        const auto s = StructureOnLockedGround();
        // Ground (62.5, 22.5) lies under the structure moved 40 m north.
        int32_t twin = s[0];
        for (int32_t i = 1; !c.moved && i < s[0]; ++i)
            if (g_points[i].x == 62.5 && g_points[i].y == 22.5) twin = i;
        ASSERT_TRUE(c.moved || twin != s[0]);
        EnsurePointCapacity(g_pointCount + 1);
        const int32_t copy = ++g_pointCount;
        WritePoints()[copy] = g_points[twin];
        if (!c.sameName)
            std::snprintf(WritePoints()[copy].name, sizeof g_points[copy].name, "TWIN");
        SetPointEndMarker();
        WritePoints()[c.invalidFirst ? twin : copy].invalid = 1;
        AllocateBackBuffer(640, 480);
        ASSERT_NE(LockBackBuffer(), 0);
        {
            CMoveRotateDlg dlg;
            PreviewStructureMovedNorth(dlg, s[0]);
            const std::vector<RandomPoint> original = Records();
            dlg.OnCommit();
            const int16_t marked = c.moved ? 0 : 1;
            EXPECT_EQ(g_points[twin].invalid, marked) << what;
            EXPECT_EQ(g_points[copy].invalid, marked) << what;
            if (c.cancelAll)
                dlg.OnCancelAll();
            else
                dlg.OnUndo();
            ExpectRecords(original, what.c_str());
        }
        UnlockBackBuffer();
    }
    g_showPoints = -1;
}

}  // namespace

namespace {

// The direction handle follows the cursor's compass bearing from the base point; a
// Shift-drag in the plan turns by the angle swept about the base, clockwise positive.
TEST(MoveRotate, HandleAndShiftDragInThePlan) {
    MakePoints(3, 21);
    g_birdsEyeOn = 0;
    g_viewportCenterX = 300;
    g_viewportCenterY = 200;
    g_bufferMaxX = 600;
    g_bufferMaxY = 400;
    g_viewScale = 2.0;
    g_viewCenterX = g_points[1].x;
    g_viewCenterY = g_points[1].y;
    CMoveRotateDlg dlg;
    dlg.SetBasePoint(1);
    const AreaOverlay overlay = dlg.HandleOverlay();
    ASSERT_FALSE(overlay.handles.empty());
    const LassoPointXY h = overlay.handles[0];
    dlg.OnViewMouse(kViewLButtonDown, kMouseFlagLeft, h.x, h.y);
    dlg.OnViewMouse(kViewMouseMove, kMouseFlagLeft, 300 + 80, 200);  // due east of the base
    EXPECT_NEAR(dlg.TiltDirection(), 90.0, 1.0);
    dlg.OnViewMouse(kViewMouseMove, kMouseFlagLeft, 300, 200 + 80);  // due south
    EXPECT_NEAR(dlg.TiltDirection(), 180.0, 1.0);
    dlg.OnViewMouse(kViewLButtonUp, 0, 300, 280);
    EXPECT_EQ(dlg.Rotation(), 0.0) << "a handle drag turns nothing";

    // From north of the base round to west: a turn of -90 (270).
    dlg.OnViewMouse(kViewLButtonDown, kMouseFlagLeft | kMouseFlagShift, 300, 100);
    dlg.OnViewMouse(kViewMouseMove, kMouseFlagLeft | kMouseFlagShift, 230, 130);
    dlg.OnViewMouse(kViewMouseMove, kMouseFlagLeft | kMouseFlagShift, 200, 200);
    dlg.OnViewMouse(kViewLButtonUp, kMouseFlagShift, 200, 200);
    EXPECT_NEAR(dlg.Rotation(), -90.0, 1e-9);
    EXPECT_NEAR(dlg.ShownValue(kRotationEdit), 270.0, 1e-9);
}

}  // namespace

namespace {

// The preview is drawn into the back buffer: when it changes or ends the layers are drawn
// again, so no earlier preview stays on the screen.
TEST(MoveRotate, ChangedPreviewRepaintsTheLayers) {
    MakePoints(20, 31);
    g_viewCenterX = 1000;
    g_viewCenterY = 2000;
    g_viewScale = 2.0;
    g_showPoints = -1;
    AllocateBackBuffer(320, 240);
    ASSERT_NE(LockBackBuffer(), 0);
    CMoveRotateDlg dlg;
    dlg.SetBasePoint(1);
    dlg.EditLeft(kMoveXEdit, 3.0, true, false);
    dlg.DrawPreview();
    g_redrawMask = 0;
    dlg.EditLeft(kMoveXEdit, 5.0, true, false);
    EXPECT_EQ(g_redrawMask, -1) << "a changed preview";
    dlg.DrawPreview();
    g_redrawMask = 0;
    dlg.EditLeft(kMoveXEdit, 0.0, true, false);
    EXPECT_EQ(g_redrawMask, -1) << "an ended preview";
    dlg.DrawPreview();
    g_redrawMask = 0;
    dlg.EditLeft(kMoveYEdit, 0.0, true, false);
    EXPECT_EQ(g_redrawMask, 0) << "no preview before or after";
    UnlockBackBuffer();
}

// Turns of exactly 0, 90, 180, 270, 360 and -90 degrees about a base near 1e6, typed in the
// edit: the points land where the quarter turns put them (within four units in the last
// place of 1e6, the cosine of 90 degrees not being 0 in doubles), 360 and 0 leave them
// untouched, two half turns bring them back within the same bound, and 戻す restores
// them exactly.
TEST(MoveRotate, QuarterTurnsNearAMillionAndTheirUndo) {
    const double bound = 4 * (std::nextafter(1e6, 2e6) - 1e6);
    struct Case {
        double typed;
        int quarters;  // the turn that takes effect, clockwise on the map
        int commits;
    };
    const Case cases[] = {{0, 0, 1},   {90, 1, 1},  {180, 2, 1}, {270, 3, 1},
                          {360, 0, 1}, {-90, 3, 1}, {180, 0, 2}, {-360, 0, 1}};
    for (const Case& c : cases) {
        MakePoints(40, 17);
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            WritePoints()[i].x += 1e6 - 1000;
            WritePoints()[i].y += 1e6 - 2000;
        }
        const std::vector<Vec> original = Snapshot();
        CMoveRotateDlg dlg;
        dlg.SetBasePoint(7);
        const Vec b = original[7];
        for (int k = 0; k < c.commits; ++k) {
            dlg.EditLeft(kRotationEdit, c.typed, true, false);
            dlg.OnCommit();
        }
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            // North to east: (east, north) offsets (e, n) go to (n, -e) per quarter.
            double e = original[i][0] - b[0], n = original[i][2] - b[2];
            for (int q = 0; q < c.quarters; ++q) {
                const double t = e;
                e = n;
                n = -t;
            }
            const Vec want{b[0] + e, original[i][1], b[2] + n};
            for (int k = 0; k < 3; ++k) {
                if (c.quarters == 0 && c.commits == 1)
                    ASSERT_EQ(Eun(i)[k], original[i][k]) << c.typed << " point " << i;
                else
                    ASSERT_NEAR(Eun(i)[k], want[k], bound)
                        << c.typed << " point " << i << " axis " << k;
            }
        }
        dlg.OnUndo();
        if (c.commits == 1) ExpectNear(original, 0.0, "undo");
        dlg.OnCancelAll();
        ExpectNear(original, 0.0, "cancel all");
    }
}

}  // namespace

namespace {

// Points deleted between a commit and its taking back renumber the others: 戻す and 全取消
// still give every remaining point its own coordinates back, exactly, found by name. The
// body lies near 1e6 with twins a micrometre apart and exactly on each other; the deleted
// point is the first, one of each twin pair, the last, or none.
TEST(MoveRotate, TakingBackAfterPointsWereDeletedFollowsTheRenumbering) {
    constexpr int32_t n = 40;
    const std::vector<std::vector<int32_t>> deletions = {{1}, {11}, {12}, {13}, {n}, {}, {1, 12, n}};
    for (const bool cancelAll : {false, true}) {
        for (const std::vector<int32_t>& gone : deletions) {
            MakePoints(n, 23);
            for (int32_t i = 1; i <= n; ++i) {
                WritePoints()[i].x += 1e6 - 1000;
                WritePoints()[i].y += 1e6 - 2000;
            }
            WritePoints()[11].x = std::nextafter(g_points[10].x + 1e-6, 0.0);
            WritePoints()[11].y = g_points[10].y;
            WritePoints()[13].x = g_points[12].x;
            WritePoints()[13].y = g_points[12].y;
            WritePoints()[13].z = g_points[12].z;
            std::map<std::string, Vec> original;
            for (int32_t i = 1; i <= n; ++i) original[g_points[i].name] = Eun(i);
            CMoveRotateDlg dlg;
            dlg.SetBasePoint(7);
            dlg.SetPending(3.25, -1.5, 0.5, 90.0, 0, 0);
            dlg.OnCommit();
            for (int32_t i : gone) WritePoints()[i].invalid = 1;
            DeleteInvalidPoints();
            ASSERT_EQ(g_pointCount, n - static_cast<int32_t>(gone.size()));
            if (cancelAll) {
                dlg.SetPending(0, 0, 0, 180.0 + 1e-9, 0, 0);
                dlg.OnCommit();
                dlg.OnCancelAll();
            } else {
                dlg.OnUndo();
            }
            for (int32_t i = 1; i <= g_pointCount; ++i) {
                const Vec& want = original.at(g_points[i].name);
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(Eun(i)[k], want[k]) << (cancelAll ? "cancel all" : "undo") << " point "
                                                  << g_points[i].name << " after " << gone.size()
                                                  << " deleted, first " << (gone.empty() ? 0 : gone[0]);
            }
        }
    }
}

}  // namespace

namespace {

// Points an ulp apart near 1e6 moved past 2^20 m, where the ulp doubles, land in pairs on
// one place. With a point deleted or added between the commit and its taking back, each
// still goes back to its own place, bit for bit, in the order of their numbers; a point
// added on such a place after the commit takes the first of that place's.
TEST(MoveRotate, PointsMovedOntoOnePlaceComeBackToTheirOwnAfterOtherEdits) {
    enum Edit { kDeleteFirst, kAddApart, kAddOnAPlace };
    for (const bool cancelAll : {false, true}) {
        for (const Edit edit : {kDeleteFirst, kAddApart, kAddOnAPlace}) {
            SCOPED_TRACE(testing::Message() << (cancelAll ? "cancel all" : "undo") << ", edit " << edit);
            InitDataModel();
            constexpr int32_t n = 8;
            for (int32_t i = 1; i <= n; ++i) {
                EnsurePointCapacity(i);
                RandomPoint p{};
                p.x = 1e6;
                for (int32_t k = 1; k < i; ++k) p.x = std::nextafter(p.x, 2e6);
                p.y = 1e6 + 0.25;
                p.z = 5;
                std::snprintf(p.name, sizeof p.name, "T%d", i);
                WritePoints()[i] = p;
            }
            WritePoints()[1].x = 1e6 - 30;  // one apart, to be deleted
            g_pointCount = n;
            SetPointEndMarker();
            g_pointsPresent = -1;
            std::map<std::string, Vec> original;
            for (int32_t i = 1; i <= n; ++i) original[g_points[i].name] = Eun(i);
            CMoveRotateDlg dlg;
            dlg.SetFreeBase(1e6, 1e6);
            dlg.SetPending(50000, 0, 0, 0, 0, 0);
            dlg.OnCommit();
            std::map<double, std::vector<std::string>> landed;
            for (int32_t i = 2; i <= n; ++i) landed[g_points[i].x].push_back(g_points[i].name);
            ASSERT_LT(landed.size(), static_cast<size_t>(n - 1)) << "no two points on one place";
            const double shared = std::find_if(landed.begin(), landed.end(), [](const auto& l) {
                                      return l.second.size() > 1;
                                  })->first;
            if (edit == kDeleteFirst) {
                DeletePointRecord(1);
            } else {
                EnsurePointCapacity(g_pointCount + 1);
                RandomPoint added = g_points[g_pointCount];
                added.x = edit == kAddOnAPlace ? shared : 1e6 + 60000;
                std::snprintf(added.name, sizeof added.name, "ADDED");
                WritePoints()[++g_pointCount] = added;
                SetPointEndMarker();
            }
            if (cancelAll) {
                dlg.SetPending(0, 0.5, 0, 0, 0, 0);
                dlg.OnCommit();
                dlg.OnCancelAll();
            } else {
                dlg.OnUndo();
            }
            for (int32_t i = 1; i <= g_pointCount; ++i) {
                const std::string name = g_points[i].name;
                if (name != "ADDED") {
                    ASSERT_EQ(Eun(i), original.at(name)) << "point " << name;
                } else if (edit == kAddOnAPlace) {
                    EXPECT_EQ(Eun(i), original.at(landed.at(shared).front())) << "the added point";
                }
            }
        }
    }
}

}  // namespace

namespace {

// A tilt too small to count as a change, committed, is where the body stands: a move
// committed after it shifts every point by the move alone, whether the tilt lies on, a hair
// below or a hair above the smallest change counted, or far above it.
TEST(MoveRotate, AMoveAfterATiltTooSmallToCountTiltsNothingAgain) {
    for (const double tilt : {1e-9, 9.999e-6, 1e-5, 1.000001e-5, 5.0}) {
        MakePoints(30, 41);
        CMoveRotateDlg dlg;
        dlg.SetBasePoint(3);
        dlg.SetPending(0, 0, 0, 0, tilt, 30.0);
        dlg.OnCommit();
        const std::vector<Vec> tilted = Snapshot();
        dlg.SetPending(1.25, -2.5, 0.75, 0, dlg.Tilt(), dlg.TiltDirection());
        EXPECT_EQ(dlg.Tilt(), tilt);
        dlg.OnCommit();
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            const Vec want{tilted[i][0] - 2.5, tilted[i][1] + 0.75, tilted[i][2] + 1.25};
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(Eun(i)[k], want[k], 1e-9) << "tilt " << tilt << " point " << i << " axis " << k;
        }
        dlg.OnCancelAll();
    }
}

}  // namespace

namespace {

// Random orders of commits, 戻す, committing the returned values again and 全取消, drawn
// from values on and a hair beside 0, 90, 180 and 360 degrees, hair and large moves, about
// point and free bases near 1e6 over twins a micrometre apart and exactly on each other:
// 戻す right after a commit gives back the coordinates before it exactly and otherwise
// changes nothing; the returned values committed again give the undone coordinates again
// exactly; an empty commit changes nothing; 全取消 gives back the first coordinates exactly.
// Points deleted in between (the last, a twin, the base) leave the others' coordinates to
// them, and a base taken from a point stays with that point.
using Named = std::map<std::string, Vec>;
Named NamedSnapshot() {
    Named named;
    for (int32_t i = 1; i <= g_pointCount; ++i) named[g_points[i].name] = Eun(i);
    return named;
}
void ExpectNamed(const Named& want, const std::string& what) {
    ASSERT_EQ(static_cast<size_t>(g_pointCount), want.size()) << what;
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        const auto it = want.find(g_points[i].name);
        ASSERT_NE(it, want.end()) << what;
        for (int k = 0; k < 3; ++k) ASSERT_EQ(Eun(i)[k], it->second[k]) << what << " point " << g_points[i].name;
    }
}

TEST(MoveRotate, RandomOrdersOfCommitsUndoRedoAndCancelAll) {
    const double turns[] = {0.0, 90.0, 180.0, 270.0, 360.0, -90.0, 1e-12, 90.0 + 1e-9,
                            180.0 - 1e-13, 360.0 - 1e-12, -1e-15};
    const double tilts[] = {0.0, 180.0, -180.0, 1e-15, 90.0 - 1e-9, 9.999e-6};
    const double directions[] = {0.0, 90.0, 360.0 - 1e-12, 180.0 + 1e-13};
    const double shifts[] = {0.0, 1e-9, -1e-3, 20.0};
    std::mt19937_64 rng(83);
    std::uniform_real_distribution<double> angle(-170.0, 170.0), shift(-20.0, 20.0);
    auto pickOf = [&](const auto& table, auto random) {
        const size_t k = rng() % (std::size(table) + 1);
        return k < std::size(table) ? table[k] : random();
    };
    for (int32_t run = 0; run < 12; ++run) {
        constexpr int32_t n = 24;
        MakePoints(n, 500 + run);
        for (int32_t i = 1; i <= n; ++i) {
            WritePoints()[i].x += 1e6 - 1000;
            WritePoints()[i].y += 1e6 - 2000;
        }
        WritePoints()[6].x = g_points[5].x + 1e-6;
        WritePoints()[6].y = g_points[5].y;
        WritePoints()[8] = g_points[7];
        std::snprintf(WritePoints()[8].name, sizeof g_points[8].name, "TWIN");
        WritePoints()[2].flags |= kPointChangeLock;
        std::vector<Named> committed{NamedSnapshot()};
        Named undone;
        bool lastCommit = false, mayRedo = false;
        CMoveRotateDlg dlg;
        if (run % 3 == 0)
            dlg.SetFreeBase(1e6 + shift(rng), 1e6 + shift(rng), 50.0);
        else
            dlg.SetBasePoint(run % 3 == 1 ? n : 1 + static_cast<int32_t>(rng() % n));
        for (int32_t step = 0; step < 24; ++step) {
            const int32_t what = static_cast<int32_t>(rng() % 11);
            std::ostringstream where;
            where << "run " << run << " step " << step << " action " << what;
            if (what < 5) {
                const double r = pickOf(turns, [&] { return angle(rng); });
                const double t = rng() % 2 ? dlg.Tilt() : pickOf(tilts, [&] { return angle(rng) / 3; });
                const double c = pickOf(directions, [&] { return std::fabs(angle(rng)); });
                const double m[3] = {pickOf(shifts, [&] { return shift(rng); }),
                                     pickOf(shifts, [&] { return shift(rng); }),
                                     pickOf(shifts, [&] { return shift(rng); })};
                dlg.SetPending(m[0], m[1], m[2], r, t, c);
                const bool empty = r == 0.0 && dlg.Tilt() == 0.0 && m[0] == 0.0 && m[1] == 0.0 && m[2] == 0.0;
                dlg.OnCommit();
                if (empty) {
                    ExpectNamed(committed.back(), where.str());
                } else {
                    committed.push_back(NamedSnapshot());
                    lastCommit = true;
                }
                mayRedo = false;
            } else if (what < 7) {
                dlg.OnUndo();
                if (lastCommit) {
                    undone = committed.back();
                    committed.pop_back();
                    mayRedo = true;
                }
                lastCommit = false;
                ExpectNamed(committed.back(), where.str());
            } else if (what < 9) {
                if (!mayRedo) continue;
                dlg.OnCommit();
                ExpectNamed(undone, where.str());
                committed.push_back(undone);
                lastCommit = true;
                mayRedo = false;
            } else if (what == 9) {
                const int32_t k = rng() % 2 ? g_pointCount : 6 + static_cast<int32_t>(rng() % 3);
                const std::string name = g_points[k].name;
                if (name == "M2" || g_pointCount < 12) continue;
                WritePoints()[k].invalid = 1;
                DeleteInvalidPoints();
                for (Named& named : committed) named.erase(name);
                undone.erase(name);
                ExpectNamed(committed.back(), where.str());
            } else {
                dlg.OnCancelAll();
                committed.resize(1);
                lastCommit = mayRedo = false;
                ExpectNamed(committed[0], where.str());
                EXPECT_EQ(dlg.ChangedState(), 0);
            }
            if (HasFatalFailure()) return;
        }
        dlg.OnCancelAll();
        ExpectNamed(committed[0], "cancel all at the end");
        for (int k = 0; k < 3; ++k) EXPECT_EQ(Eun(2)[k], committed[0].at("M2")[k]) << "locked";
    }
}

}  // namespace

namespace {

// Turns and tilt directions typed on and a hair beside 0 and 360 are shown and kept within
// [0, 360) at the same angle, and a direction a hair beside the committed one leaves
// nothing pending.
TEST(MoveRotate, AnglesBesideAWholeTurnStayBelowIt) {
    const double typed[] = {-1e-15, -1e-13, -1e-9, 360.0, 720.0, -360.0, 1e-15,
                            360.0 - 1e-13, 360.0 + 1e-13, -90.0 - 1e-15};
    for (const double v : typed) {
        MakePoints(4, 61);
        CMoveRotateDlg dlg;
        dlg.SetBasePoint(1);
        dlg.SetPending(0, 0, 0, 0, 10.0, 0.0);
        dlg.OnCommit();
        dlg.EditLeft(kRotationEdit, v, true, false);
        dlg.EditLeft(kTiltDirectionEdit, v, true, false);
        for (const double kept : {dlg.Rotation(), dlg.TiltDirection()}) {
            EXPECT_GE(kept, 0.0) << v;
            EXPECT_LT(kept, 360.0) << v;
        }
        for (const int id : {kRotationEdit, kTiltDirectionEdit}) {
            const double shown = dlg.ShownValue(id);
            EXPECT_GE(shown, 0.0) << v;
            EXPECT_LT(shown, 360.0) << v;
            const double a = shown * kPi / 180.0, b = v * kPi / 180.0;
            EXPECT_NEAR(std::cos(a), std::cos(b), 1e-12) << v;
            EXPECT_NEAR(std::sin(a), std::sin(b), 1e-12) << v;
        }
        if (std::fabs(std::remainder(v, 360.0)) < 1e-8 && std::fabs(v) < 1.0) {
            dlg.EditLeft(kRotationEdit, 0.0, true, false);
            EXPECT_FALSE(dlg.PreviewPending()) << v << ": nothing but a hair differs";
        }
    }
}

}  // namespace

namespace {
// A commit that would take a point past the point file's columns (X, Y "%14.4f", Z
// "%10.3f") is refused naming it, and nothing moves; one that keeps every point in its
// columns is taken. Moves land on and a hair beside the columns' ends, from near and far.
// Witness: Python's "%.4f" / "%.3f" of each value the move gives, and its length.
TEST(MoveRotate, CommitThatWouldPushAPointPastTheFileColumnsIsRefused) {
    struct Case {
        int axis;  // 0 X, 1 Y, 2 Z
        double start, move;
    };
    const double ends[3][2] = {{999999999.9999, -99999999.9999}, {999999999.9999, -99999999.9999},
                               {999999.999, -99999.999}};
    const double halfStep[3] = {0.00005, 0.00005, 0.0005};
    const double hairs[] = {0, 1e-15, -1e-15, 1e-9, -1e-9, 1e-7, -1e-7, 1e-6, -1e-6, 1e-4, -1e-4, 1e-3, -1e-3};
    const double distances[] = {0.001, 0.5, 12.25, 1000, 1e6};
    std::mt19937_64 rng(0xC0105);
    std::vector<Case> cases;
    const int n = testsupport::RandomCaseCount(200);
    for (int c = 0; c < n; ++c) {
        const int axis = static_cast<int>(rng() % 3);
        const double end = ends[axis][rng() % 2];
        // On the end, on the rounding past it, and a hair beside either.
        const double target = end + (rng() % 2 ? std::copysign(halfStep[axis], end) : 0.0) + hairs[rng() % std::size(hairs)];
        // A Z move of a kilometre or more would take the other points, near 100 m, past too.
        const double d = distances[rng() % (axis == 2 ? 4 : std::size(distances))] * (rng() % 2 ? 1 : -1);
        cases.push_back({axis, target - d, d});
    }
    std::string args;
    for (const Case& c : cases) {
        char text[100];
        std::snprintf(text, sizeof text, " %d %.17g %d %.17g", c.axis, c.start, c.axis, c.start + c.move);
        args += text;
    }
    std::istringstream witness(testsupport::CommandOutput(
        "/usr/bin/python3 -c 'import sys\na = sys.argv[1:]\n"
        "for k in range(0, len(a), 2):\n"
        "  v = float(a[k + 1])\n"
        "  print(1 if len((\"%.3f\" if a[k] == \"2\" else \"%.4f\") % v) <= (10 if a[k] == \"2\" else 14) else 0)\n'" +
        args).value_or(""));
    const int edits[3] = {kMoveXEdit, kMoveYEdit, kMoveZEdit};
    for (const Case& c : cases) {
        // A point past the columns already is not held to them.
        int fitsBefore = -1, fitsAfter = -1;
        ASSERT_TRUE(witness >> fitsBefore >> fitsAfter) << "Python's output ended early";
        const int fits = fitsBefore == 1 && fitsAfter == 0 ? 0 : 1;
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << "axis " << c.axis << " from " << c.start
                                        << " by " << c.move);
        MakePoints(3, 7);
        double* const field[3] = {&WritePoints()[2].x, &WritePoints()[2].y, &WritePoints()[2].z};
        *field[c.axis] = c.start;
        // The others move the same way from where they are, well inside.
        const std::vector<Vec> before = Snapshot();
        ClearRecordedMessages();
        CMoveRotateDlg dlg;
        dlg.SetBasePoint(1);
        dlg.EditLeft(edits[c.axis], c.move, true, false);
        dlg.OnCommit();
        if (fits == 1) {
            EXPECT_TRUE(RecordedMessages().empty()) << RecordedMessages().front().text;
            EXPECT_EQ(*field[c.axis], c.start + c.move);
            EXPECT_EQ(dlg.ChangedState(), 1);
        } else {
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_EQ(RecordedMessages()[0].text.rfind("点 2 の座標値がファイルの桁数に収まらなくなるため", 0), 0u)
                << RecordedMessages()[0].text;
            ExpectNear(before, 0.0, "refused commit");
            EXPECT_EQ(dlg.ChangedState(), 0);
            EXPECT_EQ(dlg.Move(c.axis), c.move) << "the move stays to be changed";
            for (int32_t i = 1; i <= g_pointCount; ++i) EXPECT_EQ(g_points[i].flags & POINT_FLAG_MOVE_SELECTED, 0);
        }
    }
}

// A turn about a base far off takes a point past the columns; a point already past them
// does not hold up a move that keeps it so (the save tells of it), nor one that brings it back.
TEST(MoveRotate, TurnPastTheFileColumnsIsRefusedAndAPointAlreadyPastMoves) {
    MakePoints(3, 11);
    WritePoints()[3].x = 1000;
    WritePoints()[3].y = -99999000.0;  // a quarter turn back about point 1 takes it to X about -1e8
    {
        ClearRecordedMessages();
        CMoveRotateDlg dlg;
        dlg.SetBasePoint(1);
        const Mat turn = G(270, 0, 0);
        const Vec b = Eun(1), p = Eun(3);
        const Vec off{p[0] - b[0], p[1] - b[1], p[2] - b[2]};
        const Vec r = Apply(turn, off);
        ASSERT_LT(b[2] + r[2], -99999999.99995) << "the case has to take X past its columns";
        const std::vector<Vec> before = Snapshot();
        dlg.EditLeft(kRotationEdit, 270.0, true, false);
        dlg.OnCommit();
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages()[0].text.rfind("点 3 の", 0), 0u) << RecordedMessages()[0].text;
        ExpectNear(before, 0.0, "refused turn");
    }
    for (const double move : {1.0, -2e6}) {
        MakePoints(3, 11);
        WritePoints()[2].z = 2e6;
        // The others held, as the move would take them past.
        WritePoints()[1].flags |= kPointChangeLock;
        WritePoints()[3].flags |= kPointChangeLock;
        ClearRecordedMessages();
        CMoveRotateDlg dlg;
        dlg.SetBasePoint(1);
        dlg.EditLeft(kMoveZEdit, move, true, false);
        dlg.OnCommit();
        EXPECT_TRUE(RecordedMessages().empty()) << move;
        EXPECT_EQ(g_points[2].z, 2e6 + move);
    }
}
}  // namespace

namespace {

// Points a few ulps to a micrometre apart near 1e6, and exact twins, turned (quarter turns,
// a hair beside them, any angle, with a tilt) can land on one place: 戻す and 全取消 give each
// its own coordinates back, bit for bit, also when a point before them was deleted.
TEST(MoveRotate, PointsTurnedOntoOnePlaceComeBackToTheirOwn) {
    const int32_t count = testsupport::RandomCaseCount(60);
    std::mt19937_64 rng(5077);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const struct {
        int32_t ulps;
        double metres;
    } gaps[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1e-6}, {0, 1e-3}};
    for (int32_t run = 0; run < count; ++run) {
        InitDataModel();
        const double x0 = 1e6 + 0.375 + 0.125 * (run % 5), y0 = -1e6 + 0.25;
        const int32_t n = 3 + static_cast<int32_t>(rng() % 6);
        for (int32_t i = 1; i <= n; ++i) {
            EnsurePointCapacity(i);
            RandomPoint p{};
            p.x = x0;
            p.y = y0;
            p.z = 5;
            std::snprintf(p.name, sizeof p.name, "T%d", i);
            const auto& gap = gaps[rng() % 6];
            double* axis = rng() % 2 ? &p.x : &p.y;
            *axis += gap.metres * (i - 1);
            for (int32_t k = 0; k < gap.ulps * (i - 1); ++k) *axis = std::nextafter(*axis, 2e6);
            WritePoints()[i] = p;
        }
        g_pointCount = n;
        SetPointEndMarker();
        g_pointsPresent = -1;
        const std::vector<Vec> original = Snapshot();
        CMoveRotateDlg dlg;
        dlg.SetFreeBase(1e6 + 3.7, -1e6 - 11.3);
        const double quarter = 90.0 * static_cast<double>(rng() % 4);
        const double r = u(rng);
        const double turn = r < 0.3 ? quarter : r < 0.6 ? quarter + (u(rng) < 0.5 ? -1 : 1) * 1e-9 : 360 * u(rng);
        const double tilt = u(rng) < 0.3 ? 10 * u(rng) : 0.0;
        dlg.SetPending(0, 0, 0, turn, tilt, 360 * u(rng));
        dlg.OnCommit();
        const std::vector<Vec> afterFirst = Snapshot();
        dlg.SetPending(0.5, -0.25, 0, 360 * u(rng), dlg.Tilt(), dlg.TiltDirection());
        dlg.OnCommit();
        SCOPED_TRACE(testing::Message() << "run " << run << ", " << n << " points, turn " << turn << ", tilt " << tilt);
        dlg.OnUndo();
        for (int32_t i = 1; i <= n; ++i) ASSERT_EQ(Eun(i), afterFirst[i]) << "undo, point " << i;
        const bool drop = u(rng) < 0.5;
        if (drop) DeletePointRecord(1);
        dlg.OnCancelAll();
        for (int32_t i = 1; i <= g_pointCount; ++i)
            ASSERT_EQ(Eun(i), original[i + (drop ? 1 : 0)]) << "cancel all, point " << i;
    }
}

}  // namespace

namespace {

// Taking every commit back gives the document back the change word it had before the
// first; anything else done since (a redo, a point edited meanwhile, a save, a document
// already changed) keeps it changed.
TEST(MoveRotate, TakingEveryCommitBackLeavesTheDocumentAsItWas) {
    enum Ending {
        kUndoOne, kCancelAll, kUndoThenRedo, kEditMeanwhile, kUndoOfTwo, kSavedMeanwhile,
        // A point's X moved by one unit in the last place, its validity, a byte after its
        // name's end; a name changed and given back.
        kNudgedMeanwhile, kInvalidMeanwhile, kNameTailMeanwhile, kEditedAndBack
    };
    struct Case {
        Ending ending;
        int32_t changedBefore;
        double shift;  // metres, a hair to metres
        double turn;
        bool changedAfter;
    };
    const Case cases[] = {
        {kUndoOne, 0, 2.5, 0.0, false},       {kUndoOne, 0, 1e-9, 0.0, false},
        {kUndoOne, 0, 0.0, 90.0, false},      {kCancelAll, 0, 1e-3, 37.25, false},
        {kCancelAll, -1, 2.5, 0.0, true},     {kUndoOne, 1, 0.0, 1e-12, true},
        {kUndoThenRedo, 0, 2.5, 10.0, true},  {kEditMeanwhile, 0, 1e-6, 0.0, true},
        {kUndoOfTwo, 0, 1e-15, 180.0, true},  {kCancelAll, 0, 1e-15, 1e-15, false},
        // Saved after the commit: the file holds the moved points, the memory no longer.
        {kSavedMeanwhile, 0, 2.5, 0.0, true}, {kSavedMeanwhile, -1, 1e-9, 90.0, true},
        {kNudgedMeanwhile, 0, 2.5, 0.0, true},   {kNudgedMeanwhile, 0, 0.0, 90.0, true},
        {kInvalidMeanwhile, 0, 1e-9, 0.0, true}, {kNameTailMeanwhile, 0, 2.5, 37.25, true},
        {kEditedAndBack, 0, 2.5, 0.0, false},    {kEditedAndBack, -1, 0.0, 90.0, true},
    };
    for (const Case& c : cases) {
        MakePoints(16, 77);
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            WritePoints()[i].x += 1e6 - 1000;
            WritePoints()[i].y += 1e6 - 2000;
        }
        WritePoints()[4].x = g_points[3].x + 1e-6;
        WritePoints()[4].y = g_points[3].y;
        g_dataChanged = c.changedBefore;
        CPelmo_3DDoc doc;
        if (c.changedBefore == 0) doc.SetModifiedFlag(false);
        std::ostringstream what;
        what << "ending " << c.ending << " before " << c.changedBefore << " shift " << c.shift
             << " turn " << c.turn;
        {
            CMoveRotateDlg dlg;
            dlg.SetBasePoint(3);
            dlg.SetPending(c.shift, -c.shift, 0, c.turn, 0, 0);
            dlg.OnCommit();
            EXPECT_NE(g_dataChanged, 0) << what.str();
            switch (c.ending) {
                case kUndoOne: dlg.OnUndo(); break;
                case kCancelAll: dlg.OnCancelAll(); break;
                case kUndoThenRedo:
                    dlg.OnUndo();
                    dlg.OnCommit();
                    break;
                case kEditMeanwhile:
                    std::snprintf(WritePoints()[9].name, sizeof g_points[9].name, "EDITED");
                    g_dataChanged = -1;
                    dlg.OnCancelAll();
                    break;
                case kUndoOfTwo:
                    dlg.SetPending(1.0, 0, 0, 0, 0, 0);
                    dlg.OnCommit();
                    dlg.OnUndo();
                    break;
                case kSavedMeanwhile:
                    doc.SetModifiedFlag(false);
                    dlg.OnCancelAll();
                    break;
                case kNudgedMeanwhile:
                case kInvalidMeanwhile:
                case kNameTailMeanwhile:
                case kEditedAndBack: {
                    RandomPoint& p = WritePoints()[9];
                    if (c.ending == kNudgedMeanwhile) p.x = std::nextafter(p.x, 2e6);
                    if (c.ending == kInvalidMeanwhile) p.invalid = 1;
                    if (c.ending == kNameTailMeanwhile) p.name[sizeof p.name - 1] = 'x';
                    if (c.ending == kEditedAndBack) {
                        const RandomPoint kept = p;
                        std::snprintf(p.name, sizeof p.name, "EDITED");
                        p = kept;
                    }
                    g_dataChanged = -1;
                    dlg.OnCancelAll();
                    break;
                }
            }
        }
        EXPECT_EQ(doc.IsModified(), c.changedAfter) << what.str();
    }
    InitDataModel();
}

}  // namespace

namespace {

// Twins exactly alike or 1 to 3 ulps apart near 1e6 turned onto one place, then one of
// them deleted (the point list, renumbering the rest) before 戻す or 全取消: the one left
// gets its own bits back, not its deleted twin's. Witness: the point array before the
// commit, matched by name, byte for byte.
TEST(MoveRotate, TwinLeftAloneOnAPlaceComesBackBitForBit) {
    const int32_t count = testsupport::RandomCaseCount(40);
    std::mt19937_64 rng(1215);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int32_t run = 0; run < count; ++run) {
        InitDataModel();
        const int32_t pairs = 2 + static_cast<int32_t>(rng() % 3);
        for (int32_t k = 0; k < pairs; ++k) {
            for (int32_t t = 0; t < 2; ++t) {
                const int32_t i = g_pointCount + 1;
                EnsurePointCapacity(i);
                RandomPoint p{};
                p.x = 1e6 + 0.375 + 1.5 * k;
                p.y = 1e6 - 0.25 - 0.75 * k;
                p.z = 50.0 + 0.125 * k;
                if (t == 1) {
                    double* c = rng() % 3 == 0 ? &p.z : rng() % 2 ? &p.x : &p.y;
                    for (int q = static_cast<int>(rng() % 4); q > 0; --q) *c = std::nextafter(*c, 2e6);
                }
                std::snprintf(p.name, sizeof p.name, "T%d", static_cast<int>(i % 100));
                WritePoints()[i] = p;
                g_pointCount = i;
            }
        }
        SetPointEndMarker();
        g_pointsPresent = -1;
        std::map<std::string, RandomPoint> before;
        for (int32_t i = 1; i <= g_pointCount; ++i) before[g_points[i].name] = g_points[i];
        CMoveRotateDlg dlg;
        dlg.SetFreeBase(1e6 - 7.3, 1e6 + 2.9);
        dlg.SetPending(0.125, -0.5, 0, 360 * u(rng), u(rng) < 0.5 ? 5 * u(rng) : 0.0, 360 * u(rng));
        dlg.OnCommit();
        // Delete one of a pair that landed on one place (the first or the second).
        int32_t gone = 0;
        for (int32_t i = 1; i < g_pointCount && gone == 0; i += 2) {
            if (Eun(i) == Eun(i + 1)) gone = i + static_cast<int32_t>(rng() % 2);
        }
        if (gone == 0) continue;
        ASSERT_TRUE(DeleteListedPoints({gone}));
        const bool cancelAll = rng() % 2 == 0;
        if (cancelAll) {
            dlg.SetPending(0.5, 0, 0, 0, dlg.Tilt(), dlg.TiltDirection());
            dlg.OnCommit();
            dlg.OnCancelAll();
        } else {
            dlg.OnUndo();
        }
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            const RandomPoint& want = before.at(g_points[i].name);
            const double got[3] = {g_points[i].x, g_points[i].y, g_points[i].z};
            const double wanted[3] = {want.x, want.y, want.z};
            EXPECT_EQ(std::memcmp(got, wanted, sizeof got), 0)
                << "run " << run << (cancelAll ? ", cancel all" : ", undo") << ", point " << want.name
                << " after T" << gone << " was deleted";
        }
    }
}

}  // namespace

// The move, turn and tilt of the unlocked points of a TIN's ground: a block of nodes, one
// node, or all of them, moved onto or a hair beside other nodes, turned by hairs, by
// quarter and half turns, tilted, near the origin and near 1e6, with a merged model lying
// over the ground and moving along. The commit is taken exactly when every ground triangle
// still turns counterclockwise on the map and no two of them share inner area; refused, no
// point moves. Witness: CGAL's exact orientation and intersection of the ground triangles
// with the points where the commit takes them (a transform the test builds itself).
#include <gtest/gtest.h>

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/intersections.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <random>
#include <set>
#include <vector>

#include "../support/appended_points.h"
#include "../support/hair_offsets.h"
#include "../support/outline_tin.h"
#include "../support/random_count.h"
#include "model/holes.h"
#include "model/rotation.h"
#include "model/terrain_data.h"
#include "platform/message_box.h"
#include "pointedit/area_selection.h"
#include "pointedit/move_rotate.h"
#include "pointedit/point_edit.h"
#include "shell/tool_mode.h"

namespace {

using Exact = CGAL::Exact_predicates_exact_constructions_kernel;
constexpr double kPi = 3.14159265358979323846;

// Plan places (east, north) of every point.
using Plan = std::vector<std::array<double, 2>>;

Plan PlacesNow() {
    Plan out(static_cast<size_t>(g_pointCount) + 1);
    for (int32_t i = 1; i <= g_pointCount; ++i) out[i] = {g_points[i].y, g_points[i].x};
    return out;
}

// The ground triangles, counterclockwise as the records say: every triangle of every record
// (a hole record's back side may be ground) but the hole triangles.
std::vector<std::array<int32_t, 3>> GroundTriangles() {
    std::vector<std::array<int32_t, 3>> out;
    std::set<std::array<int32_t, 3>> seen;
    for (const TriangleCorners& hole : HoleTriangles()) seen.insert(hole);
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& r = g_tinEdges[i];
        const int32_t a = std::abs(r.a), b = std::abs(r.b);
        std::vector<std::array<int32_t, 3>> sides;
        if (r.apexSearch != 0 && r.apexSearch != kNoApex) sides.push_back({a, b, std::abs(r.apexSearch)});
        if (r.apexBack != 0 && r.apexBack != kNoApex) sides.push_back({b, a, std::abs(r.apexBack)});
        for (const auto& t : sides) {
            std::array<int32_t, 3> key = t;
            std::sort(key.begin(), key.end());
            if (seen.insert(key).second) out.push_back(t);
        }
    }
    return out;
}

// -1 when a ground triangle folds or flattens or two share inner area; 0 when one comes
// within a rounding of flat (two roundings of one turn may then judge it apart); 1 when whole.
int GroundWhole(const Plan& at) {
    const auto triangles = GroundTriangles();
    std::vector<Exact::Triangle_2> exact;
    bool close = false;
    for (const auto& t : triangles) {
        const auto& a = at[t[0]];
        const auto& b = at[t[1]];
        const auto& c = at[t[2]];
        const Exact::Point_2 pa(a[0], a[1]), pb(b[0], b[1]), pc(c[0], c[1]);
        if (CGAL::orientation(pa, pb, pc) != CGAL::LEFT_TURN) return -1;
        const double area = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        if (std::fabs(area) < 1e-6) close = true;
        exact.emplace_back(pa, pb, pc);
    }
    // Boxes that at most touch hold no shared inner area.
    std::vector<CGAL::Bbox_2> boxes;
    for (const auto& t : exact) boxes.push_back(t.bbox());
    for (size_t i = 0; i < exact.size(); ++i)
        for (size_t j = i + 1; j < exact.size(); ++j) {
            const CGAL::Bbox_2 &p = boxes[i], &q = boxes[j];
            if (p.xmax() <= q.xmin() || q.xmax() <= p.xmin() || p.ymax() <= q.ymin() || q.ymax() <= p.ymin())
                continue;
            const auto meet = CGAL::intersection(exact[i], exact[j]);
            if (!meet) continue;
            if (boost::get<Exact::Triangle_2>(&*meet)) return -1;
            if (const auto* v = boost::get<std::vector<Exact::Point_2>>(&*meet); v && v->size() >= 3) return -1;
        }
    return close ? 0 : 1;
}

// Makes the given records the TIN.
template <size_t N>
bool SetTinRecords(const TinEdge (&records)[N]) {
    if (EnsureTinEdgeCapacity(static_cast<int32_t>(N)) != 0) return false;
    g_tinEdgeCount = 0;
    for (const TinEdge& r : records) WriteTinEdges()[++g_tinEdgeCount] = r;
    SetTinEndRecord();
    g_tinPresent = -1;
    return true;
}

// Where b + Tilt(c, t) · Turn(r) · (p - b) + m puts each unlocked point, in (east, up, north).
Plan Transformed(const RandomPoint& base, double r, double t, double c, const double move[3]) {
    const Matrix3 g = MoveRotateMatrix(r, t, c);
    Plan out = PlacesNow();
    const double b[3] = {base.y, base.z, base.x};
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        const RandomPoint& p = g_points[i];
        if (PointChangeLocked(p)) continue;
        const double d[3] = {p.y - b[0], p.z - b[1], p.x - b[2]};
        double e[3];
        for (int k = 0; k < 3; ++k) e[k] = b[k] + g[3 * k] * d[0] + g[3 * k + 1] * d[1] + g[3 * k + 2] * d[2];
        out[i] = {e[0] + move[1], e[2] + move[0]};
    }
    return out;
}

TEST(TinAreaMove, CommitFoldingOrOverlappingGroundIsRefused) {
    std::mt19937_64 rng(0xA4EA);
    std::uniform_real_distribution<double> unit(0, 1);
    const std::vector<double> hairs = testsupport::HairOffsets();
    const int n = testsupport::RandomCaseCount(30);
    int taken = 0, refused = 0;
    auto node = [](int r, int c) { return 1 + 5 * r + c; };
    for (int k = 0; k < n; ++k) {
        InitDataModel();
        ClearRecordedMessages();
        const double origin = k % 2 ? 0.0 : 999983.5;
        std::uniform_real_distribution<double> nudge(-2, 2);
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 5; ++c) {
                const bool inner = r > 0 && r < 4 && c > 0 && c < 4;
                testsupport::AppendPoint(origin + 10 * r + (inner ? nudge(rng) : 0),
                                         origin + 10 * c + (inner ? nudge(rng) : 0), r + c);
            }
        testsupport::BuildTinInsideRing({node(0, 0), node(0, 1), node(0, 2), node(0, 3), node(0, 4), node(1, 4),
                                         node(2, 4), node(3, 4), node(4, 4), node(4, 3), node(4, 2), node(4, 1),
                                         node(4, 0), node(3, 0), node(2, 0), node(1, 0)});
        ASSERT_GT(g_tinEdgeCount, 0);
        ASSERT_EQ(GroundWhole(PlacesNow()), 1) << "the built TIN itself";
        // Which ground nodes move: a block, one node, or all.
        const int shape = static_cast<int>(rng() % 3);
        const int r0 = static_cast<int>(rng() % 5), c0 = static_cast<int>(rng() % 5);
        const int r1 = r0 + static_cast<int>(rng() % (5 - r0)), c1 = c0 + static_cast<int>(rng() % (5 - c0));
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 5; ++c) {
                const bool moves = shape == 2 || (shape == 0 ? r >= r0 && r <= r1 && c >= c0 && c <= c1
                                                             : r == r0 && c == c0);
                if (!moves) WritePoints()[node(r, c)].flags |= kPointChangeLock;
            }
        // A merged model over the ground: one hole triangle of its own points, moving along.
        if (k % 3 == 0) {
            const int32_t m1 = testsupport::AppendPoint(origin + 12, origin + 12, 30);
            const int32_t m2 = testsupport::AppendPoint(origin + 12, origin + 22, 30);
            const int32_t m3 = testsupport::AppendPoint(origin + 22, origin + 17, 31);
            EnsureTinEdgeCapacity(g_tinEdgeCount + 1);
            WriteTinEdges()[++g_tinEdgeCount] = TinEdge{-m1, -m2, kNoApex, -m3, 0};
            SetTinEndRecord();
        }
        CMoveRotateDlg dlg;
        if (rng() % 2)
            dlg.SetBasePoint(1 + static_cast<int32_t>(rng() % 25));
        else
            dlg.SetFreeBase(origin + 40 * unit(rng), origin + 40 * unit(rng), 0);
        // Onto the place of another node (from a moving one), or a random shift; a hair beside.
        const int32_t from = node(r0, c0), onto = 1 + static_cast<int32_t>(rng() % 25);
        double move[3] = {0, 0, 0};
        if (rng() % 2) {
            move[0] = g_points[onto].x - g_points[from].x;
            move[1] = g_points[onto].y - g_points[from].y;
        } else {
            move[0] = (unit(rng) - 0.5) * 30;
            move[1] = (unit(rng) - 0.5) * 30;
        }
        move[0] += hairs[rng() % hairs.size()];
        move[1] += hairs[rng() % hairs.size()];
        const double turns[] = {0, 1e-9, -1e-6, 1e-3, 90, 180, 270, 360 * unit(rng)};
        const double turn = k % 4 == 3 ? 0 : turns[rng() % 8];
        const double tilt = k % 5 == 4 ? (unit(rng) - 0.5) * 240 : 0;
        const double direction = 360 * unit(rng);
        const RandomPoint base = dlg.Base();
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << "case " << k << " shape " << shape << " block "
                                        << r0 << "," << c0 << ".." << r1 << "," << c1 << " move " << move[0]
                                        << ", " << move[1] << " turn " << turn << " tilt " << tilt << " to "
                                        << direction);
        const int whole = GroundWhole(Transformed(base, turn, tilt, direction, move));
        const Plan before = PlacesNow();
        dlg.SetPending(move[0], move[1], 0, turn, tilt, direction);
        ClearRecordedMessages();
        dlg.OnCommit();
        if (turn == 0 && tilt == 0 && move[0] == 0 && move[1] == 0) continue;
        if (RecordedMessages().empty()) {
            ++taken;
            EXPECT_EQ(GroundWhole(PlacesNow()) >= 0, true) << "committed over a fold";
            EXPECT_TRUE(RecordedMessages().empty());
            if (whole < 0) {
                ADD_FAILURE() << "taken though the ground folds there";
            }
        } else {
            ++refused;
            EXPECT_TRUE(PlacesNow() == before) << "a point moved";
            if (whole > 0) {
                ADD_FAILURE() << "refused though the ground stays whole";
            }
            if (RecordedMessages().size() == 1u) {
                EXPECT_NE(RecordedMessages()[0].text.find("三角網の三角形が裏返るかつぶれる"), std::string::npos);
            } else {
                ADD_FAILURE() << RecordedMessages().size() << " messages";
            }
        }
    }
    EXPECT_GT(taken, 0);
    EXPECT_GT(refused, 0);
}

// A ground triangle ringed by hole triangles, each of its three lines a record whose search
// side is the hole: the ground triangle lies on the back side of every record that carries
// it. Steep corners under a tilt of the whole TIN: the commit is taken exactly when the
// ground triangle still turns counterclockwise and shares no inner area with a hole
// triangle (the holes move whole and are not held to their own turn), and 戻す then gives
// every coordinate back. Witness: CGAL's exact orientation and intersection at the places
// the test's own transform gives.
TEST(TinAreaMove, GroundOnTheBackSideOfHoleRecordsIsHeldUnderATilt) {
    std::mt19937_64 rng(0xB0D7);
    std::uniform_real_distribution<double> unit(0, 1);
    const std::vector<double> hairs = testsupport::HairOffsets();
    const int n = testsupport::RandomCaseCount(40);
    int taken = 0, refused = 0;
    for (int k = 0; k < n; ++k) {
        InitDataModel();
        ClearRecordedMessages();
        const double origin = k % 2 ? 0.0 : 999983.5;
        // (east, north) of the corners and the side midpoints, counterclockwise.
        const double en[6][2] = {{0, 0}, {20, 0}, {10, 17}, {10, 0}, {15, 8.5}, {5, 8.5}};
        int32_t id[6];
        for (int v = 0; v < 6; ++v)
            id[v] = testsupport::AppendPoint(origin + en[v][1] + hairs[rng() % hairs.size()],
                                             origin + en[v][0] + hairs[rng() % hairs.size()], 200 * unit(rng));
        const int32_t p1 = id[0], p2 = id[1], p3 = id[2], m12 = id[3], m23 = id[4], m31 = id[5];
        auto hole = [](int32_t a, int32_t b, int32_t back, int32_t search) {
            return TinEdge{-a, -b, back == kNoApex ? kNoApex : -back, -search, 0};
        };
        const TinEdge records[] = {hole(m12, m31, m23, p1),     hole(m23, m12, m31, p2),
                                   hole(m31, m23, m12, p3),     hole(p1, m12, kNoApex, m31),
                                   hole(m12, p2, kNoApex, m23), hole(p2, m23, kNoApex, m12),
                                   hole(m23, p3, kNoApex, m31), hole(p3, m31, kNoApex, m23),
                                   hole(m31, p1, kNoApex, m12)};
        ASSERT_EQ(EnsureTinEdgeCapacity(9), 0);
        for (const TinEdge& r : records) WriteTinEdges()[++g_tinEdgeCount] = r;
        SetTinEndRecord();
        g_tinPresent = -1;
        const std::array<int32_t, 3> ground{m12, m23, m31};
        const std::array<int32_t, 3> holes[] = {{p1, m12, m31}, {m12, p2, m23}, {m31, m23, p3}};
        CMoveRotateDlg dlg;
        dlg.SetFreeBase(origin + 17 * unit(rng), origin + 20 * unit(rng), 0);
        const double tilt = (unit(rng) - 0.5) * 40, direction = 360 * unit(rng);
        const double turn = k % 3 == 0 ? 0 : 360 * unit(rng);
        const double move[3] = {(unit(rng) - 0.5) * 10, (unit(rng) - 0.5) * 10, 0};
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << "case " << k << " turn " << turn << " tilt "
                                        << tilt << " to " << direction);
        const Plan after = Transformed(dlg.Base(), turn, tilt, direction, move);
        auto exact = [&after](const std::array<int32_t, 3>& t) {
            return Exact::Triangle_2(Exact::Point_2(after[t[0]][0], after[t[0]][1]),
                                     Exact::Point_2(after[t[1]][0], after[t[1]][1]),
                                     Exact::Point_2(after[t[2]][0], after[t[2]][1]));
        };
        const Exact::Triangle_2 g = exact(ground);
        bool whole = g.orientation() == CGAL::LEFT_TURN;
        for (const auto& h : holes) {
            const Exact::Triangle_2 e = exact(h);
            if (!whole || e.is_degenerate()) continue;
            const auto meet = CGAL::intersection(g, e);
            if (!meet) continue;
            if (boost::get<Exact::Triangle_2>(&*meet)) whole = false;
            if (const auto* v = boost::get<std::vector<Exact::Point_2>>(&*meet); v && v->size() >= 3) whole = false;
        }
        const Plan before = PlacesNow();
        dlg.SetPending(move[0], move[1], 0, turn, tilt, direction);
        dlg.OnCommit();
        if (RecordedMessages().empty()) {
            ++taken;
            if (!whole) {
                ADD_FAILURE() << "taken though the ground triangle folds or lies over a hole";
            }
            dlg.OnUndo();
            EXPECT_TRUE(RecordedMessages().empty()) << "戻す refused";
            EXPECT_TRUE(PlacesNow() == before) << "戻す did not give the places back";
        } else {
            ++refused;
            EXPECT_TRUE(PlacesNow() == before) << "a point moved";
            if (whole) {
                ADD_FAILURE() << "refused though the ground triangle stays whole";
            }
        }
    }
    EXPECT_GT(taken, 0);
    EXPECT_GT(refused, 0);
}

// A TIN holding a flat triangle: three points on one line of north, a fourth above. A turn
// of everything rounds the line apart (the flat triangle may come out turning either way);
// 戻す or 全取消 puts the coordinates back and with them the flat triangle as the TIN held
// it, and is taken. Where the middle point was edited since onto another place of the line
// the put-back makes that flat triangle anew, and is refused with nothing moved. Witness:
// CGAL's exact orientation at the places before and after.
TEST(TinAreaMove, TakingBackATurnGivesBackATriangleThatWasFlatBefore) {
    std::mt19937_64 rng(0xF1A7);
    std::uniform_real_distribution<double> unit(0, 1);
    const std::vector<double> hairs = testsupport::HairOffsets();
    const int n = testsupport::RandomCaseCount(40);
    int turnedApart = 0, anew = 0;
    for (int k = 0; k < n; ++k) {
        InitDataModel();
        ClearRecordedMessages();
        const double origin = k % 2 ? 0.0 : 999983.5;
        const double north = origin + hairs[rng() % hairs.size()];
        const double middle = 7 + (k % 3 == 0 ? hairs[rng() % hairs.size()] : 6 * unit(rng));
        const int32_t a = testsupport::AppendPoint(north, origin, 10);
        const int32_t c = testsupport::AppendPoint(north, origin + middle, 11);
        const int32_t b = testsupport::AppendPoint(north, origin + 20 + hairs[rng() % hairs.size()], 12);
        const int32_t d = testsupport::AppendPoint(origin + 15, origin + 10, 13);
        const TinEdge records[] = {{a, c, b, d, 0},       {c, b, a, d, 0},       {a, b, kNoApex, c, 0},
                                   {c, d, b, a, 0},       {d, a, kNoApex, c, 0}, {b, d, kNoApex, c, 0}};
        ASSERT_TRUE(SetTinRecords(records));
        auto orientation = [](const Plan& at, int32_t p, int32_t q, int32_t r) {
            return CGAL::orientation(Exact::Point_2(at[p][0], at[p][1]), Exact::Point_2(at[q][0], at[q][1]),
                                     Exact::Point_2(at[r][0], at[r][1]));
        };
        const Plan before = PlacesNow();
        ASSERT_EQ(orientation(before, a, b, c), CGAL::COLLINEAR);
        const bool edited = k % 4 == 3;
        const bool all = k % 2 == 1;
        CMoveRotateDlg dlg;
        dlg.SetFreeBase(origin + 30 * unit(rng) - 5, origin + 30 * unit(rng) - 5, 0);
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << "case " << k << " middle " << middle
                                        << (edited ? " edited" : "") << (all ? " 全取消" : " 戻す"));
        // Edited: the whole 5 m south, then the middle point onto the line's old place 13 m
        // along (above the line where it now runs, so nothing folds there yet).
        if (edited)
            dlg.SetPending(-5, 0, 0, 0, 0, 0);
        else
            dlg.SetPending(0, 0, 0, 360 * unit(rng) - 180, 0, 0);
        ClearRecordedMessages();
        dlg.OnCommit();
        ASSERT_TRUE(RecordedMessages().empty()) << RecordedMessages()[0].text;
        if (edited) {
            WritePoints()[c].x = north;
            WritePoints()[c].y = origin + 13;
        }
        const Plan committed = PlacesNow();
        if (orientation(committed, a, b, c) == CGAL::LEFT_TURN) ++turnedApart;
        Plan back = before;
        if (edited) back[c] = committed[c];
        const bool flatAnew = edited && orientation(committed, a, b, c) == CGAL::LEFT_TURN &&
                              orientation(back, a, b, c) != CGAL::LEFT_TURN;
        if (edited) {
            EXPECT_TRUE(flatAnew) << "the edit was to lay the flat triangle anew";
        }
        ClearRecordedMessages();
        if (all)
            dlg.OnCancelAll();
        else
            dlg.OnUndo();
        if (flatAnew) {
            ++anew;
            EXPECT_EQ(RecordedMessages().size(), 1u);
            EXPECT_TRUE(PlacesNow() == committed) << "a point moved";
        } else {
            EXPECT_TRUE(RecordedMessages().empty()) << "refused";
            EXPECT_TRUE(PlacesNow() == before) << "the places did not come back";
            EXPECT_EQ(orientation(PlacesNow(), a, b, c), CGAL::COLLINEAR);
            EXPECT_EQ(orientation(PlacesNow(), a, c, d), CGAL::LEFT_TURN);
            EXPECT_EQ(orientation(PlacesNow(), c, b, d), CGAL::LEFT_TURN);
        }
    }
    EXPECT_GT(turnedApart, 0);
    EXPECT_GT(anew, 0);
}

// A node of the ground moved by a commit, a neighbour then moved in the point edit dialog
// into the place the node left (the TIN whole both times): taking the commit back, one
// step or all, would fold the ground there and is refused with nothing moved; with the
// neighbour left where it was, it is taken. Witness: CGAL's orientation and intersection
// of the ground triangles with the points where the undo would put them.
TEST(TinAreaMove, TakingBackOverAPointEditedSinceIsRefusedWhenTheGroundWouldFold) {
    auto node = [](int r, int c) { return 1 + 3 * r + c; };
    struct Case {
        double origin;
        bool all;        // 全取消 instead of 戻す
        bool neighbour;  // the neighbour moved into the node's old place
    };
    for (const Case& c : {Case{0, false, true}, Case{0, true, true}, Case{999983.5, false, true},
                          Case{999983.5, true, true}, Case{0, false, false}, Case{999983.5, true, false}}) {
        SCOPED_TRACE(testing::Message() << c.origin << (c.all ? " all" : " one") << (c.neighbour ? " edited" : ""));
        InitDataModel();
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) testsupport::AppendPoint(c.origin + 10 * r, c.origin + 10 * k, r + k);
        testsupport::BuildTinInsideRing(
            {node(0, 0), node(0, 1), node(0, 2), node(1, 2), node(2, 2), node(2, 1), node(2, 0), node(1, 0)});
        ASSERT_EQ(GroundWhole(PlacesNow()), 1);
        const int32_t centre = node(1, 1), east = node(1, 2);
        for (int32_t i = 1; i <= g_pointCount; ++i)
            if (i != centre) WritePoints()[i].flags |= kPointChangeLock;
        CMoveRotateDlg dlg;
        dlg.SetFreeBase(c.origin, c.origin, 0);
        dlg.SetPending(0, -4, 0, 0, 0, 0);  // the centre 4 m west
        ClearRecordedMessages();
        dlg.OnCommit();
        ASSERT_TRUE(RecordedMessages().empty());
        ASSERT_EQ(g_points[centre].y, c.origin + 6);
        if (c.neighbour) {
            g_pointEditState = POINT_EDIT_MODIFY;
            g_pickedPoint = east;
            g_editPoint = g_points[east];
            g_editPoint.y = c.origin + 12.5 - 4.5;  // past the centre's old place
            PointEditSession session;
            ASSERT_TRUE(session.Register());
            PointEditSession::Close();
        }
        ASSERT_EQ(GroundWhole(PlacesNow()), 1);
        Plan back = PlacesNow();
        back[centre] = {c.origin + 10, c.origin + 10};
        const bool keeps = GroundWhole(back) > 0;
        EXPECT_EQ(keeps, !c.neighbour);
        const Plan before = PlacesNow();
        ClearRecordedMessages();
        if (c.all)
            dlg.OnCancelAll();
        else
            dlg.OnUndo();
        if (keeps) {
            EXPECT_TRUE(RecordedMessages().empty());
            EXPECT_TRUE(PlacesNow() == back);
        } else {
            EXPECT_EQ(RecordedMessages().size(), 1u);
            EXPECT_TRUE(PlacesNow() == before);
        }
        EXPECT_EQ(GroundWhole(PlacesNow()), 1);
    }
}

}  // namespace

namespace {

// Two triangles of a TIN folded elsewhere that lay over each other (a corner pushed past the
// concave gap between them), parted by a commit: taking the commit back, one step or all, was
// refused ("点 3 を含む三角網の三角形が裏返るかつぶれるため元に戻せません", asking to put back
// points edited since when none was), so the state before could not be had again. The pair
// put back exactly where it lay before is taken now; with a corner of the other triangle
// edited since (both answers), the overlap would be new and is refused, nothing moved.
// Witness: CGAL's exact orientation and intersection (GroundWhole) of the places before, after
// the commit and after the undo.
TEST(TinAreaMove, TakingBackACommitThatPartedTrianglesLyingOverEachOtherGivesThemBack) {
    const std::vector<double> hairs = testsupport::HairOffsets();
    std::mt19937_64 rng(0x0BE7);
    const int n = testsupport::RandomCaseCount(16);
    for (int k = 0; k < n; ++k) {
        const double origin = k % 2 ? 0.0 : 999983.5;
        const bool all = (k / 2) % 2 == 1;
        const bool edited = (k / 4) % 2 == 1;
        const double hair = hairs[rng() % hairs.size()];
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << "case " << k << " origin " << origin
                                        << (all ? " 全取消" : " 戻す") << (edited ? " edited" : "") << " hair " << hair);
        InitDataModel();
        ClearRecordedMessages();
        auto put = [&](double east, double north) { return testsupport::AppendPoint(origin + north, origin + east, 1); };
        // Two triangles meeting at p0 only; p2 pushed into the second's corner.
        const int32_t p0 = put(0, 0), p1 = put(10, 0), p2 = put(-4 + hair, 8), p3 = put(-3, 10), p4 = put(-10, 3);
        const TinEdge records[] = {{p0, p1, kNoApex, p2, 0}, {p1, p2, kNoApex, p0, 0}, {p2, p0, kNoApex, p1, 0},
                                   {p0, p3, kNoApex, p4, 0}, {p3, p4, kNoApex, p0, 0}, {p4, p0, kNoApex, p3, 0}};
        ASSERT_TRUE(SetTinRecords(records));
        const Plan before = PlacesNow();
        ASSERT_EQ(GroundWhole(before), -1) << "the two lie over each other";
        for (int32_t i = 1; i <= g_pointCount; ++i)
            if (i != p2) WritePoints()[i].flags |= kPointChangeLock;
        CMoveRotateDlg dlg;
        dlg.SetFreeBase(origin, origin, 0);
        dlg.SetPending(-3, 14 - hair, 0, 0, 0, 0);  // p2 out to (10, 5)
        dlg.OnCommit();
        ASSERT_TRUE(RecordedMessages().empty()) << RecordedMessages()[0].text;
        ASSERT_EQ(GroundWhole(PlacesNow()), 1) << "the commit parts them";
        Plan back = before;
        if (edited) {
            // The other triangle's corner a little west since, still under p2's old place.
            g_pointEditState = POINT_EDIT_MODIFY;
            g_pickedPoint = p3;
            g_editPoint = g_points[p3];
            g_editPoint.y = origin - 2.5;
            PointEditSession session;
            ASSERT_TRUE(session.Register());
            PointEditSession::Close();
            ASSERT_EQ(GroundWhole(PlacesNow()), 1);
            back[p3] = PlacesNow()[p3];
            ASSERT_EQ(GroundWhole(back), -1) << "the undo would lay them over each other anew";
        }
        const Plan committed = PlacesNow();
        ClearRecordedMessages();
        if (all)
            dlg.OnCancelAll();
        else
            dlg.OnUndo();
        if (edited) {
            EXPECT_EQ(RecordedMessages().size(), 1u);
            EXPECT_TRUE(PlacesNow() == committed) << "a point moved";
        } else {
            EXPECT_TRUE(RecordedMessages().empty()) << RecordedMessages()[0].text;
            EXPECT_TRUE(PlacesNow() == before) << "the places did not come back";
        }
    }
}

}  // namespace

#include "analysis/visibility_tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "../support/random_count.h"
#include "../support/typed_field_check.h"
#include "image/image_drawing.h"
#include "image/image_slot.h"
#include "model/progress.h"
#include "platform/busy.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "terrain_grid_tin.h"
#include "view/back_buffer.h"
#include "view/display_flags.h"
#include "view/palette.h"
#include "view/raster_primitives.h"
#include "view/view_input.h"
#include "view/view_state.h"

namespace {
class VisibilityTool : public ::testing::Test {
protected:
    void SetUp() override {
        ResetVisibility();
        ResetImageSlots();
        BuildLatticeTin(3, 3, 0.0, 0.0, 500.0, [](double, double) { return 100.0; });
        ClearRecordedMessages();
        g_pointZMax = 100.0;
        g_viewCenterX = 400.0;
        g_viewCenterY = 600.0;
        g_extentCenterX = 500.0;
        g_extentCenterY = 500.0;
    }
    void TearDown() override {
        delete g_visibilityDlg;
        ResetImageSlots();
        ResetVisibility();
        ClearRecordedMessages();
    }
};

TEST_F(VisibilityTool, OpeningPutsAnUnsetObserverAtTheViewCentre) {
    auto* dlg = new CVisibilityDlg;
    EXPECT_EQ(g_visibilityDlg, dlg);
    const VisibilityObserver& o = g_visibilityObserver;
    EXPECT_DOUBLE_EQ(o.north, 400.0);
    EXPECT_DOUBLE_EQ(o.east, 600.0);
    EXPECT_DOUBLE_EQ(o.groundElevation, 100.0);
    EXPECT_DOUBLE_EQ(o.eyeElevation, 120.0);
    EXPECT_EQ(o.state, 9);
    for (const VisibilityObserver& s : g_visibilityObserverSlots) EXPECT_DOUBLE_EQ(s.east, 600.0);
    EXPECT_EQ(g_visibilityGridSize, 2048);
    EXPECT_TRUE(dlg->ControlStates().create);
    EXPECT_FALSE(dlg->ControlStates().scan);
    delete dlg;
    EXPECT_EQ(g_visibilityDlg, nullptr);
    EXPECT_EQ(g_visibilityGridSize, 0);
}

TEST_F(VisibilityTool, EditsKeepTheirRanges) {
    CVisibilityDlg dlg;
    struct Case { int control; const char* typed; bool enter; const char* shown; };
    const Case cases[] = {
        {visctl::kAzimuth, "-10", false, " 350.0"},
        {visctl::kAzimuth, "725", false, " 365.0"},
        {visctl::kWidth, "500", false, " 360.0"},
        {visctl::kWidth, "-400", false, " -360.0"},
        {visctl::kMaxDistance, "250.5", false, " 250.50"},
        {visctl::kEyeHeight, "5", false, " 5.000"},
        {visctl::kEyeElevation, "130", false, " 130.000"},
    };
    for (const Case& c : cases) {
        dlg.EditLeft(c.control, c.typed, c.enter, false);
        EXPECT_EQ(dlg.FieldText(c.control), c.shown) << c.typed;
    }
    // Enter on the eye height puts the eye that high above the ground.
    dlg.EditLeft(visctl::kEyeHeight, "7", true, false);
    EXPECT_DOUBLE_EQ(g_visibilityObserver.eyeElevation, 107.0);
    // ESC keeps the value but counts the place as set.
    dlg.EditLeft(visctl::kNorth, "999", false, true);
    EXPECT_DOUBLE_EQ(g_visibilityObserver.north, 400.0);
    EXPECT_EQ(g_visibilityObserver.state, 1);
    // A slot keeps its observer while another is chosen.
    dlg.SelectSlot(1);
    dlg.EditLeft(visctl::kEast, "250", false, false);
    dlg.SelectSlot(0);
    EXPECT_DOUBLE_EQ(g_visibilityObserver.east, 600.0);
    dlg.SelectSlot(1);
    EXPECT_DOUBLE_EQ(g_visibilityObserver.east, 250.0);
}

// Each field of the window: a text that holds no number is told and changes nothing.
TEST_F(VisibilityTool, TextsThatAreNoNumbersChangeNothing) {
    CVisibilityDlg dlg;
    auto state = [] {
        const VisibilityObserver& o = g_visibilityObserver;
        return FormatString("%.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g", o.north, o.east, o.eyeElevation,
                            g_visibilityEyeHeight, g_visibilityTargetHeight, g_visibilityMaxDistance,
                            g_visibilitySectorAzimuth, g_visibilitySectorWidth);
    };
    for (int control : {visctl::kNorth, visctl::kEast, visctl::kEyeElevation, visctl::kEyeHeight,
                        visctl::kTargetHeight, visctl::kMaxDistance, visctl::kAzimuth, visctl::kWidth})
        for (bool enter : {false, true})
            testsupport::ExpectBadFieldsRefused(
                {std::to_string(control), state,
                 [&dlg, control, enter](const std::string& t) { dlg.EditLeft(control, t, enter, false); }});
}

// Leaving a field reads its text again, also when the focus only passed through: what it
// shows must be the value it holds, or a place near 1e6 lost its fourth decimal.
TEST_F(VisibilityTool, FieldsShowWhatTheyHoldAndPassingThroughKeepsIt) {
    CVisibilityDlg dlg;
    struct Case {
        int control;
        const char* typed;
    };
    const Case cases[] = {
        {visctl::kNorth, "123456.7891"},      {visctl::kEast, "-0.0004"},          {visctl::kEast, "400.0004"},
        {visctl::kEyeElevation, "130.0004"}, {visctl::kEyeHeight, "1.5005"},      {visctl::kTargetHeight, "0.0004"},
        {visctl::kMaxDistance, "250.555"},    {visctl::kAzimuth, "45.25"},         {visctl::kWidth, "90.04"},
        {visctl::kMaxDistance, "1e308"},
    };
    auto held = [](int control) {
        const VisibilityObserver& o = g_visibilityObserver;
        switch (control) {
            case visctl::kNorth: return o.north;
            case visctl::kEast: return o.east;
            case visctl::kEyeElevation: return o.eyeElevation;
            case visctl::kEyeHeight: return g_visibilityEyeHeight;
            case visctl::kTargetHeight: return g_visibilityTargetHeight;
            case visctl::kMaxDistance: return g_visibilityMaxDistance;
            case visctl::kAzimuth: return g_visibilitySectorAzimuth;
            default: return g_visibilitySectorWidth;
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.control) + " <- " + c.typed);
        const double typed = std::strtod(c.typed, nullptr);
        ClearRecordedMessages();
        dlg.EditLeft(c.control, c.typed, false, false);
        const std::string shown = dlg.FieldText(c.control);
        testsupport::ExpectTextShowsValue(shown.substr(1), typed, 32);
        dlg.EditLeft(c.control, shown, false, false);
        EXPECT_EQ(held(c.control), typed);
        EXPECT_TRUE(RecordedMessages().empty());
    }
}

TEST_F(VisibilityTool, ImagesAreMadeScannedAndDiscarded) {
    CVisibilityDlg dlg;
    dlg.SetMapSize(1024);
    dlg.CreateVisibilityImage();
    EXPECT_EQ(g_bgImagePath, "AREAMAP01.TIF");
    EXPECT_DOUBLE_EQ(g_bgImage.corners[0][0], 0.0);  // upper left: west, north
    EXPECT_DOUBLE_EQ(g_bgImage.corners[0][1], 1000.0);
    EXPECT_DOUBLE_EQ(g_bgImage.corners[3][0], 1000.0);  // lower right: east, south
    EXPECT_DOUBLE_EQ(g_bgImage.corners[3][1], 0.0);
    EXPECT_EQ(g_bgImage.width, 1024);
    EXPECT_EQ(g_bgImage.isMono, 1);
    EXPECT_EQ(g_bgImage.stride, 128);
    EXPECT_EQ(g_bgImage.blendMode, BLEND_OVERWRITE);
    EXPECT_EQ(g_bgImage.colorLow, g_visibilityVisibleColor);
    EXPECT_EQ(g_bgImage.colorHigh, g_visibilityInvisibleColor);
    EXPECT_NE(g_showBackgroundImage, 0);
    EXPECT_EQ(UsedImageSlotCount(), 1);
    EXPECT_TRUE(g_imageSlotHandles[0] == g_bgImageHandle);
    // The observer stands on flat ground: the cell beside it is visible.
    const int i = static_cast<int>(600.0 / 1000 * 1024) + 2, j = static_cast<int>(400.0 / 1000 * 1024);
    EXPECT_EQ(g_bgImage.pixels[j * 128 + i / 8] & (0x80 >> (i % 8)), 0);
    EXPECT_TRUE(dlg.ControlStates().scan);
    EXPECT_FALSE(dlg.ControlStates().outOfRange);
    g_visibilityUseMaxDistance = 1;
    EXPECT_TRUE(dlg.ControlStates().outOfRange);
    g_visibilityMaxDistance = 0.0;
    EXPECT_FALSE(dlg.ControlStates().outOfRange);

    dlg.ClearAll();
    EXPECT_NE(g_bgImage.pixels[j * 128 + i / 8] & (0x80 >> (i % 8)), 0);
    dlg.RunScan(kScanVisible);
    EXPECT_EQ(g_bgImage.pixels[j * 128 + i / 8] & (0x80 >> (i % 8)), 0);

    // A second image goes in front; the first stays behind it, half transparent.
    uint8_t* const first = g_bgImage.pixels;
    dlg.CreateVisibilityImage();
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_EQ(g_bgImagePath, "AREAMAP02.TIF");
    EXPECT_EQ(g_imageSlotPaths[1], "AREAMAP01.TIF");
    EXPECT_EQ(g_imageSlotHandles[1].Lock(), first);
    EXPECT_EQ(g_imageSlots[1].blendMode, BLEND_HALF_TRANSPARENT);

    // Discarding drops the front image; the one behind becomes the main image again.
    dlg.OnDiscardImage();
    EXPECT_EQ(g_bgImagePath, "AREAMAP01.TIF");
    EXPECT_EQ(g_bgImage.pixels, first);
    EXPECT_EQ(g_bgImage.blendMode, BLEND_OVERWRITE);
    EXPECT_EQ(UsedImageSlotCount(), 1);
    EXPECT_EQ(g_visibilityGridValid, 0);
    EXPECT_TRUE(dlg.ControlStates().discard);
    dlg.OnDiscardImage();
    EXPECT_EQ(g_bgImage.loaded, 0);
    EXPECT_EQ(UsedImageSlotCount(), 0);
    EXPECT_FALSE(dlg.ControlStates().discard);
}

// With all eight slots taken the last image goes only when the user agrees.
TEST_F(VisibilityTool, AnEighthImageIsDroppedOnlyWhenAsked) {
    CVisibilityDlg dlg;
    dlg.SetMapSize(1024);
    for (int k = 0; k < IMAGE_SLOT_COUNT; ++k) dlg.CreateVisibilityImage();
    ASSERT_EQ(UsedImageSlotCount(), IMAGE_SLOT_COUNT);
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_EQ(g_imageSlotPaths[7], "AREAMAP01.TIF");

    QueueMessageAnswer(msg::kIdNo);
    dlg.CreateVisibilityImage();
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(g_bgImagePath, "AREAMAP08.TIF");
    EXPECT_EQ(g_imageSlotPaths[7], "AREAMAP01.TIF");

    QueueMessageAnswer(msg::kIdYes);
    dlg.CreateVisibilityImage();
    EXPECT_EQ(g_bgImagePath, "AREAMAP09.TIF");
    EXPECT_EQ(g_imageSlotPaths[7], "AREAMAP02.TIF");
    EXPECT_EQ(UsedImageSlotCount(), IMAGE_SLOT_COUNT);
}

// No room for the image's pixels: a message, and the previous main image is back.
TEST_F(VisibilityTool, NoRoomForTheImageKeepsThePreviousOne) {
    CVisibilityDlg dlg;
    dlg.SetMapSize(1024);
    dlg.CreateVisibilityImage();
    uint8_t* const first = g_bgImage.pixels;
    g_imageBlockByteLimit = 16;
    dlg.CreateVisibilityImage();
    g_imageBlockByteLimit = 0;
    EXPECT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(g_bgImage.pixels, first);
    EXPECT_EQ(g_bgImagePath, "AREAMAP01.TIF");
    EXPECT_EQ(UsedImageSlotCount(), 1);
}

// The image lies on the map like any background image: north up, in the visible colour
// within the distance and out of it marked as the image layer marks set bits.
TEST_F(VisibilityTool, TheImageIsDrawnWhereItsCellsLie) {
    DrawBitmapInfo bmi{};
    bmi.header.biSize = 40;
    bmi.header.biWidth = 1024;
    bmi.header.biHeight = 1027;
    bmi.header.biPlanes = 1;
    bmi.header.biBitCount = 8;
    g_drawBitmapInfo = &bmi;
    InitPaletteCanvas(bmi);
    AllocateBackBuffer(200, 200);
    ASSERT_NE(LockBackBuffer(), 0);
    CVisibilityDlg dlg;  // observer at north 400, east 600 (the view centre) on flat ground
    g_bufferMaxX = g_bufferMaxY = 199;
    g_viewCenterX = g_viewCenterY = 500.0;
    g_viewScale = 0.2;
    dlg.SetMapSize(1024);
    g_visibilityVisibleColor = 0x00FFFF;  // yellow (COLORREF)
    dlg.CreateVisibilityImage();
    g_visibilityUseMaxDistance = 1;
    g_visibilityMaxDistance = 200.0;
    dlg.ScanOutOfRange();
    for (int32_t r = 0; r <= g_bufferMaxY; ++r)
        for (int32_t c = 0; c <= g_bufferMaxX; ++c) g_rowTable[r][c] = 0x00123456;
    DrawBackgroundImages();

    struct Case { double north, east; bool visible; };
    const Case cases[] = {
        {400, 600, true}, {250, 600, true}, {400, 750, true},    // within 200 m
        {750, 600, false}, {400, 350, false}, {900, 100, false},  // beyond it
    };
    for (const Case& k : cases) {
        const int32_t c = static_cast<int32_t>((k.east - g_viewCenterY) * g_viewScale + g_bufferMaxX / 2);
        const int32_t r = static_cast<int32_t>((k.north - g_viewCenterX) * g_viewScale + g_bufferMaxY / 2);
        EXPECT_EQ(g_rowTable[r][c], k.visible ? 0x00FFFF00u : 0u) << k.north << " " << k.east;
    }
    FreeRasterBlocks();
    g_drawBitmapInfo = nullptr;
}

TEST_F(VisibilityTool, APickedPlaceBecomesTheObserver) {
    CVisibilityDlg dlg;
    g_birdsEyeOn = 0;
    g_bufferMaxX = 200;
    g_bufferMaxY = 200;
    g_viewScale = 1.0;
    EXPECT_EQ(dlg.OnViewClick(0, 150, 40), 0);  // not armed
    dlg.m_pickArmed = true;
    EXPECT_EQ(dlg.OnViewClick(kMouseFlagControl, 150, 40), 0);
    EXPECT_EQ(dlg.OnViewClick(0, 150, 40), 1);
    EXPECT_FALSE(dlg.m_pickArmed);
    const VisibilityObserver& o = g_visibilityObserver;
    EXPECT_DOUBLE_EQ(o.east, 650.0);
    EXPECT_DOUBLE_EQ(o.north, 460.0);
    EXPECT_DOUBLE_EQ(o.eyeElevation, 120.0);
    EXPECT_EQ(o.state, 1);
}
}  // namespace

namespace {
// A run passes messages on at each poll; what the user does in one of them (ESC, the stop
// key, closing the window, discarding the image, another map size) stops the run or waits,
// and never frees the grid or the image under it. A rerun equals a run in a fresh document.
class VisibilityStop : public VisibilityTool {
protected:
    void SetUp() override {
        VisibilityTool::SetUp();
        m_interval = LongLoopPollInterval();
        SetLongLoopPollInterval(0);
    }
    void TearDown() override {
        SetHeadlessPumpCallback(nullptr);
        SetHeadlessKeyDown(key::kEscape, false);
        ForgetKeyPresses(kStopKey);
        SetLongLoopPollInterval(m_interval);
        VisibilityTool::TearDown();
    }
    // The image bits of a run from the opening of the window (n = 1024).
    static std::vector<uint8_t> FreshRun() {
        CVisibilityDlg dlg;
        dlg.SetMapSize(1024);
        dlg.CreateVisibilityImage();
        return {g_bgImage.pixels, g_bgImage.pixels + static_cast<size_t>(g_bgImage.stride) * 1024};
    }
    uint32_t m_interval = 100;
};

// Flat ground at 100 over 1000 m, the eye 20 m above it at (600 E, 400 N): the horizon
// lies some 16 km away, so every cell is seen, the eye's own too.
constexpr VisibilityObserver kFlatObserver{600.0, 400.0, 120.0, 100.0, 1};
bool EveryCellSeen(const uint8_t* bits, int32_t n, int32_t stride) {
    for (int32_t j = 0; j < n; ++j)
        for (int32_t i = 0; i < n; ++i)
            if ((bits[static_cast<size_t>(j) * stride + i / 8] & (0x80 >> (i % 8))) != 0) return false;
    return true;
}

// The grid and the scan stopped at each of their polls by ESC and by the stop key: a stopped
// grid is freed, a stopped scan cleared only cells the whole one clears, and the rerun
// gives the bits of a run in a fresh document.
TEST_F(VisibilityStop, GridAndScanStopAtEveryPoll) {
    constexpr int32_t n = 32;
    auto freshBits = [&] {
        ResetVisibility();
        g_visibilityObserver = kFlatObserver;
        g_visibilityGridSize = n;
        VisibilityImage image;
        EXPECT_EQ(BuildVisibilityGrid(), -1);
        EXPECT_TRUE(InvisibleVisibilityImage(n, image));
        EXPECT_TRUE(ScanVisibility(kScanVisible, g_visibilityGrid.data(), image.bits.data(), image.stride));
        return image;
    };
    int32_t polls = 0;
    SetHeadlessPumpCallback([&] { ++polls; });
    const VisibilityImage fresh = freshBits();
    SetHeadlessPumpCallback(nullptr);
    ASSERT_TRUE(EveryCellSeen(fresh.bits.data(), n, fresh.stride));
    const int32_t buildPolls = polls - 4 * n;  // the five runs cast 4n rays
    ASSERT_GT(buildPolls, 0);

    for (const bool byStopKey : {false, true})
        for (int32_t stopAt = 1; stopAt <= polls; ++stopAt) {
            SCOPED_TRACE((byStopKey ? "stop key at poll " : "ESC at poll ") + std::to_string(stopAt));
            ResetVisibility();
            g_visibilityObserver = kFlatObserver;
            g_visibilityGridSize = n;
            int32_t pump = 0;
            SetHeadlessPumpCallback([&] {
                if (++pump != stopAt) return;
                if (byStopKey)
                    TapKey(kStopKey);
                else
                    SetHeadlessKeyDown(key::kEscape, true);
            });
            std::string shown;
            VisibilityHooks hooks;
            hooks.status = [&](const std::string& t) { shown = t; };
            VisibilityImage image;
            ASSERT_TRUE(InvisibleVisibilityImage(n, image));
            const int32_t built = BuildVisibilityGrid(hooks);
            if (stopAt <= buildPolls) {
                EXPECT_EQ(built, 0);
                EXPECT_EQ(g_visibilityGridValid, 0);
                EXPECT_TRUE(g_visibilityGrid.empty());
            } else {
                ASSERT_EQ(built, -1);
                EXPECT_FALSE(ScanVisibility(kScanVisible, g_visibilityGrid.data(), image.bits.data(), image.stride,
                                            hooks));
                bool subset = true;
                for (size_t b = 0; b < fresh.bits.size(); ++b)
                    subset = subset && (image.bits[b] & fresh.bits[b]) == fresh.bits[b];
                EXPECT_TRUE(subset);
            }
            EXPECT_EQ(shown, "Break");
            SetHeadlessPumpCallback(nullptr);
            SetHeadlessKeyDown(key::kEscape, false);
            // The rerun over the same window state.
            if (!g_visibilityGridValid) {
                ASSERT_EQ(BuildVisibilityGrid(hooks), -1);
            }
            ASSERT_TRUE(InvisibleVisibilityImage(n, image));
            EXPECT_TRUE(ScanVisibility(kScanVisible, g_visibilityGrid.data(), image.bits.data(), image.stride, hooks));
            EXPECT_TRUE(image.bits == fresh.bits);
        }
}

// The window's runs (map size 1024): what the user does at a poll (closing the window,
// discarding the image, another map size) stops the run or waits; the program is busy and
// the controls held meanwhile.
TEST_F(VisibilityStop, TheWindowHoldsItsControlsWhileARunPolls) {
    int32_t polls = 0;
    SetHeadlessPumpCallback([&] { ++polls; });
    g_visibilityObserver = kFlatObserver;
    const std::vector<uint8_t> fresh = FreshRun();
    SetHeadlessPumpCallback(nullptr);
    ASSERT_TRUE(EveryCellSeen(fresh.data(), 1024, 128));
    ResetImageSlots();
    ResetVisibility();
    const int32_t buildPolls = polls - 4 * 1024;
    ASSERT_GT(buildPolls, 0);

    enum Act { kClose, kDiscard, kMapSize };
    const char* const names[] = {"window closed", "image discarded", "map size"};
    std::vector<int32_t> at = {buildPolls, buildPolls + 1};
    std::mt19937 random(20261214);
    for (int32_t k = testsupport::RandomCaseCount(1); k > 0; --k)
        at.push_back(std::uniform_int_distribution<int32_t>(buildPolls + 2, polls)(random));
    for (const Act act : {kClose, kDiscard, kMapSize})
        for (const int32_t stopAt : at) {
            SCOPED_TRACE(std::string(names[act]) + " at poll " + std::to_string(stopAt) + " of " +
                         std::to_string(polls));
            g_visibilityObserver = kFlatObserver;
            auto* dlg = new CVisibilityDlg;
            std::string shown;
            dlg->status = [&](const std::string& t) { shown = t; };
            dlg->SetMapSize(1024);
            int32_t pump = 0;
            CVisibilityDlg::Enables during{true, true, true, true};
            SetHeadlessPumpCallback([&] {
                if (++pump != stopAt) return;
                during = dlg->ControlStates();
                EXPECT_TRUE(IsBusy());
                switch (act) {
                    case kClose: CloseVisibilityWindow(); break;
                    case kDiscard: dlg->OnDiscardImage(); break;
                    case kMapSize: dlg->SetMapSize(2048); break;
                }
            });
            dlg->CreateVisibilityImage();
            SetHeadlessPumpCallback(nullptr);
            EXPECT_FALSE(IsBusy());
            ASSERT_EQ(g_visibilityDlg, dlg);
            EXPECT_FALSE(during.create || during.discard || during.scan || during.outOfRange);
            const bool stops = act == kClose;
            EXPECT_EQ(shown, stops ? "Break" : "Complete");
            if (stopAt <= buildPolls && stops) {
                // Stopped in the grid: no grid and no image.
                EXPECT_EQ(g_visibilityGridValid, 0);
                EXPECT_EQ(g_bgImage.loaded, 0);
                EXPECT_EQ(UsedImageSlotCount(), 0);
            } else {
                ASSERT_EQ(g_visibilityGridValid, 1);
                ASSERT_EQ(g_bgImage.loaded, 1);
                ASSERT_EQ(g_bgImage.width, 1024);
                EXPECT_EQ(g_bgImagePath, "AREAMAP01.TIF");
                const bool same = std::equal(fresh.begin(), fresh.end(), g_bgImage.pixels);
                EXPECT_EQ(same, !stops);
            }
            if (stops) {
                // The rerun, with the same observer.
                EXPECT_TRUE(dlg->ControlStates().create);
                dlg->CreateVisibilityImage();
                ASSERT_EQ(g_bgImage.width, 1024);
                EXPECT_TRUE(std::equal(fresh.begin(), fresh.end(), g_bgImage.pixels));
                EXPECT_EQ(shown, "Complete");
            }
            delete dlg;
            ResetImageSlots();
            ResetVisibility();
        }
}
}  // namespace

// The ground under the observer a hair below zero shows "H= 0.000m", not "H= -0.000m"; a
// field holding a zero shows it without a sign. Values that round away from zero keep it.
TEST_F(VisibilityTool, ZerosShowWithoutSign) {
    CVisibilityDlg dlg;
    std::string shown;
    dlg.status = [&shown](const std::string& t) { shown = t; };
    const struct {
        double ground;
        const char* status;
    } cases[] = {
        {-0.0, "H= 0.000m"}, {-1e-15, "H= 0.000m"}, {-0.0004, "H= 0.000m"}, {-0.0005, "H= -0.001m"}, {0.0004, "H= 0.000m"},
    };
    for (const auto& c : cases) {
        g_visibilityObserver.state = 1;
        g_visibilityObserver.groundElevation = c.ground;
        shown.clear();
        dlg.EditEntered(visctl::kNorth);
        EXPECT_EQ(shown, c.status) << c.ground;
    }
    g_visibilityObserver.east = -0.0;
    EXPECT_EQ(dlg.FieldText(visctl::kEast), " 0.000");
    g_visibilityObserver.east = -0.0004;
    EXPECT_EQ(dlg.FieldText(visctl::kEast), " -4e-04");
}

// Status-bar pane texts and the latitude/longitude display switch.
#include "shell/status_bar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "model/geodesy.h"
#include "model/terrain_data.h"
#include "model/zone_dialog.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "view/cursor_state.h"
#include "view/raster_primitives.h"
#include "view/view_state.h"
#include "../support/printed_zero.h"
#include "../support/random_count.h"

namespace {
// Each test starts from the same shared globals, since the pane functions read them: plane
// coordinates shown, no zone, world datum on, plan view, a valid cursor and press point at the
// origin, an 800×600 buffer at scale 1. TearDown turns the display and zone back off before the
// data model is released.
class StatusBar : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        ClearRecordedMessages();
        g_latLongDisplay = 0;
        g_planeZone = 0;
        g_useWorldDatum = 1;
        g_birdsEyeOn = 0;
        g_cursorValid = 1;
        g_cursorX = g_cursorY = 0;
        g_pressWorldX = g_pressWorldY = 0;
        // With the buffer at 800×600, the size panes show the buffer's extent divided by
        // g_viewScale: at scale 2 they read 400 and 300 metres.
        g_bufferMaxX = 800;
        g_bufferMaxY = 600;
        g_viewScale = 1;
    }
    void TearDown() override {
        g_latLongDisplay = 0;
        g_planeZone = 0;
        g_cursorValid = 0;
        ReleaseDataModel();
    }

    // StatusPaneText gives no text when the pane is to keep what it shows. That case maps to
    // "<kept>" so tests can compare it like any other text. leftDown tells it whether the left
    // button is held, which the distance and azimuth panes depend on.
    std::string Pane(int id, bool leftDown = false) {
        const auto text = StatusPaneText(id, m_geodesy, leftDown);
        return text ? *text : "<kept>";
    }

    // Puts the cursor on a latitude and longitude of the zone.
    void CursorAt(double latitude, double longitude) {
        // The forward conversion uses the same ellipsoid and zone the pane converts back with, and
        // writes straight into the cursor globals. An ASSERT in a helper returns only from the
        // helper, so the calling test runs on after a failure.
        ASSERT_TRUE(m_geodesy.ZoneGeographicToPlane(g_cursorX, g_cursorY, g_planeZone, latitude,
                                                    longitude));
    }

    Ellipsoid m_geodesy;
};
}  // namespace

// Commas go into the first run of digits only, every three digits counted from that run's right
// end. A leading minus stays in front and runs of three or fewer digits are left alone:
// "1234.5678" becomes "1,234.5678" with the fraction untouched.
TEST(FormatWithThousands, GroupsTheFirstRunOfDigits) {
    struct Case {
        const char* in;
        const char* want;
    };
    const Case cases[] = {
        {" 1234567 点", " 1,234,567 点"},
        {"1234567", "1,234,567"},
        {"-1234", "-1,234"},
        {"123", "123"},
        {"1000", "1,000"},
        {"12", "12"},
        {"7", "7"},
        {"", ""},
        {"点", "点"},
        {" 100000 点", " 100,000 点"},
        {"1234.5678", "1,234.5678"},     // only the first run
        {"x 12 345678", "x 12 345678"},  // the first run has two digits
        {" 0 点", " 0 点"},
        {" 2147483647 点", " 2,147,483,647 点"},
    };
    // FormatWithThousands edits its argument in place, so each case works on a copy of the input.
    for (const Case& c : cases) {
        std::string text = c.in;
        FormatWithThousands(text);
        EXPECT_EQ(text, c.want) << c.in;
    }
}

// 300 nines take a comma before every group of three but the first: 300/3 − 1 = 99 commas. Since
// 300 divides by three, the text starts "n=999," and ends ",999 end".
TEST(FormatWithThousands, LongRunsGrowTheText) {
    std::string text(300, '9');
    text = "n=" + text + " end";
    FormatWithThousands(text);
    EXPECT_EQ(text.size(), 2 + 300 + 99 + 4u);
    EXPECT_EQ(text.substr(0, 6), "n=999,");
    EXPECT_EQ(text.substr(text.size() - 8), ",999 end");
}

// Each part carries the value's sign, so −35.5 splits into −35, −30, 0. Seconds that would print
// as 60.0000 carry instead: 29′59.99996″ prints as 60.0000 and becomes 30′0″, while 29′59.99994″
// prints as 59.9999 and stays.
TEST(SplitDegrees, SplitsAndCarries) {
    struct Case {
        double in;
        int d, m;
        double s;
    };
    const Case cases[] = {
        {35.5, 35, 30, 0.0},
        {35.0, 35, 0, 0.0},
        {139.0 + 50.0 / 60, 139, 50, 0.0},
        {35.0 + 12.0 / 60 + 34.5678 / 3600, 35, 12, 34.5678},
        // Just below a full minute or degree: shown as the full one, never as 60.0000.
        {35.5 - 1e-10, 35, 30, 0.0},
        {35.0 + 29.0 / 60 + 59.99996 / 3600, 35, 30, 0.0},
        {35.0 + 29.0 / 60 + 59.99994 / 3600, 35, 29, 59.9999},
        {36.0 - 1e-12, 36, 0, 0.0},
        {-35.5, -35, -30, 0.0},
        {-35.0 - 1e-11, -35, 0, 0.0},
        {-35.0 - 29.0 / 60 - 59.99996 / 3600, -35, -30, 0.0},
        {-35.0 - 12.0 / 60 - 34.5678 / 3600, -35, -12, -34.5678},
    };
    for (const Case& c : cases) {
        const DegreesMinutesSeconds got = SplitDegrees(c.in);
        EXPECT_EQ(got.degrees, c.d) << c.in;
        EXPECT_EQ(got.minutes, c.m) << c.in;
        // 5e-5 is half the unit of the last printed digit of the seconds.
        EXPECT_NEAR(got.seconds, c.s, 5e-5) << c.in;
        // fabs of a NaN compares false with 0, so this catches seconds that came out as NaN.
        EXPECT_GE(std::fabs(got.seconds), 0.0);
        // Comparing the printed texts checks the carry at the precision the pane shows, where the
        // split either happened or did not.
        EXPECT_EQ(FormatString("%7.4f", got.seconds), FormatString("%7.4f", c.s)) << c.in;
    }
    // NaN and infinity give 0 degrees.
    EXPECT_EQ(SplitDegrees(NAN).degrees, 0);
    EXPECT_EQ(SplitDegrees(INFINITY).degrees, 0);
}

// A value a hair either side of x°29′59.99995″: the minute carries only where the seconds
// print as 60.0000. The texts are the exact decimal value of each double times 3600, rounded
// half-even to four decimals (python's decimal module).
TEST(SplitDegrees, CarriesExactlyWhereTheSecondsPrintAsSixty) {
    struct Case {
        double in;
        const char* text;
    };
    const Case cases[] = {
        {0.01666665277777777, "  0° 0′59.9999″"},  {0.016666652777777773, "  0° 0′59.9999″"},
        {0.016666652777777777, "  0° 0′59.9999″"}, {0.01666665277777778, "  0° 1′ 0.0000″"},
        {0.016666652777777784, "  0° 1′ 0.0000″"}, {35.4999999861111, " 35°29′59.9999″"},
        {35.499999986111106, " 35°29′59.9999″"},   {35.49999998611111, " 35°30′ 0.0000″"},
        {35.49999998611112, " 35°30′ 0.0000″"},    {35.49999998611113, " 35°30′ 0.0000″"},
    };
    for (const Case& c : cases) {
        // Each value is checked with both signs against one text, which is why the parts are
        // printed as absolute values.
        for (double sign : {1.0, -1.0}) {
            const DegreesMinutesSeconds got = SplitDegrees(sign * c.in);
            const std::string text =
                FormatString("%3d°%2d′%7.4f″", std::abs(got.degrees), std::abs(got.minutes), std::fabs(got.seconds));
            EXPECT_EQ(text, c.text) << sign * c.in;
        }
    }
}

// Both ellipsoids are checked. The second point traces as 131° − 10″ = 130°59′50″, and 1′2.5″ past
// 33° prints as " 1′ 2.5000″".
TEST_F(StatusBar, LatitudeAndLongitudeInDegreesMinutesSeconds) {
    g_latLongDisplay = 1;
    for (int key : {kEllipsoidBessel1841, kEllipsoidGrs1980}) {
        m_geodesy.SelectEllipsoid(key);
        g_planeZone = 9;
        CursorAt(35.5, 139.75);
        EXPECT_EQ(Pane(pane::kX), "B: 35°30′ 0.0000″") << key;
        EXPECT_EQ(Pane(pane::kY), "L:139°45′ 0.0000″") << key;
        g_planeZone = 2;
        CursorAt(33.0 + 1.0 / 60 + 2.5 / 3600, 131.0 - 10.0 / 3600);
        EXPECT_EQ(Pane(pane::kX), "B: 33° 1′ 2.5000″") << key;
        EXPECT_EQ(Pane(pane::kY), "L:130°59′50.0000″") << key;
    }
    // Converting valid points must raise no message box.
    EXPECT_TRUE(RecordedMessages().empty());
}

// Zones 0, 20 and −1 give plane coordinates even with the lat/long display on. Zone 9 with the
// display off does too. Each case is asked three times, standing for repeated cursor moves, so a
// refused zone gives the same text and no message every time. The number is rounded to three
// decimals and padded on the left to ten characters.
TEST_F(StatusBar, WithoutAZonePlaneCoordinatesAndNoMessage) {
    g_cursorX = -12345.6789;
    g_cursorY = 987.25;
    for (int display : {0, 1}) {
        for (int zone : {0, 20, -1, 9}) {
            if (zone == 9 && display == 1) continue;  // that one shows latitude
            g_latLongDisplay = display;
            g_planeZone = zone;
            for (int move = 0; move < 3; ++move) {
                EXPECT_EQ(Pane(pane::kX), "X : -12345.679") << zone;
                EXPECT_EQ(Pane(pane::kY), "Y :    987.250") << zone;
            }
        }
    }
    EXPECT_TRUE(RecordedMessages().empty());
}

// Far from the zone's origin the panes show latitude and longitude only where they name the
// cursor's place; past the pole they read 98 degrees, thousands of kilometres east a longitude
// of hundreds of millions of degrees. The angles below are PROJ's exact inverse (zone 9, GRS80).
TEST_F(StatusBar, LatLongOnlyWhereTheZoneSeriesHold) {
    struct Case {
        double x, y;
        const char* b;
        const char* l;
    };
    const Case cases[] = {
        {6e6, 0, "B: 89°51′30.0101″", "L:139°50′ 0.0000″"},      // 17 km short of the pole
        {-6e6, 0, "B:-18°-13′-3.0715″", "L:139°50′ 0.0000″"},    // south of the equator
        {-1e6, 4e5, "B: 26°55′21.9525″", "L:143°51′32.5729″"},
        {7e6, 0, "X : 7000000.000", "Y :      0.000"},            // past the pole
        {6e6, 2e5, "B: 88°12′14.0616″", "L:-134°-41′-20.4412″"},  // beside it: PROJ's 88.20390601, -134.68901144
        {0, 3e6, "B: 31°52′36.4150″", "L:170°53′33.2185″"},       // PROJ's 31.87678194, 170.89256070
        {-1.4e7, 0, "X : -14000000.000", "Y :      0.000"},        // past the south pole
    };
    // GRS80 matches the ellipsoid the expected angles were computed with.
    m_geodesy.SelectEllipsoid(kEllipsoidGrs1980);
    g_latLongDisplay = 1;
    g_planeZone = 9;
    for (const Case& c : cases) {
        g_cursorX = c.x;
        g_cursorY = c.y;
        EXPECT_EQ(Pane(pane::kX), c.b) << c.x << " " << c.y;
        EXPECT_EQ(Pane(pane::kY), c.l) << c.x << " " << c.y;
    }
    EXPECT_TRUE(RecordedMessages().empty());
}

// 800/2 gives 400.000 m and 600/2 gives 300.000 m. The point count passes through
// FormatWithThousands.
TEST_F(StatusBar, ViewSizeAndPointCount) {
    g_viewScale = 2;
    EXPECT_EQ(Pane(pane::kWidth), "横:    400.000m");
    EXPECT_EQ(Pane(pane::kHeight), "縦:    300.000m");
    g_pointCount = 1234567;
    EXPECT_EQ(Pane(pane::kPointCount), " 1,234,567 点");
    g_pointCount = 0;
    EXPECT_EQ(Pane(pane::kPointCount), " 0 点");
}

// Without a valid cursor every pane but the point count keeps its text, even with the button held.
TEST_F(StatusBar, WithoutACursorThePanesKeepTheirText) {
    g_cursorValid = 0;
    g_pointCount = 1500;
    for (int id : {pane::kX, pane::kY, pane::kWidth, pane::kHeight, pane::kDistance, pane::kAzimuth,
                   pane::kSpacer})
        EXPECT_EQ(Pane(id, true), "<kept>") << id;
    EXPECT_EQ(Pane(pane::kPointCount), " 1,500 点");
}

// In bird's-eye view, X and width get a single space and Y and height get an empty text. Distance
// and azimuth keep theirs.
TEST_F(StatusBar, BirdsEyeBlanksTheCoordinateAndSizePanes) {
    g_birdsEyeOn = 1;
    g_latLongDisplay = 1;
    g_planeZone = 9;
    EXPECT_EQ(Pane(pane::kX), " ");
    EXPECT_EQ(Pane(pane::kY), "");
    EXPECT_EQ(Pane(pane::kWidth), " ");
    EXPECT_EQ(Pane(pane::kHeight), "");
    EXPECT_EQ(Pane(pane::kDistance, true), "<kept>");
    EXPECT_EQ(Pane(pane::kAzimuth, true), "<kept>");
}

// X runs north and Y east. Distance is the hypotenuse of the offsets, and azimuth is clockwise
// from north, printed as degrees with minutes and seconds packed after the point. The 0.01 m case
// gives atan(0.001) = 0.0573° = 0°03′26″. West of north it is 360° minus that, 359°56′34″, shown
// as 359.5634. A point 0.6″ west of north reads 359°59′59″, while 0.4″ rounds up to 360 and is
// shown as 0.
TEST_F(StatusBar, DistanceAndAzimuthFromThePressPointWhileTheButtonIsHeld) {
    g_pressWorldX = 1000;
    g_pressWorldY = 2000;
    struct Case {
        double dx, dy;  // cursor - press (north, east)
        const char* distance;
        const char* azimuth;
    };
    const double r = 100;
    const double a = (30 + 30.0 / 60) * M_PI / 180;  // 30°30′
    const Case cases[] = {
        {3, 4, "距離:      5.000", "方位: 53.0748"},  // atan2(4, 3) = 53°07′48″
        {10, 0, "距離:     10.000", "方位: 0.0000"},
        {0, 10, "距離:     10.000", "方位: 90.0000"},
        {-10, 0, "距離:     10.000", "方位: 180.0000"},
        {0, -10, "距離:     10.000", "方位: 270.0000"},
        {r * std::cos(a), r * std::sin(a), "距離:    100.000", "方位: 30.3000"},
        {0.005, 0.005, "距離:      0.007", "方位: 0.0000"},  // within 0.01 of the press
        // A hundredth of a metre either side of north and south over 10 m: 0°03′26″ off.
        {10, 0.01, "距離:     10.000", "方位: 0.0326"},
        {10, -0.01, "距離:     10.000", "方位: 359.5634"},
        {-10, 0.01, "距離:     10.000", "方位: 179.5634"},
        {-10, -0.01, "距離:     10.000", "方位: 180.0326"},
        // Within half a second west of north it is north; beyond, the last second.
        {10, -1e-9, "距離:     10.000", "方位: 0.0000"},
        {10, -10 * std::tan(0.4 / 3600 * M_PI / 180), "距離:     10.000", "方位: 0.0000"},
        {10, -10 * std::tan(0.6 / 3600 * M_PI / 180), "距離:     10.000", "方位: 359.5959"},
    };
    // While the button is held the panes give new texts; once released, asking again leaves them
    // as they were.
    for (const Case& c : cases) {
        g_cursorX = g_pressWorldX + c.dx;
        g_cursorY = g_pressWorldY + c.dy;
        EXPECT_EQ(Pane(pane::kDistance, true), c.distance) << c.dx << " " << c.dy;
        EXPECT_EQ(Pane(pane::kAzimuth, true), c.azimuth) << c.dx << " " << c.dy;
        // Released: the last texts stay.
        EXPECT_EQ(Pane(pane::kDistance, false), "<kept>");
        EXPECT_EQ(Pane(pane::kAzimuth, false), "<kept>");
    }
}

// Turning the display on asks the chooser once with the current values: zone 7, data datum 0 from
// g_useWorldDatum, convert datum 0. Accepting zone 9 and datum 1 switches the display on and
// applies both choices to the globals.
TEST_F(StatusBar, LatLongDisplayAsksForTheZoneAndSwitchesOff) {
    g_planeZone = 7;
    g_useWorldDatum = 0;
    ZoneSelectValues seen;
    int asked = 0;
    auto choose = [&](ZoneSelectValues& v) {
        seen = v;
        ++asked;
        v.m_zone = 9;
        v.m_dataDatum = 1;
        return true;
    };
    ToggleLatLongDisplay(m_geodesy, choose);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(seen.m_zone, 7);
    EXPECT_EQ(seen.m_dataDatum, 0);
    EXPECT_EQ(seen.m_convertDatum, 0);
    EXPECT_EQ(g_latLongDisplay, 1);
    EXPECT_EQ(g_planeZone, 9);
    EXPECT_EQ(g_useWorldDatum, 1);
    EXPECT_DOUBLE_EQ(m_geodesy.m_a, 6378137.0);

    // Turning it off skips the chooser and leaves the zone chosen last.
    ToggleLatLongDisplay(m_geodesy, choose);  // on -> off without asking
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(g_latLongDisplay, 0);
    EXPECT_EQ(g_planeZone, 9);

    // A cancelled chooser changes nothing, even though it wrote zone 1 into its values.
    ToggleLatLongDisplay(m_geodesy, [](ZoneSelectValues& v) {
        v.m_zone = 1;
        v.m_dataDatum = 0;
        return false;  // cancelled
    });
    EXPECT_EQ(g_latLongDisplay, 0);
    EXPECT_EQ(g_planeZone, 9);
    EXPECT_EQ(g_useWorldDatum, 1);
    EXPECT_TRUE(RecordedMessages().empty());
}

// Accepting with zone 0 applies nothing, neither the zone nor the datum. Exactly one message is
// recorded, and it names the zone system by "系".
TEST_F(StatusBar, LatLongDisplayRefusesADialogLeftWithoutZone) {
    g_planeZone = 4;
    ToggleLatLongDisplay(m_geodesy, [](ZoneSelectValues& v) {
        v.m_zone = 0;
        v.m_dataDatum = 0;
        return true;
    });
    EXPECT_EQ(g_latLongDisplay, 0);
    EXPECT_EQ(g_planeZone, 4);
    EXPECT_EQ(g_useWorldDatum, 1);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_NE(RecordedMessages()[0].text.find("系"), std::string::npos);
}

// With no points loaded, mouse moves and presses leave the cursor invalid and the globals at 0.
// With points, the world offset is pixels divided by scale: 20 px up gives X +10 and 10 px right
// gives Y +5, so 5010 and −1995. The press 10 px left gives Y −5.
TEST_F(StatusBar, TheCursorFollowsTheMouseOnlyWithData) {
    g_cursorValid = 0;
    g_viewportCenterX = 400;
    g_viewportCenterY = 300;
    g_viewCenterX = 5000;
    g_viewCenterY = -2000;
    g_viewScale = 2;
    TrackCursorAt(410, 280);
    TrackPressAt(410, 280);
    EXPECT_EQ(g_cursorValid, 0);
    EXPECT_EQ(g_cursorX, 0);
    EXPECT_EQ(g_pressWorldX, 0);
    g_pointCount = 3;
    TrackCursorAt(410, 280);  // 10 px east, 20 px north
    EXPECT_EQ(g_cursorValid, 1);
    EXPECT_DOUBLE_EQ(g_cursorX, 5010);
    EXPECT_DOUBLE_EQ(g_cursorY, -1995);
    TrackPressAt(390, 300);
    EXPECT_DOUBLE_EQ(g_pressWorldX, 5000);
    EXPECT_DOUBLE_EQ(g_pressWorldY, -2005);
}

// The cursor's coordinates near the origin and near 1e7: a reading that rounds to zero
// carries no sign, a far one keeps every digit.
TEST_F(StatusBar, CoordinatesRoundingToZeroTakeNoSign) {
    struct Case {
        double value;
        const char* x;
        const char* y;
    };
    const Case cases[] = {
        {-0.0, "X :      0.000", "Y :      0.000"},
        {-1e-15, "X :      0.000", "Y :      0.000"},
        {-0.0004, "X :      0.000", "Y :      0.000"},
        {-0.00049999999999999, "X :      0.000", "Y :      0.000"},
        {-0.0005000000000001, "X :     -0.001", "Y :     -0.001"},
        {0.0004999, "X :      0.000", "Y :      0.000"},
        {-0.0006, "X :     -0.001", "Y :     -0.001"},
        {9999999.9996, "X : 10000000.000", "Y : 10000000.000"},
        {-9999999.9994, "X : -9999999.999", "Y : -9999999.999"},
        {12345678.9, "X : 12345678.900", "Y : 12345678.900"},
        {-12345678.0625, "X : -12345678.062", "Y : -12345678.062"},
    };
    for (const Case& c : cases) {
        g_cursorX = g_cursorY = c.value;
        EXPECT_EQ(Pane(pane::kX), c.x) << c.value;
        EXPECT_EQ(Pane(pane::kY), c.y) << c.value;
    }
    // Drawn on and a hair beside the rounding edges of zero, some moved by 1e6.
    std::mt19937_64 rng(97011);
    const int32_t n = testsupport::RandomCaseCount(400);
    for (int32_t k = 0; k < n; ++k) {
        g_cursorX = testsupport::DrawNearPrintedZero(rng);
        g_cursorY = -g_cursorX;
        for (int id : {pane::kX, pane::kY}) {
            const double value = id == pane::kX ? g_cursorX : g_cursorY;
            const std::string text = Pane(id);
            ASSERT_GT(text.size(), 4u);
            // Four characters of prefix come off, then leading spaces, so the number can be parsed
            // back.
            std::string number = text.substr(4);
            number.erase(0, number.find_first_not_of(' '));
            // The start value lies outside any tolerance, so a parse that reports success without
            // writing still fails the check.
            double back = 1e300;
            ASSERT_TRUE(ParseNumberField(number, &back)) << text;
            EXPECT_NE(number, "-0.000") << value;
            // The reading must lie within half a thousandth of the value, with 1e-9 of slack for
            // the double arithmetic.
            EXPECT_LE(std::fabs(back - value), 0.0005 + 1e-9) << text << " " << value;
        }
    }
}

// A number too long for its pane would run past the pane's edge, and the digits in sight
// would read as another number: each pane's number keeps to the width the pane was made for
// (13 characters for X and Y, 12 for the sizes and the distance) and reads back as the value
// to the digits it shows, on, a hair beside and far beyond the last that fits.
TEST_F(StatusBar, NumbersTooLongForTheirPaneShowWithAnExponent) {
    // The values straddle the widths: 9999999.9996 rounds up to one more digit. Huge and tiny
    // values need an exponent to fit.
    const double values[] = {0, 12.3456, -0.0004, 9999999.999, 9999999.9996, 99999999.999, 99999999.9996,
                             -99999999.999, -99999999.9996, 999999999.9994, 1e9, 123456789.123, 1e15, -1e15,
                             1e300, -1e300, 1.5e308, 5e-324};
    for (const double v : values) {
        SCOPED_TRACE(FormatString("%.17g", v));
        g_cursorX = v;
        g_cursorY = -v;
        g_pressWorldX = g_pressWorldY = 0;
        // The scale makes the width pane show |v|. A value of 5e-324 gives an infinite scale and a
        // width of 0.
        g_viewScale = 800 / std::fabs(v == 0 ? 1 : v);
        if (!(g_viewScale > 0)) continue;
        const struct {
            int id;
            const char* prefix;
            const char* suffix;
            size_t width;
            double value;
            bool pressed;
        } panes[] = {
            {pane::kX, "X : ", "", 13, v, false},
            {pane::kY, "Y : ", "", 13, -v, false},
            {pane::kWidth, "横: ", "m", 12, 800 / g_viewScale, false},
            {pane::kDistance, "距離: ", "", 12, std::hypot(v, v), true},
        };
        for (const auto& p : panes) {
            // Values that overflow are skipped: hypot(1.5e308, 1.5e308) is about 2.1e308, past the
            // largest double, so it is infinite.
            if (!std::isfinite(p.value)) continue;
            const std::string text = Pane(p.id, p.pressed);
            const std::string prefix = p.prefix, suffix = p.suffix;
            ASSERT_EQ(text.substr(0, prefix.size()), prefix);
            ASSERT_GE(text.size(), prefix.size() + suffix.size());
            ASSERT_EQ(text.substr(text.size() - suffix.size()), suffix);
            const std::string number = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
            EXPECT_LE(number.size(), p.width) << text;
            double shown = 0;
            if (!ParseNumberField(number, &shown)) {
                ADD_FAILURE() << text;
                continue;
            }
            // The number read back must be within half a thousandth of the value, or within 5e-5
            // of its size when an exponent cut the digits.
            EXPECT_NEAR(shown, p.value, std::max(0.0005 + 1e-9, 5e-5 * std::fabs(p.value))) << text;
        }
    }
}

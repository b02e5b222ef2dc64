#pragma once
// Average-end-area earthwork: the plan sections read from a plan cross-section file, the
// cut and fill areas between each section's ground and plan lines, their means and the
// volumes between consecutive sections, with running totals, diverted soil and balance.
// Every quantity is rounded when it is computed, so the printed values add up by hand.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>
#include <utility>

struct CrossSection;

extern double g_diversionRate;
extern double g_areaTolerance;  // a region or side area below it counts as 0
extern int32_t g_areaDecimals;
extern int32_t g_meanAreaDecimals;
extern int32_t g_volumeDecimals;
extern int32_t g_distanceDecimals;

extern double g_totalCut;
extern double g_totalFill;
extern double g_divertedVolume;
extern double g_earthBalance;  // not negative: surplus; negative: deficit
// 1 once CalcEarthwork filled the plan records; a new plan file empties them again.
extern int32_t g_earthworkComputed;
// Whether the plan records hold results of a calculation on the current and plan
// sections still loaded (a route read again, or sections calculated again, do not).
bool EarthworkResultsHeld();

// The first section with a plan that was cut where its station no longer stands (the route
// computed again since, or its station gone), 0 when none: its ground is not this route's.
int32_t DisplacedEarthworkSection();

// Why the loaded sections give no volumes, or "" when they can: a section of another place
// (above), fewer than two sections with a plan, no distance between any two of them, or a
// leg that goes back.
std::string EarthworkDistanceProblem();

// Settings, totals and the earthwork file state at their start values.
void InitEarthworkDefaults();

// Matches the sections of the plan file `path` to the current sections by added distance
// and closes each plan line against the ground. The plan records are emptied first, so
// a section the file does not reach has no plan. 0 when read; -1 (nothing changed) when
// there are no stations, no current sections or the file cannot be opened; -2 (nothing
// changed, told) when the file is empty, ends early, holds a damaged line, or none of its
// sections (it may hold none) lies at the added distance of a current section.
int32_t ReadPlanOdnFile(const std::filesystem::path& path);

// Meeting point of the probe (x1, y1)-(x2, y2), in (offset, height), with the ground line
// of one side (0 left, 1 right) of `section`: 1 and the point, or 0.
int32_t ClosePlanSlopeWithGround(int32_t side, double x1, double y1, double x2, double y2,
                                 const CrossSection& section, double* offset, double* height);

// A work line in (offset, height), points from index 0.
struct EarthworkLine {
    std::vector<double> offset;
    std::vector<double> height;
    int32_t Count() const { return static_cast<int32_t>(offset.size()); }
    void Add(double o, double h) { offset.push_back(o), height.push_back(h); }
};

struct SideAreas {
    double cut = 0;
    double fill = 0;
};

// Cut and fill areas of one side (0 left, 1 right) between its ground line (point 1 the
// centre) and its plan line; each region rounded to the area decimals, below the area
// tolerance 0.
SideAreas CalcCutFillAreas(int32_t side, const EarthworkLine& ground, const EarthworkLine& plan);

// Whether section i stands off the centre line, so no leg of the earthwork: at an auxiliary
// station of an angle IP (going back in chainage) or at an arbitrary section (drawn anywhere,
// at an added distance of 0 after the route).
bool OffLineEarthworkSection(int32_t i);

// The distance of section i from the section before it on the centre line, as the volumes
// use it and the list shows it: rounded to the distance decimals; 0 for one off the line.
double EarthworkSingleDistance(int32_t i);

// Every section's areas, means and volumes into its plan record, and the totals.
void CalcEarthwork();

// The sections on the centre line with a plan whose cut line met no ground: their areas
// count as 0 whatever the plan, so the legs beside them carry at most half their volumes.
std::vector<int32_t> EarthworkSectionsWithoutGround();
// The sections on the centre line with ground but no plan point (the plan file has no
// section at their added distance): their areas count as 0 too.
std::vector<int32_t> EarthworkSectionsWithoutPlan();
// The sides (section, 0 left / 1 right) of the other sections on the centre line with a
// plan point 1 mm or more from the centre but no ground beyond it: their areas count as 0 too.
std::vector<std::pair<int32_t, int32_t>> EarthworkSidesWithoutGround();

// Marks every plan point by the ground near it within `distance`; with adjust != 0 moves
// the near points onto each other.
void AdjustCrossSectionPoints(double distance, int32_t adjust);

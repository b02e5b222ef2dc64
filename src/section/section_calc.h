#pragma once
// Cross sections of every route station: from the TIN (or the mesh), from the contour
// lines, from the random points near each cut line, and the dense simple sections.
// Each returns the answer to the closing "save?" question (6 Yes, 7 No), or 3 when it
// could not start (after a message) or was stopped (the stop key or the progress window
// closed, then confirmed): the sections held before are kept.
#include <cstdint>
#include <string>
#include <vector>

struct SectionProfile;

constexpr int32_t kSectionCalcNotStarted = 3;

// source 0 TIN edges; -1 mesh nodes and mesh-section points; other values both.
int32_t CalcSectionsFromTin(int32_t source);
// source 0 contour lines; -1 mesh nodes; other values both.
int32_t CalcSectionsFromContours(int32_t source);
int32_t CalcSectionsFromPoints();
int32_t CalcSimpleSections();

// The stored simple sections (the simple-section work file, one record per station).
extern int32_t g_simpleSectionCount;
// Loads simple section k (1..g_simpleSectionCount) into g_profile; false when missing.
bool ReadSimpleSection(int32_t k);
// Appends g_profile as the next simple section; false when it could not be written.
bool AppendSimpleSection();
// Empties the simple-section work file; false (after a message) when it cannot be made.
bool ResetSimpleSections();
// Simple sections gathered beside the work file, which take its place only when all of them
// are there: a read that fails part way leaves the sections in memory as they were.
class SimpleSectionsReplacement {
public:
    SimpleSectionsReplacement();  // not Started() (after a message) when its file cannot be made
    ~SimpleSectionsReplacement();  // what was not committed goes
    SimpleSectionsReplacement(const SimpleSectionsReplacement&) = delete;
    SimpleSectionsReplacement& operator=(const SimpleSectionsReplacement&) = delete;
    bool Started() const { return m_started; }
    // g_profile, or the record given, as the next section; false when it could not be written.
    bool Append();
    bool Append(const SectionProfile& record);
    // The gathered sections become the simple sections; false (after a message, the
    // sections as they were) when the file could not take the work file's place.
    bool Commit();

private:
    std::string m_path;
    std::vector<long> m_offsets;
    bool m_started = false;
};
// The XY swap of the stored simple sections: each record becomes the one the swapped
// stations would cut (plan positions swapped, distances turned, pieces reversed); twice gives
// back every record. False (after a message) when the work file could not be rewritten: it
// stays as it was.
bool SwapSimpleSectionAxes();
// Counts every change of the work file's records, so that a save can tell whether what it
// stored is still what is there.
uint64_t SimpleSectionsEdition();

// The poll of the section calculation's loops: at most every LongLoopPollInterval() ms a
// message is passed on and, when the stop key was pressed (or the progress window closed),
// the stop question asked. True when the user confirms.
class SectionStopPoll {
public:
    bool Stopped();

private:
    uint32_t m_last = 0;
    bool m_first = true;
};

// The crossing phase finds the stations near each source element through a grid of
// the cut lines; tests turn it off to compare with the plain scan of every pair.
void SetSectionCrossingIndex(bool on);

// Message texts.
extern const char* const kSectionCalcDoneQuestion;  // 5595
extern const char* const kNoStationsMessage;
extern const char* const kSectionCalcStopQuestion;

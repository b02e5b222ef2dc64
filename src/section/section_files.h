#pragma once
// The section files beside a route document: the cross-section file (.ODN, ground line
// of every section), the longitudinal file (.JDN, one line per section and the CROSS list
// of longitudinal-line crossings) and the simple-section file (.QDN, comma-separated).
// All are CP932 text with CR LF line ends; the .ODN and .JDN are read by fixed columns.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ReplacingFile;
struct CrossSection;
struct LongCrossing;
struct StationRecord;

// The earthwork's file state, kept between openings of its dialog.
extern std::string g_earthworkCurrentPath;  // current-ground .ODN last read
extern int32_t g_earthworkCurrentLoaded;
extern std::string g_earthworkPlanPath;  // plan .ODN last read
extern int32_t g_earthworkPlanLoaded;
extern std::string g_earthworkOutputPath;  // where the .SD2 and .OPL go

// What the earthwork names as its current ground when the sections were calculated and
// not yet written to a file.
extern const char* const kSectionsInMemoryText;
// The sections were calculated: the earthwork's current ground is what memory holds, and
// a plan matched against the sections before no longer counts.
void NoteSectionsCalculated();

// Replaces the cross sections with those of <path>.ODN (found without regard to case) and
// places their points on the plan through the route stations of the same added distance.
// 0 when read; -1 (sections as they were, nothing told) when there are no stations or no
// such file; -2 (sections as they were, told with the file and its line where there is
// one) when one is there that cannot be opened or read (a folder of its name, no
// permission), is empty, ends inside a section, holds a line that is not of its layout, or
// when memory fails. A file told of is noted (NoteUnreadCompanion): a route saved without
// sections leaves it for the user to mend.
int32_t ReadOdnFile(const std::filesystem::path& path);

// The station section k at `distance` was made for, among stations 1 to count: station k
// when it lies within the rounding of the file's three decimals, else the nearest within
// `tolerance` (of equals station k, else the last or the first); 0 when none is. Stations
// a few millimetres apart each keep their own section.
int32_t NearestStation(int32_t k, double distance, double tolerance, bool lastOfEquals, int32_t count);
// The same within 0.01 among all stations, of equals the last.
int32_t StationOfSection(int32_t k, double distance);
// Whether section `s` was cut where station `st` stands now: its centre within a
// millimetre and, where both tell it, its cut line turned less than a millimetre at the
// stake. A section whose place is not known (no centre and no cut direction: read when no
// station stood at its chainage) is taken as standing there.
bool SectionStandsAtStation(const CrossSection& s, const StationRecord& st);
// Whether the section knows where it was cut (a centre or a cut direction).
bool SectionPlaceKnown(const CrossSection& s);
// The point of the route at `distance` where the CROSS list puts its crossings: station
// `station` (or another on the line) when it stands within the rounding of the file's
// three decimals, else on the chord from the station before to the next on the line.
// False before the first station and past the last.
bool RoutePointAtDistance(double distance, int32_t station, double* x, double* y);
// Whether crossing c lies where the route stands now: within a millimetre of the route's
// point at its distance. A crossing whose place is not known is taken as lying there.
bool CrossingStandsOnRoute(const LongCrossing& c);
// Names section k as one cut before the route was computed again (the first line of the
// messages that leave such sections out).
std::string DisplacedSectionText(int32_t k);

// The CROSS list of <path>.JDN, each crossing placed on the route at its distance (as the
// sections of the .ODN are). 0 when the file was read (also without a list); -1 (list
// emptied, nothing told) when there are no stations or no such file; -2 (list as it was,
// told) when one is there that cannot be opened or read, is empty, ends early, holds a
// damaged line or a list whose count disagrees with its lines, or when memory fails.
int32_t ReadJdnFile(const std::filesystem::path& path);

// The layout of a cross-section file, shared by the current-ground and the plan reader:
// five header lines, then per section its section line, its point lines and an end line
// beginning with "E". Blank lines hold nothing. Every line is checked before it is handed
// on, so a reader that keeps what it is handed until the end takes all or nothing.
struct OdnSectionLine {
    std::string_view name;  // columns 4-15, trailing blanks removed
    double distance, height, height2;
    int32_t flag;  // columns 52-54: the section's estimated-centre flag, or a plan's kind
};
struct OdnLayoutReader {
    virtual ~OdnLayoutReader() = default;
    virtual void Section(const OdnSectionLine& section) = 0;
    // name: the text from column 22 on (empty when the line is shorter).
    virtual void Point(double offset, double height, std::string_view name) = 0;
};
// 0 when read; -1 when the file cannot be opened; -2, told (the file and the line at
// fault, or the memory), when it is refused.
int32_t ReadOdnLayout(const std::filesystem::path& file, OdnLayoutReader& reader);

// Whether `value` printed with three decimals takes no more than the `width` columns its
// field has: a wider one runs into the next field, and readers of the columns refuse the
// file or take a cut number. Never for NaN or infinity.
bool FitsSectionColumn(double value, int width);
// The message that refuses writing `file` (its name as the user knows it) because a
// number of section k (name: its fixed char field of `size`) does not fit its columns.
std::string SectionColumnsRefusalText(int32_t k, const char* name, size_t size, const char* file);

// kind 0: <path>.ODN and <path>.JDN; 1: the .ODN only; 2: the .JDN only. 0 when written;
// -1 when a file could not be written (told, no partial file left, the pair as it was). A
// written .ODN holds the sections in memory and becomes the earthwork's current-ground file.
int32_t WriteOdnJdnFiles(const std::filesystem::path& path, int32_t kind);
// The same in two steps, for a caller that puts the files in place together with its own
// (CommitAll): OpenOdnJdnFiles writes them into temporaries beside <path> (false after a
// message: numbers their columns cannot hold, a file that cannot be made), and once they
// are in place OdnJdnFilesPlaced notes the .ODN as the earthwork's.
bool OpenOdnJdnFiles(const std::filesystem::path& path, int32_t kind,
                     std::vector<std::unique_ptr<ReplacingFile>>& files);
void OdnJdnFilesPlaced(const std::filesystem::path& path, int32_t kind);
// The message that refuses writing the files of `kind`, "" when their numbers fit.
std::string OdnJdnColumnsRefusal(int32_t kind);
// `odn` and `jdn` as <path>.ODN and <path>.JDN by kind (0 both, 1 the .ODN, 2 the .JDN,
// others neither). The two of kind 0 are both new or both as they were: a .JDN of other
// sections beside the .ODN is read as theirs. False after a message.
bool WriteSectionTexts(const std::filesystem::path& path, int32_t kind, std::string_view odn, std::string_view jdn);
// The file texts, as written.
std::string FormatOdnText();
std::string FormatJdnText();

// The simple sections as <path>.QDN. Nothing is written without simple sections (0).
// -1 when the work file cannot be read or the file not written (told).
int32_t WriteQdnFile(const std::filesystem::path& path);
// The text WriteQdnFile writes; false when the work file cannot be read (told).
bool FormatQdnText(std::string& out);
// Rebuilds the simple-section work file from <path>.QDN (found without regard to case).
// 0 when there is no such file (the simple sections stay), the count of sections read,
// or -1 when one is there that cannot be opened or read (told with its name), a field
// that must be a number is not one or the file was cut inside its last line (told with
// its line) or the work file could not be written (told); after -1 the simple sections
// stay as they were.
int32_t ReadQdnFile(const std::filesystem::path& path);

// Fixed-column field of a line: columns first..last counted from 1, clipped to the line.
std::string_view ColumnField(std::string_view line, size_t first, size_t last);
// The field's number; 0 for a blank field (and for one that is no number: the readers
// check their fields before they take them).
double ColumnNumber(std::string_view line, size_t first, size_t last);

#pragma once
// Text files damaged the ways disks, transfers and editors damage them: cut, a byte
// changed, a NUL put in, a line doubled or dropped, line ends mixed, a byte-order mark in
// front. A probe reads each and judges it against what the undamaged file gave.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "sanitizers.h"

namespace testsupport {

// The lines of `text`, each with its own line end (CR LF, LF or CR); the last one may have
// none.
inline std::vector<std::string> LinesWithEnds(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        line += text[i];
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
            lines.push_back(line);
            line.clear();
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

inline std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l;
    return text;
}

enum class Damage {
    kByteChanged,
    kNulInserted,
    kLineDoubled,
    kLineDropped,
    kLineEndsMixed,  // every line end replaced by LF, CR LF or CR; a BOM in front now and then
    kCount
};

struct DamagedText {
    std::string bytes;
    std::string what;
    bool harmless = false;  // the file holds what it held: a reader must read it alike
};

// `text` with one damage of `kind`, drawn from `random`.
inline DamagedText Damaged(const std::string& text, Damage kind, std::mt19937& random) {
    std::vector<std::string> lines = LinesWithEnds(text);
    DamagedText d;
    if (lines.empty()) return {text, "empty", true};
    const size_t n = random() % lines.size();
    switch (kind) {
        case Damage::kByteChanged: {
            const size_t at = random() % text.size();
            d.bytes = text;
            d.bytes[at] = static_cast<char>(random() % 256);
            d.what = "byte " + std::to_string(at) + " changed";
            d.harmless = d.bytes == text;
            break;
        }
        case Damage::kNulInserted: {
            const size_t at = random() % (text.size() + 1);
            d.bytes = text;
            d.bytes.insert(at, 1, '\0');
            d.what = "NUL at byte " + std::to_string(at);
            break;
        }
        case Damage::kLineDoubled:
            lines.insert(lines.begin() + static_cast<long>(n), lines[n]);
            d.bytes = JoinLines(lines);
            d.what = "line " + std::to_string(n + 1) + " doubled";
            break;
        case Damage::kLineDropped:
            lines.erase(lines.begin() + static_cast<long>(n));
            d.bytes = JoinLines(lines);
            d.what = "line " + std::to_string(n + 1) + " dropped";
            break;
        default: {
            for (std::string& l : lines) {
                while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
                const uint32_t r = random() % 3;
                l += r == 0 ? "\n" : r == 1 ? "\r\n" : "\r";
            }
            const bool bom = random() % 2 == 0;
            d.bytes = (bom ? "\xEF\xBB\xBF" : "") + JoinLines(lines);
            d.what = bom ? "line ends mixed, a BOM in front" : "line ends mixed";
            d.harmless = true;
            break;
        }
    }
    return d;
}

// How many bytes at each end of a file to cut at: fewer under the sanitizers, where every
// read costs several times as much.
inline size_t CutEnds(size_t normal) { return UnderSanitizers() ? normal / 5 : normal; }

// The places to cut a file of `size` bytes at: every one for a small file, else the first
// and last `ends` bytes and `sample` drawn between them.
inline std::vector<size_t> CutPlaces(size_t size, size_t ends, int32_t sample, std::mt19937& random) {
    std::vector<size_t> cuts;
    if (size <= 2 * ends) {
        for (size_t at = 0; at < size; ++at) cuts.push_back(at);
        return cuts;
    }
    for (size_t at = 0; at < ends; ++at) cuts.push_back(at);
    for (size_t at = size - ends; at < size; ++at) cuts.push_back(at);
    for (int32_t k = 0; k < sample; ++k) cuts.push_back(ends + random() % (size - 2 * ends));
    return cuts;
}

// Feeds read(what, bytes, mustRead, mayRead) the file cut at each of CutPlaces' places (a
// cut that leaves `wholeFrom` bytes or more may and must be read, a shorter one neither),
// then damaged `damages` times, the kinds in turn (any may be read, a harmless one must be).
// Stops at the first failure.
template <class Read>
void ReadCutAndDamaged(const std::string& whole, size_t wholeFrom, size_t ends, int32_t cuts, int32_t damages,
                       std::mt19937& random, Read read) {
    for (const size_t cut : CutPlaces(whole.size(), ends, cuts, random)) {
        read("cut at " + std::to_string(cut), whole.substr(0, cut), cut >= wholeFrom, cut >= wholeFrom);
        if (::testing::Test::HasFailure()) return;
    }
    for (int32_t k = 0; k < damages; ++k) {
        const DamagedText d = Damaged(whole, static_cast<Damage>(k % static_cast<int32_t>(Damage::kCount)), random);
        read(d.what, d.bytes, d.harmless, true);
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace testsupport

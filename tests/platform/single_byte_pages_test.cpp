// The single-byte code pages drawings name, decoded letter for letter: checked against
// Python's tables and Unicode's decompositions (tests/data/text_encodings/code_pages.txt).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "../support/random_count.h"
#include "../support/test_data.h"

namespace {

struct Page {
    std::map<int, char32_t> bytes;  // 0x80-0xFF that the page defines
    std::vector<int> letters;       // letters and marks, ASCII letters among them
    std::vector<int> undefined;
};

struct Tables {
    std::map<std::string, Page> pages;
    std::map<char32_t, std::u32string> decompositions;
    std::map<char32_t, int> classes;
};

const Tables& LoadTables() {
    static const Tables t = [] {
        Tables t;
        std::ifstream in(TestData("text_encodings/code_pages.txt"));
        std::string line, kind;
        Page* page = nullptr;
        while (std::getline(in, line)) {
            std::istringstream f(line);
            f >> kind;
            if (kind == "P") {
                std::string name;
                f >> name;
                page = &t.pages[name];
                for (int c = 'A'; c <= 'z'; ++c)
                    if (std::isalpha(c)) page->letters.push_back(c);
            } else if (kind == "B") {
                std::string b, cp, cat;
                f >> b >> cp >> cat;
                const int byte = std::stoi(b, nullptr, 16);
                page->bytes[byte] = static_cast<char32_t>(std::stoul(cp, nullptr, 16));
                if (cat != "-") page->letters.push_back(byte);
            } else if (kind == "D") {
                std::string c, part;
                f >> c;
                std::u32string seq;
                while (f >> part) seq += static_cast<char32_t>(std::stoul(part, nullptr, 16));
                t.decompositions[static_cast<char32_t>(std::stoul(c, nullptr, 16))] = seq;
            } else if (kind == "C") {
                std::string c;
                int cls = 0;
                f >> c >> cls;
                t.classes[static_cast<char32_t>(std::stoul(c, nullptr, 16))] = cls;
            }
        }
        for (auto& [name, p] : t.pages)
            for (int b = 0x80; b <= 0xFF; ++b)
                if (!p.bytes.count(b)) p.undefined.push_back(b);
        return t;
    }();
    return t;
}

std::u32string FromUtf8(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t v = n == 1 ? c : c & (0x7F >> n);
        for (int k = 1; k < n && i + k < s.size(); ++k) v = v << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out += v;
        i += n;
    }
    return out;
}

// Canonical decomposition with the marks after each letter sorted: equal for texts with the
// same letters and marks, whichever compositions a decoder chose. (glibc's Vietnamese page
// makes Ó and a tilde Ṍ, whose tilde comes first: no mark is lost, so that passes.)
std::u32string Canonical(const std::u32string& s, const Tables& t) {
    std::u32string d;
    for (char32_t c : s) {
        auto it = t.decompositions.find(c);
        d += it == t.decompositions.end() ? std::u32string(1, c) : it->second;
    }
    auto cls = [&t](char32_t c) {
        auto it = t.classes.find(c);
        return it == t.classes.end() ? 0 : it->second;
    };
    for (size_t i = 1; i < d.size(); ++i)
        for (size_t k = i; k > 0 && cls(d[k]) != 0 && cls(d[k - 1]) != 0 && d[k - 1] > d[k]; --k)
            std::swap(d[k - 1], d[k]);
    return d;
}

using testsupport::RandomCaseCount;

std::string Hex(const std::string& s) {
    std::string h;
    char b[4];
    for (unsigned char c : s) std::snprintf(b, sizeof b, "%02x", c), h += b;
    return h;
}

// Random strings of a page's letters and marks, now and then a byte the page leaves
// undefined: every letter arrives, the last one too, and an undefined byte is one U+FFFD.
TEST(SingleBytePages, EveryLetterArrives) {
    const Tables& t = LoadTables();
    ASSERT_EQ(t.pages.size(), 10u);
    const int count = RandomCaseCount(300);
    std::mt19937 rng(20261212);
    int ran = 0;
    for (const auto& [name, page] : t.pages) {
        SCOPED_TRACE(name);
        ASSERT_GT(page.letters.size(), 52u);
        for (int n = 0; n < count; ++n) {
            const int length = 1 + static_cast<int>(rng() % 9);
            std::string bytes;
            std::u32string expected;
            for (int k = 0; k < length; ++k) {
                int b;
                if (!page.undefined.empty() && rng() % 12 == 0) {
                    b = page.undefined[rng() % page.undefined.size()];
                    expected += U'\uFFFD';
                } else {
                    b = page.letters[rng() % page.letters.size()];
                    expected += b < 0x80 ? static_cast<char32_t>(b) : page.bytes.at(b);
                }
                bytes += static_cast<char>(b);
            }
            std::string utf8;
            ASSERT_TRUE(SingleByteToUtf8(bytes, name.c_str(), utf8));
            ASSERT_EQ(Canonical(FromUtf8(utf8), t), Canonical(expected, t)) << Hex(bytes);
            ++ran;
        }
    }
    std::printf("%d random strings decoded letter for letter\n", ran);
}

TEST(SingleBytePages, LastLetterOfHebrewAndVietnamese) {
    struct Row {
        const char* page;
        std::string bytes;
        std::string utf8;
    } rows[] = {
        {"CP1258", "C\xe0 Mau", "C\xc3\xa0 Mau"},
        {"CP1258", "Hu\xea\xcc", "Hu\xe1\xbb\x81"},  // ê + combining grave: ề
        {"CP1255", "\xf9\xec\xe5\xed", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"},  // שלום
        {"CP1255", "\xf9\xd1\xca\xf9", "\xd7\xa9\xd7\x81\xef\xbf\xbd\xd7\xa9"},  // ש + shin dot, undefined, ש
    };
    const Tables& t = LoadTables();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.utf8);
        std::string utf8;
        ASSERT_TRUE(SingleByteToUtf8(r.bytes, r.page, utf8));
        EXPECT_EQ(Canonical(FromUtf8(utf8), t), Canonical(FromUtf8(r.utf8), t));
    }
}

}  // namespace

#pragma once
// Numbers a writer prints with three decimals, where they show zero or only just not, and
// Python reading them back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "command_output.h"

namespace testsupport {

// One number as Python read it back (`text`, `read`, its float's repr) against Python's
// "%.3f" of the value meant (`want`, `wantRead`): one that shows zero is "0.000" and reads
// back as +0.0, "-0.000" being a value of its own to some readers; any other as "%.3f" prints it.
inline void ExpectPrintedAsMeant(const std::string& text, const std::string& read, const std::string& want,
                                 const std::string& wantRead) {
    if (wantRead == "0.0" || wantRead == "-0.0") {
        EXPECT_EQ(text, "0.000");
        EXPECT_EQ(read, "0.0");
    } else {
        EXPECT_EQ(text, want);
    }
}

// A coordinate or height where three decimals print zero or only just not: on and a hair
// (1e-15 to 1e-3) beside 0, +-0.0004 and +-0.0005, a quarter of them moved by +-1e6.
inline double DrawNearPrintedZero(std::mt19937_64& rng) {
    static const double bases[] = {0, -0.0004, 0.0004, -0.0005, 0.0005, -0.00049999999999999};
    const double base = bases[rng() % std::size(bases)];
    const double far = rng() % 4 == 0 ? (rng() % 2 ? 1e6 : -1e6) : 0.0;
    const double offsets[] = {0, 1e-15, -1e-15, 1e-12, -1e-12, 1e-9, -1e-9, 1e-6, -1e-6, 1e-4, -1e-4, 1e-3, -1e-3};
    return far + base + offsets[rng() % std::size(offsets)];
}

// A value where `decimals` decimals print zero or only just not: on and a hair (1e-15 to
// 1e-3) beside 0, +-0.4 and +-0.5 of the last decimal.
inline double DrawNearPrintedZeroAt(std::mt19937_64& rng, int decimals) {
    const double step = std::pow(10.0, -decimals);
    const double bases[] = {0, -0.4 * step, 0.4 * step, -0.5 * step, 0.5 * step, -0.49999999999999 * step};
    const double offsets[] = {0, 1e-15, -1e-15, 1e-12, -1e-12, 1e-9, -1e-9, 1e-6, -1e-6, 1e-4, -1e-4, 1e-3, -1e-3};
    return bases[rng() % std::size(bases)] + offsets[rng() % std::size(offsets)];
}

// Draws of DrawNearPrintedZeroAt for three and four decimals from one seeded generator.
struct NearPrintedZero {
    explicit NearPrintedZero(uint64_t seed) : rng(seed) {}
    double Three() { return DrawNearPrintedZeroAt(rng, 3); }
    double Four() { return DrawNearPrintedZeroAt(rng, 4); }
    std::mt19937_64 rng;
};

// Every number of text files written with three decimals, fields parted by commas, blanks or tabs,
// as Python reads them: the fields with a decimal point that float() takes, in order,
// against `meant`, the values the writer was given, each judged by ExpectPrintedAsMeant.
// The numbers marked in `exact` are written with as many decimals as give them back: those
// read back as the value meant, a zero as "0.000".
inline void ExpectThreeDecimalNumbers(const std::vector<std::filesystem::path>& files,
                                      const std::vector<double>& meant, const std::filesystem::path& dir,
                                      const std::vector<bool>& exact = {}) {
    const std::filesystem::path meantFile = dir / "meant.txt";
    {
        std::FILE* f = std::fopen(meantFile.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (double v : meant) std::fprintf(f, "%.17g\n", v);
        std::fclose(f);
    }
    std::istringstream back(CommandOutput(
        "/usr/bin/python3 -c 'import re, sys\n"
        "meant = open(sys.argv[1]).read().split()\n"
        "k = 0\n"
        "for rec in b\"\\r\\n\".join(open(a, \"rb\").read() for a in sys.argv[2:]).split(b\"\\r\\n\"):\n"
        "  for f in re.split(b\"[ ,\\t]\", rec):\n"
        "    t = f.strip().decode(\"latin-1\")\n"
        "    if \".\" not in t: continue\n"
        "    try: v = float(t)\n"
        "    except ValueError: continue\n"
        "    m = float(meant[k]) if k < len(meant) else float(\"nan\")\n"
        "    k += 1\n"
        "    print(t, repr(v), \"%.3f\" % m, repr(float(\"%.3f\" % m)), repr(m))\n"
        "print(\"count\", len(meant), k, 0, 0)\n"
        "' '" + meantFile.string() + "'" + std::accumulate(files.begin(), files.end(), std::string(),
            [](const std::string& all, const std::filesystem::path& f) { return all + " '" + f.string() + "'"; }))
                                .value_or(""));
    std::string text, read, want, wantRead, whole;
    size_t n = 0;
    for (; back >> text >> read >> want >> wantRead >> whole && text != "count"; ++n) {
        SCOPED_TRACE("number " + std::to_string(n) + " meant " + whole);
        if (n < exact.size() && exact[n]) {
            if (whole == "0.0" || whole == "-0.0") {
                EXPECT_EQ(text, "0.000");
            } else {
                EXPECT_EQ(read, whole);
            }
            continue;
        }
        ExpectPrintedAsMeant(text, read, want, wantRead);
    }
    EXPECT_EQ(text, "count") << "Python's output ended early";
    EXPECT_EQ(read, std::to_string(meant.size()));
    EXPECT_EQ(want, std::to_string(meant.size())) << "the file holds another count of numbers";
    EXPECT_EQ(n, meant.size());
}

// The fields of `texts` (records parted by CR LF or LF, fields by commas, blanks or tabs)
// that Python's float() reads as zero while they carry a minus sign ("-0.000", "-0.0000"),
// each as "text <index> record <n>: <field>".
inline std::vector<std::string> SignedZeroFields(const std::vector<std::string>& texts,
                                                 const std::filesystem::path& dir) {
    std::string args;
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::filesystem::path file = dir / ("signed_zero_" + std::to_string(i) + ".txt");
        std::FILE* f = std::fopen(file.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f == nullptr) return {"cannot write " + file.string()};
        std::fwrite(texts[i].data(), 1, texts[i].size(), f);
        std::fclose(f);
        args += " '" + file.string() + "'";
    }
    std::istringstream back(CommandOutput(
        "/usr/bin/python3 -c 'import re, sys\n"
        "for i, a in enumerate(sys.argv[1:]):\n"
        "  for n, rec in enumerate(re.split(b\"\\r?\\n\", open(a, \"rb\").read())):\n"
        "    for f in re.split(b\"[ ,\\t]\", rec):\n"
        "      t = f.strip().decode(\"latin-1\")\n"
        "      try: v = float(t)\n"
        "      except ValueError: continue\n"
        "      if v == 0 and t.startswith(\"-\"): print(\"text\", i, \"record\", str(n + 1) + \":\", t)\n"
        "print(\"done\")\n"
        "'" + args).value_or(""));
    std::vector<std::string> found;
    std::string line;
    bool done = false;
    while (std::getline(back, line)) {
        if (line == "done") done = true;
        else if (!line.empty()) found.push_back(line);
    }
    if (!done) found.push_back("Python's output ended early");
    return found;
}

}  // namespace testsupport
